#pragma once

#include <cstddef>

// Counts the bytes that the process takes from malloc and gives back, whoever asks: the program,
// the plug-ins and the libraries alike, between a start and a stop.
namespace vornBench {

void startHeapCount();
void stopHeapCount();
// Since the start: what the heap has grown by, and the most that it had grown by at any time.
ptrdiff_t heapGrowth();
ptrdiff_t heapPeak();

} // namespace vornBench

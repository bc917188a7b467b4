#pragma once

#include <cstddef>

// Counts the bytes that the process holds from malloc, whoever asks: the program, the plug-ins and
// the libraries alike.
namespace vornBench {

size_t heapInUse();
// The most held since the last reset.
size_t heapPeak();
void resetHeapPeak();

} // namespace vornBench

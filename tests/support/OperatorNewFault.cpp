#include "support/OperatorNewFault.h"

#include <cstdlib>
#include <new>
#include <utility>

// The tests' own operator new, which fails once when a test asks it to: the record lists grow
// through it, and nothing in the backend can tell.
namespace {

thread_local int operatorNewsBeforeFault = 0;

} // namespace

// The replacements stand in a file of their own: where a compiler could inline them into a caller
// of the standard operator new, it would take the free in operator delete for a mismatch.
void* operator new(std::size_t size)
{
    if (operatorNewsBeforeFault > 0 && --operatorNewsBeforeFault == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The other forms come along, so that every block of the program is made and freed alike.
void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace vornTest {

OperatorNewFault::OperatorNewFault(int nth)
{
    operatorNewsBeforeFault = nth;
}

OperatorNewFault::~OperatorNewFault()
{
    operatorNewsBeforeFault = 0;
}

bool OperatorNewFault::hasStruck() const
{
    return operatorNewsBeforeFault == 0;
}

void OperatorNewFault::arm(int nth)
{
    operatorNewsBeforeFault = nth;
}

bool OperatorNewFault::disarm()
{
    return std::exchange(operatorNewsBeforeFault, 0) == 0;
}

} // namespace vornTest

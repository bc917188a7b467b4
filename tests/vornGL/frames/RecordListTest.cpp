#include "commands/InternalCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// The tests' own operator new, which fails once when a test asks it to: the record lists grow
// through it, and nothing in the backend can tell.
namespace {

thread_local int operatorNewsBeforeFault = 0;

} // namespace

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
namespace {

using namespace vornGfx;

// Makes the n-th operator new on this thread from now fail, counting from 1.
class OperatorNewFault {
public:
    explicit OperatorNewFault(int nth) { operatorNewsBeforeFault = nth; }
    ~OperatorNewFault() { operatorNewsBeforeFault = 0; }
    bool hasStruck() const { return operatorNewsBeforeFault == 0; }
};

// The record is made before the list grows; when the list cannot grow the record goes, and the
// writer carries on as it does when no record can be made. A leak shows under the leak checker.
TEST(RecordList, ThatCannotGrowDropsTheRecord)
{
    InternalCommandList* list = InternalCommandList::create();
    ASSERT_NE(list, nullptr);
    while (list->records.size() < 4 || list->records.size() < list->records.capacity())
        ASSERT_NE(appendRecord<EndTimerQueryRecord>(*list), nullptr);
    const size_t full = list->records.size();
    {
        const OperatorNewFault fault(1);
        SetLineWidthRecord* record = nullptr;
        EXPECT_NO_THROW(record = appendRecord<SetLineWidthRecord>(*list));
        EXPECT_TRUE(fault.hasStruck());
        EXPECT_EQ(record, nullptr);
    }
    EXPECT_EQ(list->records.size(), full);

    // The list grows again once there is memory.
    ASSERT_NE(appendRecord<SetLineWidthRecord>(*list), nullptr);
    EXPECT_EQ(list->records.back()->type, IC_SET_LINE_WIDTH);
    EXPECT_EQ(list->records.size(), full + 1);
    delete list;
}

} // namespace
} // namespace vornTest

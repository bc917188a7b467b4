#include "commands/InternalCommand.h"
#include "support/OperatorNewFault.h"

#include <gtest/gtest.h>

namespace vornTest {
namespace {

using namespace vornGfx;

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

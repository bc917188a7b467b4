#include "support/HostTest.h"

#include <vornCore/Plugin.h>

namespace vornPlugin {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using PluginLoading = vornTest::HostTest;

TEST_F(PluginLoading, SaysWhyWhenTheLibraryOrItsEntryIsMissing)
{
    EXPECT_FALSE(PluginMgr::loadLibrary("vornNoSuchPlugin", "registerPlugin"));
    EXPECT_THAT(takeLog(),
                ElementsAre(HasSubstr("cannot load registerPlugin from vornNoSuchPlugin")));

    // The engine's own library lies beside the program, but enters nothing by that name.
    EXPECT_FALSE(PluginMgr::loadLibrary("vornCore", "registerPlugin"));
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("cannot load registerPlugin from vornCore")));
}

} // namespace
} // namespace vornPlugin

#include "BackendFixture.h"

#include "dllmain.h"

namespace vornGfx {
namespace {

using vornTest::BackendTest;

struct RendererCase {
    const char* renderer;
    DriverClass expected;
};

constexpr RendererCase kRenderers[] = {
    {"Intel(R) HD Graphics 4200", DriverClass::OGL33},
    {"Intel(R) HD Graphics 4400", DriverClass::OGL33},
    {"Intel(R) HD Graphics 4600", DriverClass::OGL33},
    {"Intel(R) HD Graphics 4700", DriverClass::OGL33},
    {"Intel(R) HD Graphics 5000", DriverClass::OGL33},
    {"Intel(R) HD Graphics 5300", DriverClass::OGL33},
    {"Intel(R) HD Graphics 5500", DriverClass::OGL33},
    {"Intel(R) HD Graphics 5600", DriverClass::OGL33},
    {"Intel(R) HD Graphics 5700", DriverClass::OGL33},
    {"Intel(R) Iris(TM) Graphics 5100", DriverClass::OGL33},
    {"Intel(R) Iris(R) Pro Graphics 5200", DriverClass::OGL33},
    {"Intel(R) Iris(TM) Graphics 6100", DriverClass::OGL33},
    {"Intel(R) Iris(R) Pro Graphics 6200", DriverClass::OGL33},
    {"Intel(R) Iris(TM) Pro Graphics 6300", DriverClass::OGL33},
    {"Intel(R) HD Graphics P4600/P4700", DriverClass::OGL33},
    // Spaces at the end make no empty last word.
    {"Intel(R) HD Graphics 4600 ", DriverClass::OGL33},
    // A model of the one family counts for nothing in the other.
    {"Intel(R) HD Graphics 5100", DriverClass::OGL44},
    {"Intel(R) Iris(R) Graphics 5500", DriverClass::OGL44},
    {"Intel(R) HD Graphics 620", DriverClass::OGL44},
    {"Intel(R) UHD Graphics 630", DriverClass::OGL44},
    // Only the last word holds the model.
    {"Intel(R) HD 4600 Graphics", DriverClass::OGL44},
    // Words are compared case by case, and Intel's name comes first.
    {"intel(R) HD Graphics 4600", DriverClass::OGL44},
    {"Intel(R) hd Graphics 4600", DriverClass::OGL44},
    {"Mesa Intel(R) HD Graphics 4600", DriverClass::OGL44},
    {"Mesa-Intel(R) HD Graphics 4600", DriverClass::OGL44},
    // Three words are enough; two are too few, even where the second would do.
    {"Intel(R) HD 4600", DriverClass::OGL33},
    {"Intel(R) Iris 6100", DriverClass::OGL33},
    {"Intel(R) HD4600", DriverClass::OGL44},
    {"llvmpipe (LLVM 15.0.6, 256 bits)", DriverClass::OGL44},
    {"", DriverClass::OGL44},
    {nullptr, DriverClass::OGL44},
};

TEST(DriverChoice, OnlyTheListedOlderIntelGpusGetTheCompatibilityDriver)
{
    for (const auto& [renderer, expected] : kRenderers)
        EXPECT_EQ(chooseDriverClass(renderer), expected) << (renderer ? renderer : "null");
}

using Export = BackendTest;

// The n-th allocation of the export fails.
struct AllocationCase {
    int nth;
    bool hasPlatform;
    bool hasDriver;
};

TEST_F(Export, GoesOnWithoutAnObjectWhoseAllocationFails)
{
    for (const auto& [nth, hasPlatform, hasDriver] :
         {AllocationCase{1, false, true}, AllocationCase{2, true, false}}) {
        {
            const vornBase::AllocationFault fault(nth);
            vornPlatformInitialize();
            EXPECT_TRUE(fault.hasStruck());
        }
        EXPECT_EQ(vornPlatform::Platform::getInstance() != nullptr, hasPlatform) << nth;
        EXPECT_EQ(GfxDriver::getInstance() != nullptr, hasDriver) << nth;
        EXPECT_THAT(takeErrors(), testing::IsEmpty());
        delete GfxDriver::getInstance();
        delete vornPlatform::Platform::getInstance();
    }
}

} // namespace
} // namespace vornGfx

/*
 * Checks the file system behind FS with files in a temporary folder, and how MemoryStream writes
 * and reads back text with its length.
 */
#include "support/HostTest.h"

#include <vornCore/FileSystem.h>

namespace vornIO {
namespace {

class FileSystem : public vornTest::HostTest {
protected:
    vornTest::TemporaryFolder folder;
    std::unique_ptr<FS> fs{FS::newFS(0, nullptr)};
};

TEST_F(FileSystem, PathsAreUtf8WithEitherSeparator)
{
    const std::string name = "\xE5\x88\x9D\xE9\x9F\xB3 \xC3\xA9.bin";
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(fs->writeFile((folder / name).c_str(), bytes));

    // The name has a space and characters outside ASCII, and the backslash must serve as a
    // separator too.
    const std::string withBackslash = folder / (".\\" + name);
    EXPECT_TRUE(fs->exists(withBackslash.c_str()));
    EXPECT_EQ(fs->getFileSize(withBackslash.c_str()), 3u);
    std::byte read[4] = {};
    EXPECT_TRUE(fs->readFile(withBackslash.c_str(), std::span(read, 3)));
    EXPECT_EQ(read[2], std::byte{3});
    // A read has to fill the whole span: 3 bytes of 3 succeed, 4 of 3 fail.
    EXPECT_FALSE(fs->readFile(withBackslash.c_str(), read));
}

TEST_F(FileSystem, FoldersAndMissingFilesAreNoFiles)
{
    // The last name is not valid UTF-8.
    for (const std::string& path : {folder / ".", folder / "missing", folder / "\xFF\xFE"}) {
        EXPECT_FALSE(fs->exists(path.c_str()));
        EXPECT_EQ(fs->getFileSize(path.c_str()), 0u);
        EXPECT_EQ(fs->open(path.c_str(), OpenMode::Read), nullptr);
    }
}

TEST(Stream, TextLongerThanTheStreamIsRefused)
{
    MemoryStream stream;
    stream.writeStr("ab");
    // A length with no text behind it. writeStr puts a 32-bit length, lowest byte first, before
    // the characters; readStr refuses this one and leaves the text empty.
    stream.writeU32(0xFFFFFFFF);
    EXPECT_THAT(stream.getBytes(), testing::ElementsAre(2, 0, 0, 0, 'a', 'b', 255, 255, 255, 255));

    stream.seek(0, SeekOrigin::Start);
    std::string text;
    EXPECT_TRUE(stream.readStr(text));
    EXPECT_EQ(text, "ab");
    EXPECT_FALSE(stream.readStr(text));
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace vornIO

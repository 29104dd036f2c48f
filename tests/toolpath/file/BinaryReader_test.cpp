/*
 * Exercises the stream half of the toolpath reader on small files written to a scratch directory.
 * A typical case builds its bytes, opens them through a reader whose layer and path methods do
 * nothing, and moves the cursor to where it wants to read, because opening leaves it at the end.
 * Cursor, completeness and text termination are state kept in the reader, so the order of calls
 * within a test matters.
 */
#include "toolpath/file/BinaryReader.h"

#include <cstring>

#include <gtest/gtest.h>

#include "toolpath/file/ToolpathFile.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"

using namespace TVX::Mfg::AM::Shared;
using TestSupport::Bytes;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ScratchDirectory;
using ToolpathFixtures::Reported;

namespace {

/// The stream side alone, as a derived reader uses it.
class PlainReader : public BinaryReader {
public:
    void OpenFile(IToolpathFile* pFile) override
    {
        // Open takes no argument and works on the file set here, so the two calls cannot be
        // swapped.
        SetFile(pFile);
        Open();
    }
    void LoadLayer(IToolPathLayer*) override {}
    TVX::vector<float> ReadPath(IToolPathSequence*) override { return {}; }
};

struct Fixture {
    // Declared first and so destroyed last: the reader and the file are gone before the directory
    // that holds their data.
    ScratchDirectory directory;
    ToolpathFile file;
    PlainReader reader;

    explicit Fixture(const std::string& bytes)
    {
        const std::string path = directory.File("data.bin");
        TestSupport::WriteFile(path, bytes);
        file.SetFileName(path);
        reader.OpenFile(&file);
    }
};

} // namespace

TEST(BinaryReader, OpenRecordsTheFileSizeAndLeavesTheCursorAtTheEnd)
{
    Fixture f(std::string(1000, 'x'));
    EXPECT_TRUE(f.reader.IsFileOpen());
    EXPECT_EQ(f.file.GetFileSize(), 1000);
    EXPECT_EQ(f.reader.GetCursorPosition(), 1000);
    f.reader.Close();
    EXPECT_FALSE(f.reader.IsFileOpen());
}

TEST(BinaryReader, MissingFileRaisesAndCloseReleasesTheStreamSilently)
{
    CheckingLevel checking(1);
    ScratchDirectory directory;
    ToolpathFile file;
    file.SetFileName(directory.File("missing.bin"));
    PlainReader reader;
    ExpectPlatformError([&] { reader.OpenFile(&file); }, 4300113, "Eror opening wza file");
    EXPECT_FALSE(reader.IsFileOpen());
    // Closing after a failed open must be harmless; the empty report list below shows that it adds
    // no message.
    reader.Close();
    EXPECT_TRUE(TestSupport::ReportTexts().empty());
}

TEST(BinaryReader, ValuesAreReadLittleEndianAtTheCursor)
{
    Fixture f(Bytes().u8(0xAB).i32(-5).u64(0x1122334455667788ull).f32(0.1f).f64(-2.5).str());
    f.reader.SetCursorPosition(0);
    EXPECT_EQ(f.reader.ReadByte(), 0xAB);
    EXPECT_EQ(f.reader.ReadInt32(), -5);
    EXPECT_EQ(f.reader.ReadInt64(), 0x1122334455667788ll);
    EXPECT_EQ(f.reader.ReadFloat(), 0.1f);
    EXPECT_EQ(f.reader.ReadDouble(), -2.5);
    // The five values take 1 + 4 + 8 + 4 + 8 = 25 bytes, with no padding between them.
    EXPECT_EQ(f.reader.GetCursorPosition(), 25);
    EXPECT_TRUE(f.reader.ReadsComplete());
}

TEST(BinaryReader, ReadingPastTheEndYieldsZerosAndFailsTheStream)
{
    // Two bytes serve a four-byte read: 'a' is 97 and 'b' is 98, so the result is 97 + 256 * 98 =
    // 25185 with the two upper bytes zero.
    Fixture f("ab");
    f.reader.SetCursorPosition(0);
    // The bytes that were there stay, the missing ones read as 0.
    EXPECT_EQ(f.reader.ReadInt32(), 'a' + 256 * 'b');
    EXPECT_FALSE(f.reader.ReadsComplete());
    EXPECT_EQ(f.reader.GetCursorPosition(), -1);
    // Seeking back does not clear the failure. The byte at 0 is 'a', yet the next read still gives
    // 0.
    f.reader.SetCursorPosition(0);
    EXPECT_EQ(f.reader.ReadByte(), 0);
}

TEST(BinaryReader, FixedStringPassesOnEqualBytesAndRaisesOnADifference)
{
    Fixture f("SLCSLX");
    f.reader.SetCursorPosition(0);
    f.reader.ReadFixedString("SLC");
    EXPECT_EQ(f.reader.GetCursorPosition(), 3);
    // The second tag is SLX, which differs in its third byte alone; that is enough to raise.
    ExpectPlatformError([&] { f.reader.ReadFixedString("SLC"); }, 4300113, "Fixed string error SLC");
}

TEST(BinaryReader, TextEndsAtTheFirstZeroByteOrAtTheEndOrLimit)
{
    struct Case {
        std::string bytes;
        std::int64_t position;
        std::int64_t limit;
        std::string text;
        std::int64_t cursor;
        bool bTerminated;
    };
    // A limit of -1 means none. In the first case the zero byte is consumed but not returned, so
    // the cursor ends at 3 after a text of 2. The explicit string lengths are needed because a
    // plain literal would stop at its first zero byte.
    const Case cases[] = {
        {std::string("ab\0d", 4), 0, -1, "ab", 3, true},
        {"abcd", 1, -1, "bcd", 4, false},
        {std::string("abcd\0", 5), 0, 2, "ab", 2, false},
        {std::string("\0", 1), 0, -1, "", 1, true},
    };
    for (const auto& c : cases) {
        Fixture f(c.bytes);
        EXPECT_EQ(f.reader.ReadText(c.position, c.limit).str(), c.text);
        EXPECT_EQ(f.reader.GetCursorPosition(), c.cursor) << c.text;
        EXPECT_EQ(f.reader.LastTextTerminated(), c.bTerminated) << c.text;
        // Running into the end of the file while looking for the zero byte is a normal way to
        // finish a text and does not fail the stream.
        EXPECT_TRUE(f.reader.ReadsComplete());
    }
}

TEST(BinaryReader, SeeksAndBlocksAcrossMoreThanOneWindow)
{
    // Larger than the reader's window, with every 4-byte word its own index.
    Bytes bytes;
    const std::int32_t nWords = 300000;
    for (std::int32_t n = 0; n < nWords; ++n) bytes.i32(n);
    Fixture f(bytes.str());
    // Jumps forwards and backwards, so a window kept from the previous read cannot serve the next
    // one by luck. Word 299999 starts at byte 1199996 and is the last in the file.
    for (std::int32_t n : {5, 299999, 7, 150000, 0}) {
        f.reader.SetCursorPosition(4ull * static_cast<std::uint64_t>(n));
        EXPECT_EQ(f.reader.ReadInt32(), n);
    }
    f.reader.SetCursorPosition(4);
    // Covers bytes 4 to 1200000, that is, everything but the first word, in one call.
    TVX::vector<char> raw(4 * static_cast<std::size_t>(nWords - 1));
    f.reader.ReadCharBuffer(raw);
    std::int32_t last = 0;
    std::memcpy(&last, raw.data() + raw.size() - 4, 4);
    EXPECT_EQ(last, nWords - 1);
    EXPECT_EQ(f.reader.GetCursorPosition(), 4 * nWords);
    // Reading exactly up to the end still counts as complete; a failure needs a read beyond it.
    EXPECT_TRUE(f.reader.ReadsComplete());
}

TEST(BinaryReader, Load3DPointsIsNotSupported)
{
    CheckingLevel checking(1);
    PlainReader reader;
    // No file has been set on this reader, so the call has to report without touching a stream or
    // the null layer.
    reader.Load3DPoints(nullptr);
    EXPECT_TRUE(Reported("Assertion failed(false): Not implemented"));
    EXPECT_TRUE(reader.CloseAfterOpenFile());
    EXPECT_FALSE(reader.Uses3DPoints());
    EXPECT_TRUE(reader.ReadPath3D(nullptr).empty());
}

#include "toolpath/file/BinaryWriter.h"

#include <functional>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "toolpath/file/ToolpathFile.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Cfi.h"

using namespace TVX::Mfg::AM::Shared;
using TestSupport::Bytes;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ListDirectory;
using TestSupport::ScratchDirectory;
using ToolpathFixtures::Reported;

namespace {

/// Writes what its body says between opening and closing.
class ScriptedWriter : public BinaryWriter {
public:
    std::function<void(ScriptedWriter&)> body;
    void WriteContent() override
    {
        // Without a body nothing is written, which lets a test cover opening and closing on their
        // own.
        if (body) body(*this);
    }
};

struct Fixture {
    ScratchDirectory directory;
    ToolpathFile file;
    ScriptedWriter writer;
    std::string target;

    // The target path is built from the directory, which works because the directory is declared
    // earlier and so is constructed first.
    Fixture() : target(directory.File("out.bin")) { file.SetFileName(target); }
    std::string Written() { return TestSupport::ReadFile(target); }
};

} // namespace

TEST(BinaryWriter, TextsAndTagsAreWrittenAsTheirBytes)
{
    Fixture f;
    f.writer.body = [](ScriptedWriter& w) {
        w.WriteFixedString("VyNDRAKE");
        w.WriteText("abc");
        w.WriteInt32(-2);
        w.WriteDouble(0.5);
    };
    f.writer.Write(&f.file);
    // The fixed string goes out as its bare 8 bytes, while the text gets a closing zero byte, so
    // the file holds 8 + 4 + 4 + 8 = 24 bytes.
    EXPECT_EQ(f.Written(), Bytes().text("VyNDRAKE").cstr("abc").i32(-2).f64(0.5).str());
}

TEST(BinaryWriter, AnExistingTargetStaysUntilTheNewContentIsComplete)
{
    Fixture f;
    TestSupport::WriteFile(f.target, std::string(1000, 'o'));
    f.writer.body = [&f](ScriptedWriter& w) {
        EXPECT_EQ(w.GetCursorPosition(), 0);
        EXPECT_EQ(f.file.GetFileSize(), 0);
        // Read from disk while the write is in progress: the new content must be collected
        // elsewhere until it is finished.
        EXPECT_EQ(f.Written(), std::string(1000, 'o'));
        w.WriteText("new");
    };
    f.writer.Write(&f.file);
    EXPECT_EQ(f.Written(), std::string("new\0", 4));
    // One entry means that the temporary output has become the target and no second file is left
    // beside it.
    EXPECT_EQ(ListDirectory(f.directory.Path()).size(), 1u);
}

TEST(BinaryWriter, PatchingAnEarlierOffsetKeepsTheLength)
{
    Fixture f;
    f.writer.body = [](ScriptedWriter& w) {
        w.WriteInt32(0);
        w.WriteInt32(7);
        const std::int64_t end = w.GetCursorPosition();
        w.SetCursorPosition(0);
        w.WriteInt32(9);
        // Going back to the saved end matters for anything written later, which would otherwise
        // overwrite the second value at offset 4. The patch replaces four bytes in place, so the
        // length stays 8.
        w.SetCursorPosition(static_cast<std::uint64_t>(end));
        EXPECT_EQ(w.GetCursorPosition(), 8);
    };
    f.writer.Write(&f.file);
    EXPECT_EQ(f.Written(), Bytes().i32(9).i32(7).str());
}

TEST(BinaryWriter, EmptyFixedStringReportsAndWritesNothing)
{
    CheckingLevel checking(1);
    Fixture f;
    f.writer.body = [](ScriptedWriter& w) { w.WriteFixedString(""); };
    f.writer.Write(&f.file);
    // Two checks fire for one call, one on the string and one on the character buffer. Both report
    // without raising, so the write runs to its end.
    EXPECT_TRUE(Reported("Precondition violation(! fixedString.empty()): "));
    EXPECT_TRUE(Reported("Precondition violation(! charBuffer.empty()): "));
    EXPECT_EQ(f.Written(), "");
}

TEST(BinaryWriter, OutputThatCannotBeCreatedRaises)
{
    CheckingLevel checking(1);
    Fixture f;
    // The subdirectory is not created beforehand, so there is no place to create the output in.
    f.file.SetFileName(f.directory.File("missing/out.bin"));
    ExpectPlatformError([&] { f.writer.Write(&f.file); }, 4300113, "Eror opening wza file");

    ToolpathFile nameless;
    ScriptedWriter writer;
    ExpectPlatformError([&] { writer.Write(&nameless); }, 4300113, "Eror opening wza file");
    EXPECT_TRUE(Reported("Precondition violation(! pPathFile->GetFileName().empty()): "));
}

TEST(BinaryWriter, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile)
{
    // The content fails halfway, or the finished output cannot replace the
    // target (a directory stands there).
    {
        Fixture f;
        TestSupport::WriteFile(f.target, "old");
        f.writer.body = [](ScriptedWriter& w) {
            w.WriteText("partial");
            // Raised after some bytes are already written, so the writer has to discard a partly
            // filled output on its way out.
            ERROR_raise("test", 1, 4300113, "content failed");
        };
        ExpectPlatformError([&] { f.writer.Write(&f.file); }, 4300113, "content failed");
        EXPECT_EQ(f.Written(), "old");
        EXPECT_EQ(ListDirectory(f.directory.Path()).size(), 1u);
    }
    {
        Fixture f;
        // A directory that is not empty cannot be replaced by renaming a file onto it. The content
        // itself succeeds here, so the failure comes at the last step.
        CFI_create_directory(f.target.c_str());
        TestSupport::WriteFile(f.target + "/keep", "kept");
        f.writer.body = [](ScriptedWriter& w) { w.WriteText("x"); };
        try {
            f.writer.Write(&f.file);
            ADD_FAILURE() << "expected the rename to fail";
        } catch (const TVX::Error::Exception& e) {
            // The code alone is compared; the text of the rename failure is left open.
            EXPECT_EQ(e.GetCode(), 4300113);
        }
        EXPECT_EQ(TestSupport::ReadFile(f.target + "/keep"), "kept");
        EXPECT_EQ(ListDirectory(f.directory.Path()).size(), 1u);
    }
}

#if defined(__unix__)
namespace {

// Returns the permission bits without the file type bits. It follows links, and it gives 0 when
// the path cannot be examined, which differs from the modes expected below.
mode_t ModeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

} // namespace

TEST(BinaryWriter, ALinkAtTheTargetWritesTheFileItNamesAndTheModeIsKept)
{
    Fixture f;
    CFI_create_directory(f.directory.File("data").c_str());
    const std::string real = f.directory.File("data/real.bin");
    TestSupport::WriteFile(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The link text is relative, so it is resolved from the directory that holds the link and not
    // from the working directory.
    ASSERT_EQ(symlink("data/real.bin", f.target.c_str()), 0);
    f.writer.body = [&](ScriptedWriter& w) {
        // The content is never more visible than the file it replaces.
        const std::vector<std::string> names = ListDirectory(f.directory.File("data"));
        // The two names are the old file and the unfinished output, which therefore lies next to
        // the file the link names and not next to the link. A failed ASSERT here leaves the lambda
        // alone; the write would go on.
        ASSERT_EQ(names.size(), 2u);
        for (const auto& name : names) EXPECT_EQ(ModeOf(f.directory.File("data/" + name)), 0640u) << name;
        w.WriteText("new");
    };
    f.writer.Write(&f.file);
    char linked[64] = {};
    // readlink adds no terminating zero. The zeroed array and the size reduced by one supply it.
    ASSERT_GT(readlink(f.target.c_str(), linked, sizeof linked - 1), 0);
    EXPECT_EQ(std::string(linked), "data/real.bin");
    EXPECT_EQ(TestSupport::ReadFile(real), std::string("new\0", 4));
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(ListDirectory(f.directory.File("data")).size(), 1u);

    // A failed write through the link leaves the file it names as it was.
    f.writer.body = [](ScriptedWriter& w) {
        w.WriteText("partial");
        ERROR_raise("test", 1, 4300113, "content failed");
    };
    ExpectPlatformError([&] { f.writer.Write(&f.file); }, 4300113, "content failed");
    EXPECT_EQ(TestSupport::ReadFile(real), std::string("new\0", 4));
    EXPECT_EQ(ListDirectory(f.directory.File("data")).size(), 1u);

    // A plain target keeps its mode as well.
    Fixture plain;
    TestSupport::WriteFile(plain.target, "old");
    ASSERT_EQ(chmod(plain.target.c_str(), 0600), 0);
    plain.writer.body = [](ScriptedWriter& w) { w.WriteText("x"); };
    plain.writer.Write(&plain.file);
    EXPECT_EQ(ModeOf(plain.target), 0600u);
}

TEST(BinaryWriter, FullDiskRaisesAndLeavesTheTargetAsItWas)
{
    Fixture f;
    TestSupport::WriteFile(f.target, "old");
    const std::string content(1u << 20, 'x');
    f.writer.body = [&content](ScriptedWriter& w) {
        w.WriteCharBuffer(TVX::vector<char>(content.begin(), content.end()));
        w.WriteText("end");
    };
    {
        TestSupport::FileSizeCap cap(64 * 1024);
        ASSERT_TRUE(cap.IsSet());
        ExpectPlatformError([&] { f.writer.Write(&f.file); }, 4300113,
                            "Error writing wza file " + f.target + " (File too large)");
    }
    EXPECT_EQ(f.Written(), "old");
    EXPECT_EQ(ListDirectory(f.directory.Path()).size(), 1u);
}
#endif

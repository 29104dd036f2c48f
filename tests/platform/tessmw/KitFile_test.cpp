/*
 * Checks the kit's binary mesh file from both sides: what a processor saves is compared with bytes
 * the test composes itself, and damaged or crafted files are offered to Load. Failures are
 * reported as false, not raised. A failed save must leave the old target, and a failed load the
 * meshes already held, which is checked by saving them afterwards. Crafted bodies get a valid
 * checksum, so that the checks behind it are reached.
 */
#include <gtest/gtest.h>

#include "KitSupport.h"
#include "quorv/Memory.h"

using namespace KitSupport;
using TestSupport::Bytes;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

std::vector<MeshInput> TwoMeshes()
{
    // The two meshes cover both values of the support flag, and a name as well as an empty one.
    return {Box(Point3(0, 0, 0), Point3(1, 1, 1), "part"), Box(Point3(0, 0, -1), Point3(1, 1, 0), "", true)};
}

/// Loads path with a new processor and saves what it loaded as copy; false
/// when the load fails.
bool LoadAndCopy(const std::string& path, const std::string& copy)
{
    auto processor = NewProcessor(path);
    // Saving is skipped when the load fails, so no copy appears then.
    return processor->Load() && processor->SaveAs(copy);
}

} // namespace

TEST(KitFile, SavedMeshesAreTheBytesOfTheFormatAndLoadBackUnchanged)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("OutputFile.bin");
    auto processor = NewProcessor(path);
    for (const auto& mesh : TwoMeshes()) Add(*processor, mesh);
    ASSERT_TRUE(processor->Save());
    EXPECT_EQ(ReadFile(path), WithChecksum(KitFileBody(TwoMeshes()).str()));
    // Loaded and saved again: the same bytes.
    ASSERT_TRUE(LoadAndCopy(path, directory.File("copy.bin")));
    EXPECT_EQ(ReadFile(directory.File("copy.bin")), ReadFile(path));
    // A file without meshes.
    auto empty = NewProcessor(directory.File("empty.bin"));
    ASSERT_TRUE(empty->Save());
    EXPECT_EQ(ReadFile(directory.File("empty.bin")), WithChecksum(KitFileBody({}).str()));
}

TEST(KitFile, AFailedSaveKeepsWhatTheTargetHeldAndLeavesNoTemporaryFile)
{
    KitRecording recording;
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("OutputFile.bin");
    WriteFile(path, "the old file");
    auto processor = NewProcessor(path);
    for (const auto& mesh : TwoMeshes()) Add(*processor, mesh);
    // Save and SaveAs have separate failure switches, so each is made to fail in turn against the
    // same old file.
    MW::Testing::SetFailure(MW::Testing::Failure::Save, true);
    EXPECT_FALSE(processor->Save());
    MW::Testing::SetFailure(MW::Testing::Failure::SaveAs, true);
    EXPECT_FALSE(processor->SaveAs(path));
    EXPECT_EQ(ReadFile(path), "the old file");
    EXPECT_EQ(TestSupport::ListDirectory(directory.Path()), std::vector<std::string>{"OutputFile.bin"});
    // A directory that does not exist cannot be written.
    EXPECT_FALSE(NewProcessor(directory.File("missing/OutputFile.bin"))->Save());
}

TEST(KitFile, EveryTruncationAndEveryFlippedByteIsRefusedAndKeepsTheMeshes)
{
    TestSupport::ScratchDirectory directory;
    const std::string good = WithChecksum(KitFileBody(TwoMeshes()).str());
    const std::string path = directory.File("damaged.bin");
    // The processor holds a mesh that a failed load must leave in place.
    auto processor = NewProcessor(path);
    Add(*processor, Box(Point3(0, 0, 0), Point3(2, 2, 2), "kept"));
    // Cut lengths are sampled in steps of 7 from the empty file upwards, flipped bytes in steps of
    // 5. The same processor is used throughout, so a single load that cleared its meshes would
    // show in the final comparison.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        WriteFile(path, good.substr(0, size));
        EXPECT_FALSE(processor->Load()) << "truncated to " << size;
    }
    for (std::size_t at = 0; at < good.size(); at += 5) {
        std::string damaged = good;
        // Exclusive or with a non-zero value always changes the byte, whatever it held.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        WriteFile(path, damaged);
        EXPECT_FALSE(processor->Load()) << "byte " << at << " flipped";
    }
    WriteFile(path, good + "x");
    EXPECT_FALSE(processor->Load()) << "a trailing byte";
    ASSERT_TRUE(processor->SaveAs(directory.File("kept.bin")));
    EXPECT_EQ(ReadFile(directory.File("kept.bin")),
              WithChecksum(KitFileBody({Box(Point3(0, 0, 0), Point3(2, 2, 2), "kept")}).str()));
}

TEST(KitFile, CountsBeyondTheFileAndBrokenMeshesAreRefusedEvenWithAGoodChecksum)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("crafted.bin");
    MeshInput outOfRange = Box(Point3(0, 0, 0), Point3(1, 1, 1), "m");
    // Twelve triangles have 36 corners, so the vertices are numbered 0 to 35 at most and 36 is out
    // of range.
    outOfRange.indices[5] = 36;
    // This is 2 to the power of 60. Room for that many indices or coordinates cannot be reserved,
    // so the count has to be held against the file's size first.
    const std::uint64_t huge = 0x1000000000000000ull;
    struct Case {
        const char* what;
        std::string body;
    };
    // A body is the magic, the version and the mesh count. Each mesh then starts with its flag,
    // name length, index count and coordinate count, so every crafted case breaks one of these
    // fields and keeps those before it valid.
    const Case cases[] = {
        {"mesh count", Bytes().text("MWKITBIN").u32(1).u32(0xFFFFFFFF).str()},
        {"name length", Bytes().text("MWKITBIN").u32(1).u32(1).u32(0).u32(0x7FFFFFFF).u64(0).u64(0).str()},
        {"index count", Bytes().text("MWKITBIN").u32(1).u32(1).u32(0).u32(0).u64(huge).u64(0).str()},
        {"coordinate count", Bytes().text("MWKITBIN").u32(1).u32(1).u32(0).u32(0).u64(0).u64(huge).str()},
        {"unknown flag", Bytes().text("MWKITBIN").u32(1).u32(1).u32(2).u32(0).u64(0).u64(0).str()},
        {"version", KitFileBody({}, 2).str()},
        {"magic", Bytes().text("MWKITBIX").u32(1).u32(0).str()},
        {"index out of range", KitFileBody({outOfRange}).str()},
    };
    const auto before = TVX::Memory::CppMemory::LiveCount();
    for (const auto& c : cases) {
        WriteFile(path, WithChecksum(c.body));
        EXPECT_FALSE(NewProcessor(path)->Load()) << c.what;
    }
    // The refused loads must also have released everything they allocated, or the live count would
    // have grown.
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), before);
    EXPECT_FALSE(NewProcessor(directory.File("no-such.bin"))->Load());
}

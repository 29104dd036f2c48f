// The STL export writes a whole file or none: a link at the STL's name is
// replaced and never followed, a failed write keeps the old STL whole, and
// every failure raises the path error with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "slices3mf/model3mf/MeshObject3MF.h"

namespace {

namespace fs = std::filesystem;
namespace M = TVX::Mfg::AM::Shared::_3MF;

// Serves as both the mesh's UUID and the base name the tests expect of the STL file.
constexpr const char* kUuid = "0b1c2d3e-4f50-4617-8283-94a5b6c7d8e9";
constexpr int kPathError = 4300207;

/// A strip of n triangles (an STL of 84 + 50 n bytes) named by kUuid.
std::unique_ptr<M::MeshObject> Strip(std::uint32_t n)
{
    // The n + 2 vertices zigzag between y = 0 and y = 1, and each triangle takes three neighbours.
    // For n = 2 they are (0,0), (1,1), (2,0), (3,1) with triangles 0 1 2 and 1 2 3, which makes
    // 184 bytes.
    TVX::vector<double> vertices;
    TVX::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < n + 2; ++i) {
        vertices.insert(vertices.end(), {static_cast<double>(i), static_cast<double>(i % 2), 0.0});
    }
    for (std::uint32_t i = 0; i < n; ++i) indices.insert(indices.end(), {i, i + 1, i + 2});
    auto mesh = std::make_unique<M::MeshObject>(3);
    mesh->SetGeometry(indices, vertices);
    mesh->SetName("strip");
    mesh->SetUuid(kUuid);
    return mesh;
}

/// Runs body, expects the path error, and returns its message.
template <class Body>
std::string PathErrorMessage(Body&& body)
{
    // Any other exception type passes through and fails the test by itself. If body returns, the
    // failure is recorded and the caller gets an empty message.
    try {
        body();
        ADD_FAILURE() << "the export succeeded";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), kPathError) << e.GetMessage();
        return e.GetMessage();
    }
    return {};
}

class StlExportTest : public ::testing::Test {
protected:
    // Must stay declared before m_stl, which is built from it.
    TestSupport::ScratchDirectory m_folder;
    const std::string m_stl = m_folder.File(std::string(kUuid) + ".stl");
};

TEST_F(StlExportTest, ALinkAtTheNameIsReplacedAndNeverFollowed)
{
    TestSupport::ScratchDirectory elsewhere;
    const std::string outside = elsewhere.File("outside.stl");
    // The dangling case has to come first: the second round creates the outside file, after which
    // the link would no longer dangle.
    for (const bool bDangling : {true, false}) {
        SCOPED_TRACE(bDangling ? "dangling link" : "link to a file");
        if (!bDangling) TestSupport::WriteFile(outside, "theirs");
        // Clears the STL left by the round before, since create_symlink fails on an existing name.
        // On a link, remove takes the link and not its target.
        fs::remove(m_stl);
        fs::create_symlink(outside, m_stl);
        EXPECT_EQ(Strip(2)->ExportStl(m_folder.Path()).str(), m_stl);
        // symlink_status looks at the name itself; status would follow a link and hide it.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(m_stl)));
        EXPECT_EQ(fs::file_size(m_stl), 84u + 2 * 50u);
        if (bDangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        } else {
            EXPECT_EQ(TestSupport::ReadFile(outside), "theirs");
        }
        // The STL is the sole entry, so no temporary file may stay behind.
        EXPECT_EQ(TestSupport::ListDirectory(m_folder.Path()), std::vector<std::string>{std::string(kUuid) + ".stl"});
    }
}

TEST_F(StlExportTest, AWriteOverTheFileSizeLimitLeavesTheFolderAsItWas)
{
    for (const bool bOldStl : {false, true}) {
        SCOPED_TRACE(bOldStl ? "an old STL at the name" : "no STL before");
        fs::remove(m_stl);
        std::string old;
        if (bOldStl) {
            // One triangle gives 134 bytes, and it is written before the cap below is set.
            Strip(1)->ExportStl(m_folder.Path());
            old = TestSupport::ReadFile(m_stl);
        }
        // 84 + 50 * 1000 = 50,084 bytes, well beyond the cap of 4096, so the write fails partway.
        auto mesh = Strip(1000);
        std::string message;
        {
            // The cap ends with this block, so the checks that follow run without it.
            const TestSupport::FileSizeCap cap(4096);
            ASSERT_TRUE(cap.IsSet());
            message = PathErrorMessage([&] { mesh->ExportStl(m_folder.Path()); });
        }
        // rfind with position 0 can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(message.rfind("Failed to write 3MF file. (", 0), 0u) << message;
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        // A failed export must not leave the mesh naming a file that was never completed.
        EXPECT_TRUE(mesh->GetResourceFileName().empty());
        if (bOldStl) {
            EXPECT_EQ(TestSupport::ReadFile(m_stl), old);
            EXPECT_EQ(TestSupport::ListDirectory(m_folder.Path()),
                      std::vector<std::string>{std::string(kUuid) + ".stl"});
        } else {
            EXPECT_TRUE(TestSupport::ListDirectory(m_folder.Path()).empty());
        }
    }
}

TEST_F(StlExportTest, AnExportBeyondTheWritersBufferIsWrittenWhole)
{
    // Some 2.5 MB: the buffered pieces reach the file in order.
    const std::uint32_t n = 50000;
    const std::string path = Strip(n)->ExportStl(m_folder.Path()).str();
    const std::string bytes = TestSupport::ReadFile(path);
    ASSERT_EQ(bytes.size(), 84u + 50u * n);
    std::uint32_t count = 0;
    // A binary STL has an 80-byte header, then the triangle count as a 32-bit integer, then 50
    // bytes per triangle.
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(count, n);
    float lastX = 0;
    // Skips the normal (12 bytes) and two corners (24 bytes) of the last triangle to reach the x
    // of its third corner. That corner is vertex (n - 1) + 2 = n + 1, so x is 50001, which a float
    // holds exactly.
    std::memcpy(&lastX, bytes.data() + 84 + 50 * (n - 1) + 12 + 24, 4);
    EXPECT_EQ(lastX, static_cast<float>(n + 1));
}

TEST_F(StlExportTest, AFolderThatRefusesTheNewFileRaisesThePathErrorWithItsReason)
{
    fs::create_directory(m_stl);  // a folder holds the STL's name
    const std::string message = PathErrorMessage([&] { Strip(1)->ExportStl(m_folder.Path()); });
    EXPECT_EQ(message.rfind("Failed to write 3MF file. (" + m_stl + ": ", 0), 0u) << message;
    EXPECT_TRUE(fs::is_directory(m_stl));
    // The folder standing at the STL's name is the one entry left; the failed export adds nothing
    // beside it.
    EXPECT_EQ(TestSupport::ListDirectory(m_folder.Path()).size(), 1u);
}

} // namespace

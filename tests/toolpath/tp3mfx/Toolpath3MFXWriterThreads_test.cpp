// The package writer on several threads: the same bytes as on one (UUIDs
// numbered, see FixedUuids.h), the first failing layer's refusal, and jobs
// of more layers than the classic zip records count.
#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixedUuids.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "WzaJobFiles.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;
using TestSupport::ScratchDirectory;
using ToolpathFixtures::Content;

namespace {

/// nLayers layers of hatches, an open line and a closed one, every fifth
/// layer empty, on coordinates that differ from layer to layer; every third
/// layer small enough to be formatted without another thread.
Content MixedJob(int nLayers)
{
    Content content;
    content.profiles = {{1000.0, 200.0, 0.08}, {800.0, 150.0, 0.1}};
    content.metaData = {{"hatching"}, {"border"}};
    for (int n = 0; n < nLayers; ++n) {
        ToolpathFixtures::LayerShape layer{0.03 * (n + 1), 0.03, {}};
        if (n % 5 != 4) {
            ToolpathFixtures::SequenceShape hatch{{}, true, 0, 0};
            // Each pass appends one hatch as two x, y pairs, four numbers in all.
            for (int k = 0; k < (n % 3 == 0 ? 20 : 300) + n; ++k) hatch.xy.insert(hatch.xy.end(), {-9.0 + 0.013 * k, 0.007 * n, 9.0, 0.011 * k});
            layer.sequences.push_back(hatch);
            layer.sequences.push_back({{0, 0, 1.5 + 0.001 * n, 2, 3, -1}, false, 1, 1});
            // Closed because the last point repeats the first; only the third corner moves with n.
            layer.sequences.push_back({{0, 0, 2, 0, 2, 2 + 0.01 * n, 0, 0}, false, 1, 1});
        }
        content.layers.push_back(layer);
    }
    return content;
}

std::unique_ptr<IToolpathFile> InMemory(const Content& content)
{
    // The factory's raw pointer goes straight into a unique_ptr, which owns the file from here on.
    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    ToolpathFixtures::Fill(*file->GetPath(), content, true, true);
    return file;
}

/// A WZA job on disk, opened without points: the writer loads each layer.
std::unique_ptr<IToolpathFile> OnDisk(const std::string& path, const WzaJobFiles::JobShape& shape)
{
    WzaJobFiles::Generate(path, shape);
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    file->ReadFile(path, false);
    return file;
}

// A file that cannot be opened gives an empty string, the same as an empty file; the tests below
// use that to see that no package was left. Binary mode keeps line-end translation out of the
// comparison.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The package of source written on nThreads threads, UUIDs numbered from 1.
std::string Written(IToolpathFile& source, const std::string& target, unsigned nThreads)
{
    // Has to come before every write: if the numbering ran on, a second package would differ from
    // the first by its UUIDs alone.
    TVX::Testing::RestartUuids();
    Toolpath3MFXWriter writer(0.001);
    writer.SetThreads(nThreads);
    writer.WriteTo(source, target);
    return FileBytes(target);
}

// The message of the refusal, or an empty string when the write succeeds. Exceptions of other
// types pass through and fail the calling test.
std::string RefusalOn(IToolpathFile& source, const std::string& target, unsigned nThreads)
{
    try {
        Toolpath3MFXWriter writer(0.001);
        writer.SetThreads(nThreads);
        writer.WriteTo(source, target);
    } catch (const TVX::Error::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

} // namespace

TEST(Toolpath3MFXWriterThreads, WritesTheSamePackageOnAnyThreadCount)
{
    ScratchDirectory directory;
    const std::string target = directory.File("job.build.3mf");
    struct Source {
        const char* what;
        std::unique_ptr<IToolpathFile> file;
    };
    Source sources[] = {
        {"a toolpath in memory", InMemory(MixedJob(37))},
        {"fewer layers than threads", InMemory(MixedJob(2))},
        {"a WZA job loaded layer by layer", OnDisk(directory.File("job.wza"), {23, 9, 80})},
    };
    for (Source& source : sources) {
        SCOPED_TRACE(source.what);
        // Taken before the first write, so the comparison at the end covers all three writes of
        // this source.
        std::vector<bool> loaded;
        for (IToolPathLayer* pLayer : source.file->GetPath()->GetLayers()) loaded.push_back(pLayer->IsLoaded3DPoints());
        const std::string oneThread = Written(*source.file, target, 1);
        // Without this, writes that all produced nothing would compare as equal.
        ASSERT_FALSE(oneThread.empty());
        for (const unsigned nThreads : {3u, 8u}) {
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole packages.
            EXPECT_TRUE(Written(*source.file, target, nThreads) == oneThread) << nThreads << " threads";
        }
        // Whatever the writer loaded is given back; the rest stays loaded.
        std::vector<bool> after;
        for (IToolPathLayer* pLayer : source.file->GetPath()->GetLayers()) after.push_back(pLayer->IsLoaded3DPoints());
        EXPECT_EQ(after, loaded);
    }
}

TEST(Toolpath3MFXWriterThreads, RefusesTheFirstLayerThatDoesNotFitOnAnyThreadCount)
{
    ScratchDirectory directory;
    const std::string target = directory.File("job.build.3mf");
    Content content = MixedJob(40);
    // Layers are numbered from 1 here, so these are indices 8 and 22. Neither is one of the empty
    // layers (8 % 5 = 3, 22 % 5 = 2), so sequences[0] is there, and it is the hatch. With two bad
    // layers, a thread may reach 23 before another reaches 9; the message must name 9 all the
    // same.
    for (const int nLayer : {9, 23}) content.layers[nLayer - 1].sequences[0].xy[0] = 1e9;
    auto source = InMemory(content);
    for (const unsigned nThreads : {1u, 3u, 8u}) {
        SCOPED_TRACE(nThreads);
        const std::string message = RefusalOn(*source, target, nThreads);
        EXPECT_NE(message.find("Cannot write " + target + ": the coordinate 1e+09 of layer 9 does not fit"),
                  std::string::npos)
            << message;
        EXPECT_TRUE(FileBytes(target).empty()) << "a refused write leaves no package";
    }
}

TEST(Toolpath3MFXWriterThreads, ReadsItsSourceOnOneStreamAndGivesBackEveryLayerWhenItFails)
{
    ScratchDirectory directory;
    const std::string target = directory.File("job.build.3mf");
    for (const unsigned nThreads : {1u, 3u}) {
        // -1 stands for no failure, as the expectations below test nFailAt >= 0. The failing read
        // has to fall within the write: ReadFile in the setup is not guarded, and an exception
        // there would end the test.
        for (const int nFailAt : {-1, 40}) {
            SCOPED_TRACE(std::to_string(nThreads) + " threads, failing at read " + std::to_string(nFailAt));
            ToolpathFixtures::ReaderLog log;
            ToolpathFixtures::ReaderBehaviour behaviour;
            behaviour.nFailReadPathAt = nFailAt;
            // The log is declared before the source and so outlives it.
            ToolpathFixtures::FakeFile source(MixedJob(30), behaviour, log);
            source.ReadFile(directory.File("job.fake"), false);
            // Counted after ReadFile, so that only what the writer opens and closes is measured.
            const int nOpens = log.opens;
            const int nCloses = log.closes;
            const std::string message = RefusalOn(source, target, nThreads);
            // Comparing two truth values checks both directions: the failure is reported when it
            // is set up, and not otherwise.
            EXPECT_EQ(message.find("read failed") != std::string::npos, nFailAt >= 0) << message;
            EXPECT_EQ(FileBytes(target).empty(), nFailAt >= 0);
            EXPECT_EQ(log.opens, nOpens + 1) << "one stream for the whole walk";
            EXPECT_EQ(log.closes, nCloses + 1);
            // Holds after success and failure alike, since the source was opened without points.
            for (IToolPathLayer* pLayer : source.GetPath()->GetLayers()) EXPECT_FALSE(pLayer->IsLoaded3DPoints());
            // A package left by a successful round would be taken for output of the failing round
            // that follows. Where nothing was written, the call fails and its result is ignored.
            std::remove(target.c_str());
        }
    }
}

TEST(Toolpath3MFXWriterThreads, WritesMoreLayersThanTheClassicZipRecordsCount)
{
    ScratchDirectory directory;
    const std::string target = directory.File("long.build.3mf");
    // Above 65535, the largest number a 16-bit count can hold.
    constexpr std::size_t kLayers = 70000;
    Content content;
    content.profiles = {{1000.0, 200.0, 0.08}};
    content.metaData = {{"hatching"}};
    for (std::size_t n = 0; n < kLayers; ++n) {
        // x repeats every 1000 layers, but z keeps rising, so the two together identify a layer.
        // Index 65535 has x = 0.535 and z = 1310.72; its neighbour 65534 has x = 0.534, far
        // outside the 1e-9 tolerance.
        const double x = 0.001 * static_cast<double>(n % 1000);
        content.layers.push_back({0.02 * static_cast<double>(n + 1), 0.02, {{{x, 1, x + 2, 1}, true, 0, 0}}});
    }
    // The temporary file lives until the end of this statement, so the reference stays valid
    // throughout the write.
    WriteToolpath3MFX(*InMemory(content), target);

    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    file->ReadFile(target, false);
    IToolPath& path = *file->GetPath();
    // Stops the test here, because the loop below fetches layers by index up to kLayers - 1.
    ASSERT_EQ(path.GetNumberLayers(), kLayers);
    // The first and last layers, and the two indices at the 16-bit limit, where a truncated count
    // or index would show.
    for (const std::size_t n : {std::size_t{0}, std::size_t{65534}, std::size_t{65535}, kLayers - 1}) {
        SCOPED_TRACE(n);
        IToolPathLayer& layer = *path.GetLayer(n);
        EXPECT_NEAR(layer.GetZ(), content.layers[n].z, 1e-9);
        // The file was opened without points, so each layer is loaded before its sequences are
        // checked and unloaded afterwards.
        file->Load3DPoints(&layer);
        ASSERT_EQ(layer.GetSequences().size(), 1u);
        IToolPathSequence& sequence = *layer.GetSequences()[0];
        ASSERT_EQ(sequence.GetNumber3DPoints(), 2u);
        EXPECT_NEAR(sequence.GetPoint(0)->x, content.layers[n].sequences[0].xy[0], 1e-9);
        // xy holds x and y in turn, so entry 2 is the x of the second point.
        EXPECT_NEAR(sequence.GetPoint(1)->x, content.layers[n].sequences[0].xy[2], 1e-9);
        layer.Unload3DPoints();
    }
}

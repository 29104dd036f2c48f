#include "toolpath/wza/WzaParallelLoader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WzaFixtures.h"
#include "toolpath/wza/TrumpfWza.h"
#include "toolpath/wza/TrumpfWzaReader.h"

using namespace TVX::Mfg::AM::Shared;
using namespace WzaFixtures;
using TestSupport::ScratchDirectory;

namespace {

/// A job whose layers vary in size (empty ones too) and whose sequences
/// vary in kind, point count (0, 1, odd, even) and profile, some of them
/// taking the profile values set in an earlier block or layer.
Job VariedJob(unsigned nLayers, unsigned seed)
{
    std::mt19937 random(seed);
    Job job;
    for (unsigned nLayer = 0; nLayer < nLayers; ++nLayer) {
        std::string blocks;
        const unsigned nSequences = random() % 6;
        for (unsigned n = 0; n < nSequences; ++n) {
            std::string instructions;
            if (random() % 3 != 0) instructions += Profile(700.0f + static_cast<float>(random() % 3), 150.0f, 0.1f);
            std::vector<XY> points;
            const unsigned nPoints = random() % 40;
            for (unsigned k = 0; k < nPoints; ++k) {
                points.emplace_back(0.1f * static_cast<float>(k) + static_cast<float>(nLayer),
                                    -0.3f * static_cast<float>(k + n));
            }
            instructions += Points(random() % 2 ? 'H' : 'M', points);
            blocks += Block(instructions);
        }
        job.layers.push_back(Layer(blocks));
    }
    return job;
}

/// A layer larger than a worker's window (1 MB): two polylines of 270,000
/// points, then one of ten points, read after the window moved on.
std::string LargeLayer()
{
    std::string blocks;
    for (const int nPoints : {270000, 270000, 10}) {
        std::vector<XY> points;
        for (int k = 0; k < nPoints; ++k) points.emplace_back(static_cast<float>(k) * 0.001f, static_cast<float>(nPoints));
        blocks += Block(Profile(500.0f, 100.0f, 0.05f) + Points('M', points));
    }
    return Layer(blocks);
}

struct SequenceView {
    bool bVectorMode;
    std::uint64_t nVectors;
    std::uint64_t nProfile;
    PointVector points;
    bool operator==(const SequenceView& other) const
    {
        return bVectorMode == other.bVectorMode && nVectors == other.nVectors && nProfile == other.nProfile &&
               points == other.points;
    }
};

/// Everything a load gives: the profiles and, per layer, its sequences.
struct JobView {
    std::vector<std::array<double, 3>> profiles;
    std::vector<std::vector<SequenceView>> layers;
    bool operator==(const JobView& other) const { return profiles == other.profiles && layers == other.layers; }
};

JobView ViewOf(IToolpathFile& file)
{
    JobView view;
    IToolPath& path = *file.GetPath();
    for (IToolPathProfile* pProfile : path.GetProfiles()) {
        view.profiles.push_back({pProfile->GetSpeed(), pProfile->GetLaserPower(), pProfile->GetDiameter()});
    }
    for (IToolPathLayer* pLayer : path.GetLayers()) {
        auto& layer = view.layers.emplace_back();
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            std::uint64_t nProfile = 0;
            EXPECT_TRUE(path.GetProfileIndex(pSequence->GetProfile(), nProfile));
            const auto& points = dynamic_cast<ToolPathSequence&>(*pSequence).Points();
            layer.push_back({pSequence->IsVectorMode(), pSequence->GetNumberVectors(), nProfile, points});
        }
    }
    return view;
}

/// The layers that hold points.
std::vector<bool> LoadedLayers(IToolpathFile& file)
{
    std::vector<bool> loaded;
    for (IToolPathLayer* pLayer : file.GetPath()->GetLayers()) loaded.push_back(pLayer->IsLoaded3DPoints());
    return loaded;
}

std::unique_ptr<IToolpathFile> ReadJob(const std::string& path, bool bLoadAll, unsigned nThreads, bool bMetric = true)
{
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    dynamic_cast<TrumpfWza&>(*file).SetLoadThreads(nThreads);
    file->GetPath()->SetUseMetricUnitSystem(bMetric);
    file->ReadFile(path, bLoadAll);
    return file;
}

/// The error of a load, or empty when it loaded everything.
template <class Load>
std::string ErrorOf(Load&& load)
{
    try {
        load();
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113);
        return e.GetMessage();
    }
    return {};
}

/// What ReadFile does on one thread after the open: layer by layer, in order.
std::string LoadLayerByLayer(IToolpathFile& file)
{
    return ErrorOf([&] {
        for (IToolPathLayer* pLayer : file.GetPath()->GetLayers()) {
            if (!pLayer->GetSequences().empty()) file.Load3DPoints(pLayer);
        }
    });
}

std::string LoadOnThreads(IToolpathFile& file, unsigned nThreads)
{
    auto& wza = dynamic_cast<TrumpfWza&>(file);
    auto& reader = dynamic_cast<TrumpfWzaReader&>(*wza.GetReaderIfAny());
    return ErrorOf([&] { EXPECT_TRUE(WzaParallelLoader(wza, reader, nThreads).LoadOpened()); });
}

/// Overwrites the point count stored before the points of a sequence; the
/// file keeps its size.
void OverwriteCount(const std::string& path, IToolpathFile& file, std::size_t nLayer, std::size_t n, std::uint32_t value)
{
    const std::uint64_t position = file.GetPath()->GetLayer(nLayer)->GetSequences().at(n)->GetPosition() - 4;
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(position));
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

struct JobFile {
    ScratchDirectory directory;
    std::string path = directory.File("job.wza");
    explicit JobFile(const std::string& bytes) { TestSupport::WriteFile(path, bytes); }
};

} // namespace

TEST(WzaParallelLoader, ThreadsGiveThePointsProfilesAndLayoutsOfOneThread)
{
    for (const bool bMetric : {true, false}) {
        JobFile job(VariedJob(60, 7).Build());
        const JobView single = ViewOf(*ReadJob(job.path, true, 1, bMetric));
        for (const unsigned nThreads : {2u, 3u, 8u, 64u}) {
            SCOPED_TRACE(nThreads);
            EXPECT_TRUE(ViewOf(*ReadJob(job.path, true, nThreads, bMetric)) == single);
        }
    }
}

TEST(WzaParallelLoader, LayerLargerThanAWindowLoadsWhole)
{
    Job layout = VariedJob(5, 3);
    layout.layers.insert(layout.layers.begin() + 2, LargeLayer());
    JobFile job(layout.Build());
    auto threaded = ReadJob(job.path, true, 4);
    EXPECT_TRUE(ViewOf(*threaded) == ViewOf(*ReadJob(job.path, true, 1)));
    EXPECT_EQ(threaded->GetPath()->GetLayer(2)->GetSequences().at(1)->GetNumber3DPoints(), 270000u);
}

namespace {

/// Sequences, as (layer, sequence), whose stored point count is damaged.
using Damage = std::vector<std::pair<std::size_t, std::size_t>>;

/// Opens two copies of layout, damages both alike and loads one layer by
/// layer and the other on four threads: the same error, the same layers
/// loaded (those before the first damaged one), the same points.
void ExpectSameFailure(const Job& layout, const Damage& damage)
{
    JobFile single(layout.Build());
    JobFile threaded(layout.Build());
    auto singleFile = ReadJob(single.path, false, 1);
    auto threadedFile = ReadJob(threaded.path, false, 4);
    std::size_t nFirstDamaged = layout.layers.size();
    for (const auto& [nLayer, n] : damage) {
        OverwriteCount(single.path, *singleFile, nLayer, n, 9);
        OverwriteCount(threaded.path, *threadedFile, nLayer, n, 9);
        nFirstDamaged = std::min(nFirstDamaged, nLayer);
    }
    const std::string error = LoadLayerByLayer(*singleFile);
    EXPECT_EQ(error, "File size does not match with the data");
    EXPECT_EQ(LoadOnThreads(*threadedFile, 4), error);

    std::vector<bool> expected(layout.layers.size(), false);
    for (std::size_t n = 0; n < nFirstDamaged; ++n) expected[n] = true;
    EXPECT_EQ(LoadedLayers(*singleFile), expected);
    EXPECT_EQ(LoadedLayers(*threadedFile), expected);
    for (IToolPathSequence* pSequence : threadedFile->GetPath()->GetLayer(nFirstDamaged)->GetSequences()) {
        EXPECT_EQ(pSequence->GetNumber3DPoints(), 0u);
    }
    EXPECT_TRUE(ViewOf(*threadedFile) == ViewOf(*singleFile));
}

} // namespace

TEST(WzaParallelLoader, DamagedPointsFailAsTheFirstFailingLayerWithNothingHalfAttached)
{
    Job layout;
    for (int n = 0; n < 8; ++n) {
        layout.layers.push_back(Layer(Block(Profile(1, 2, 3) + Points('M', {{1, 2}, {3, 4}, {5, 6}})) +
                                      Block(Points('H', {{7, 8}, {9, 10}}))));
    }
    // Layer 1 is large: its third polyline lies beyond a worker's first window.
    layout.layers[1] = LargeLayer();
    const std::vector<std::pair<const char*, Damage>> damages = {
        {"one layer", {{4, 0}}},
        {"two layers", {{6, 1}, {3, 0}}},
        {"end of a large layer", {{1, 2}}},
        {"first layer", {{0, 0}}},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        ExpectSameFailure(layout, damage);
    }
    // Here two workers fail at about the same time; whichever is first, the
    // error is layer 1's.
    for (int nRun = 0; nRun < 8; ++nRun) ExpectSameFailure(layout, {{2, 0}, {1, 2}});
}

TEST(WzaParallelLoader, StructureErrorsRaiseAsOnOneThreadWithNoPointsLoaded)
{
    // Layers load while later ones are still read: an error in the
    // structure, read after hundreds of layers, must take back what was
    // loaded before it.
    // The first damage follows a sequence with a profile of its own, which
    // the path keeps.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {Layer(Block(Profile(11, 12, 13) + Points('M', {{1, 2}, {3, 4}})) + Block("Q")), "Unknown instruction code Q"},
        {Layer(Block(Points('M', {{1, 2}, {3, 4}})), 9999), "File size does not match with the data"},
        {TestSupport::Bytes().text("SLX").u32(0).str(), "Fixed string error SLC"},
        {Layer(Block(Points('M', {{1, 2}, {3, 4}}), 0) + "WRX"), "Fixed string error WRZ"},
    };
    for (const auto& [damaged, message] : damages) {
        SCOPED_TRACE(message);
        Job layout = VariedJob(400, 4);
        layout.layers[1] = LargeLayer();
        layout.layers[390] = damaged;
        JobFile job(layout.Build());
        std::unique_ptr<IToolpathFile> files[2] = {std::unique_ptr<IToolpathFile>(CreateTrumpfWzaFile()),
                                                   std::unique_ptr<IToolpathFile>(CreateTrumpfWzaFile())};
        dynamic_cast<TrumpfWza&>(*files[0]).SetLoadThreads(1);
        dynamic_cast<TrumpfWza&>(*files[1]).SetLoadThreads(4);
        for (auto& file : files) EXPECT_EQ(ErrorOf([&] { file->ReadFile(job.path, true); }), message);
        EXPECT_EQ(LoadedLayers(*files[1]), std::vector<bool>(400, false));
        EXPECT_FALSE(files[1]->GetPath()->GetLayer(1)->GetSequences().empty());
        EXPECT_TRUE(ViewOf(*files[1]) == ViewOf(*files[0]));
        EXPECT_EQ(TestSupport::RaisingComponent([&] { ReadJob(job.path, true, 4); }),
                  TestSupport::RaisingComponent([&] { ReadJob(job.path, true, 1); }));
    }
}

TEST(WzaParallelLoader, FileThatChangedSizeIsLeftToTheSingleThreadedLoad)
{
    JobFile job(VariedJob(10, 5).Build());
    auto file = ReadJob(job.path, false, 4);
    std::ofstream(job.path, std::ios::app | std::ios::binary) << "tail";
    auto& wza = dynamic_cast<TrumpfWza&>(*file);
    EXPECT_FALSE(WzaParallelLoader(wza, dynamic_cast<TrumpfWzaReader&>(*wza.GetReaderIfAny()), 4).LoadOpened());
    EXPECT_EQ(LoadedLayers(*file), std::vector<bool>(10, false));
    EXPECT_EQ(LoadLayerByLayer(*file), "File size does not match with the data");
}

TEST(WzaParallelLoader, ContractReportsOfAThreadedLoadAreThoseOfOneThread)
{
    // 'M' and 'H' with a single point are reported by the sequences they load.
    Job layout;
    for (int n = 0; n < 6; ++n) {
        layout.layers.push_back(Layer(Block(Profile(1, 2, 3) + Points('M', {{1, 2}})) +
                                      Block(Points('H', {{7, 8}})) + Block(Points('M', {{1, 1}, {2, 2}}))));
    }
    JobFile job(layout.Build());
    std::vector<std::string> reports[2];
    for (const unsigned nThreads : {1u, 4u}) {
        TestSupport::CheckingLevel checking(1);
        ReadJob(job.path, true, nThreads);
        reports[nThreads == 1 ? 0 : 1] = TestSupport::ReportTexts();
    }
    std::sort(reports[0].begin(), reports[0].end());
    std::sort(reports[1].begin(), reports[1].end());
    EXPECT_FALSE(reports[0].empty());
    EXPECT_EQ(reports[1], reports[0]);
}

TEST(WzaParallelLoader, ThreadCountIsTheEnvironmentsOrTheMachinesAtMostEight)
{
    const char* value = std::getenv("TESSSHARED_THREADS");
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    const unsigned expected = std::min(value && std::atoi(value) > 0 ? static_cast<unsigned>(std::atoi(value)) : machine, 8u);
    EXPECT_EQ(WzaParallelLoader::ConfiguredThreads(), expected);
    // The default of a file is the configured count.
    JobFile job(VariedJob(12, 9).Build());
    EXPECT_TRUE(ViewOf(*ReadJob(job.path, true, 0)) == ViewOf(*ReadJob(job.path, true, 1)));
}

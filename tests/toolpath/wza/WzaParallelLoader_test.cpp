#include "toolpath/wza/WzaParallelLoader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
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

/// A layer whose structure is read without the end of its points: a
/// polyline longer than a worker's window (1 MB), between two short ones.
std::string LayerReadTwice(int nLayer)
{
    std::vector<XY> points;
    for (int k = 0; k < 140000; ++k) points.emplace_back(static_cast<float>(k) * 0.001f, static_cast<float>(nLayer));
    return Layer(Block(Profile(1, 2, 3) + Points('M', {{1, 2}, {3, 4}, {5, 6}})) + Block(Points('M', points)) +
                 Block(Points('H', {{7, 8}, {9, 10}})));
}

/// Makes the positioned reads of the last point of the long polyline of
/// each of layers fail for its life. The structure of a layer is read
/// without those bytes, so its points fail after the first polyline of the
/// layer got its own.
class UnreadableLayers {
public:
    UnreadableLayers(IToolpathFile& loaded, const std::vector<std::size_t>& layers)
    {
        std::vector<std::uint64_t> offsets;
        for (const std::size_t nLayer : layers) {
            const IToolPathSequence& sequence = *loaded.GetPath()->GetLayer(nLayer)->GetSequences().at(1);
            offsets.push_back(sequence.GetPosition() + 8 * sequence.GetNumber3DPoints() - 1);
        }
        TVX::Testing::FailPositionedReadsOver(offsets);
    }
    ~UnreadableLayers() { TVX::Testing::FailPositionedReadsOver({}); }
    UnreadableLayers(const UnreadableLayers&) = delete;
    UnreadableLayers& operator=(const UnreadableLayers&) = delete;
};

/// Loads job on four threads with the points of layers unreadable: the
/// error of the first of them, the layers before it loaded as on one
/// thread, the rest with their sequences and no points.
void ExpectFirstFailure(const JobFile& job, IToolpathFile& loaded, const std::vector<std::size_t>& layers)
{
    const std::size_t nLayers = loaded.GetPath()->GetNumberLayers();
    const std::size_t nFirstFailed = *std::min_element(layers.begin(), layers.end());
    std::unique_ptr<IToolpathFile> threaded(CreateTrumpfWzaFile());
    dynamic_cast<TrumpfWza&>(*threaded).SetLoadThreads(4);
    {
        const UnreadableLayers unreadable(loaded, layers);
        EXPECT_EQ(ErrorOf([&] { threaded->ReadFile(job.path, true); }), "File size does not match with the data");
    }
    auto single = ReadJob(job.path, false, 1);
    for (std::size_t n = 0; n < nFirstFailed; ++n) single->Load3DPoints(single->GetPath()->GetLayer(n));

    std::vector<bool> expected(nLayers, false);
    for (std::size_t n = 0; n < nFirstFailed; ++n) expected[n] = true;
    EXPECT_EQ(LoadedLayers(*single), expected);
    EXPECT_EQ(LoadedLayers(*threaded), expected);
    for (IToolPathSequence* pSequence : threaded->GetPath()->GetLayer(nFirstFailed)->GetSequences()) {
        EXPECT_EQ(pSequence->GetNumber3DPoints(), 0u);
    }
    EXPECT_TRUE(ViewOf(*threaded) == ViewOf(*single));
}

} // namespace

TEST(WzaParallelLoader, PointsThatCannotBeReadFailAsTheFirstFailingLayerWithNothingHalfAttached)
{
    Job layout;
    for (int n = 0; n < 8; ++n) layout.layers.push_back(LayerReadTwice(n));
    const JobFile job(layout.Build());
    const auto loaded = ReadJob(job.path, true, 1);
    const std::vector<std::pair<const char*, std::vector<std::size_t>>> failures = {
        {"one layer", {4}},
        {"two layers", {6, 3}},
        {"first layer", {0}},
        {"last layer", {7}},
    };
    for (const auto& [name, layers] : failures) {
        SCOPED_TRACE(name);
        ExpectFirstFailure(job, *loaded, layers);
    }
    // Here two workers fail at about the same time; whichever is first, the
    // error is layer 1's.
    for (int nRun = 0; nRun < 8; ++nRun) ExpectFirstFailure(job, *loaded, {2, 1});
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
    // Another job takes the file's place between the reader's open and the
    // threads' own: the threads read none of it, and the job that was read
    // is loaded from the reader's stream.
    const JobFile job(VariedJob(10, 5).Build());
    const JobFile replacement(VariedJob(12, 6).Build());
    const auto single = ReadJob(job.path, true, 1);
    bool bReplaced = false;
    TVX::Testing::BeforeNextPositionedOpen([&] {
        std::filesystem::rename(replacement.path, job.path);
        bReplaced = true;
    });
    auto file = ReadJob(job.path, true, 4);
    TVX::Testing::BeforeNextPositionedOpen(nullptr);
    EXPECT_TRUE(bReplaced);
    EXPECT_EQ(LoadedLayers(*file), LoadedLayers(*single));
    EXPECT_TRUE(ViewOf(*file) == ViewOf(*single));

    for (IToolPathLayer* pLayer : file->GetPath()->GetLayers()) pLayer->Unload3DPoints();
    EXPECT_EQ(LoadLayerByLayer(*file), "File size does not match with the data");
    EXPECT_EQ(LoadedLayers(*file), std::vector<bool>(10, false));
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

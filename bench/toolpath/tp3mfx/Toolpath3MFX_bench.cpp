// Reading and writing toolpath-extension packages against the work they
// cannot avoid, measured in the same run: for reading, unzipping the layer
// parts and parsing them with expat into the same points; for writing,
// formatting the same XML into a zip with libzip and flushing it to disk.
// The summary of a long job read layer by layer is measured against the
// same job's whole-job load and summary.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Mfg_AM_Shared_ToolpathSummary.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/ZipFile.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

// Passed to FastestOf for every benchmark that main registers, so both sides of a ratio get the
// same number of runs.
constexpr int kRuns = 5;

// The shape constants below fill these fields by position, so their order matters. Hatches and
// polylines are counted per layer, points per polyline. A hatch adds two points, so a layer of
// kJob holds 6,000 * 2 + 40 * 60 = 14,400 points.
struct JobShape {
    int nLayers;
    int nHatches;
    int nPolylines;
    int nPolylinePoints;
    /// Every this many layers one is empty; 0 for none.
    int nEmptyEvery;
};

/// A few large layers, and the long job: many small layers, a tenth of them
/// empty.
constexpr JobShape kJob{60, 6000, 40, 60, 0};
// 300 of the 3,000 layers are empty and the other 2,700 hold 120 * 2 + 6 * 20 = 360 points each,
// 972,000 in all. That is close to the 864,000 of kJob, but spread over fifty times as many
// layers.
constexpr JobShape kLongJob{3000, 120, 6, 20, 10};

/// A job of hatches and contours on a 1 µm grid, like a sliced build.
ToolpathFixtures::Content Job(const JobShape& shape)
{
    ToolpathFixtures::Content content;
    content.profiles = {{1000.0, 200.0, 0.08}, {800.0, 150.0, 0.1}};
    content.metaData = {{"hatching"}, {"border"}};
    for (int n = 0; n < shape.nLayers; ++n) {
        ToolpathFixtures::LayerShape layer{0.03 * (n + 1), 0.03, {}};
        // The test for 0 comes first because the remainder by 0 is undefined. With 10, the layers
        // n = 9, 19, 29 and so on are empty; they are still added, so the job keeps its full layer
        // count.
        if (shape.nEmptyEvery > 0 && n % shape.nEmptyEvery == shape.nEmptyEvery - 1) {
            content.layers.push_back(layer);
            continue;
        }
        ToolpathFixtures::SequenceShape hatch{{}, true, 0, 0};
        for (int k = 0; k < shape.nHatches; ++k) {
            // Hatches lie 0.013 apart, and the second term shifts a whole layer by 0 to 0.006, so
            // neighbouring layers don't carry identical coordinates.
            const double y = 0.013 * k + 0.001 * (n % 7);
            // Four numbers make one hatch: start x, y, then end x, y. The two remainders vary the
            // ends on their own cycles: k = 100 runs from -39.997 to 39.989.
            hatch.xy.insert(hatch.xy.end(), {-40.0 + 0.001 * (k % 97), y, 40.0 - 0.001 * (k % 89), y});
        }
        layer.sequences.push_back(hatch);
        for (int p = 0; p < shape.nPolylines; ++p) {
            ToolpathFixtures::SequenceShape line{{}, false, 1, 1};
            for (int k = 0; k < shape.nPolylinePoints; ++k) {
                line.xy.insert(line.xy.end(), {0.117 * k + p, 0.071 * k * k * 0.01 - p});
            }
            layer.sequences.push_back(line);
        }
        content.layers.push_back(layer);
    }
    return content;
}

// The directory is declared first because the paths after it are built from it during
// initialization, and it is destroyed last. The job stays loaded for as long as the fixtures live,
// since both write benchmarks take their points from it.
struct Fixtures {
    TestSupport::ScratchDirectory directory;
    std::unique_ptr<IToolpathFile> job{CreateToolpath3MFXFile()};
    std::string package = directory.File("job.build.3mf");
    std::string longPackage = directory.File("long.build.3mf");
    std::string target = directory.File("copy.build.3mf");
    std::string baselineTarget = directory.File("baseline.zip");

    Fixtures()
    {
        ToolpathFixtures::Fill(*job->GetPath(), Job(kJob), true, true);
        job->WriteFile(package);
        // Only the package of the long job is needed later, so the job itself is released when the
        // constructor ends.
        std::unique_ptr<IToolpathFile> longJob(CreateToolpath3MFXFile());
        ToolpathFixtures::Fill(*longJob->GetPath(), Job(kLongJob), true, true);
        longJob->WriteFile(longPackage);
    }
};

// The fixtures are built on the first call, which main makes before it registers a benchmark;
// later calls return the same object.
Fixtures& TheFixtures()
{
    static Fixtures fixtures;
    return fixtures;
}

// ---------------------------------------------------------------------------
// Reading

/// The least a reader does: every coordinate pair of a layer part, scaled,
/// into a point list per segment.
struct BaselineParse {
    std::vector<PointVector> segments;
    // Nothing in the parse sets this, so the points get a z of 0.
    double z = 0.0;

    // from_chars needs the end of the text and ignores the locale. Text that doesn't start with a
    // number, or a number too large for 64 bits, leaves the result at 0.
    static std::int64_t Integer(const char* text)
    {
        std::int64_t value = 0;
        std::from_chars(text, text + std::strlen(text), value);
        return value;
    }
    // Static because expat takes a plain function pointer; the parse object arrives through the
    // user data set with XML_SetUserData. A segment element must come before its hatches and
    // points, as they are added to the last segment.
    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& parse = *static_cast<BaselineParse*>(data);
        if (std::strcmp(name, "segment") == 0) {
            parse.segments.emplace_back();
            return;
        }
        const bool bHatch = std::strcmp(name, "hatch") == 0;
        if (!bHatch && std::strcmp(name, "point") != 0) return;
        std::int64_t values[4] = {0, 0, 0, 0};
        // Expat passes names and values alternately and ends the list with a null pointer.
        for (const XML_Char** a = attributes; *a; a += 2) {
            const char* key = a[0];
            // The first letter picks x or y and a second character of 2 picks the end point: x1,
            // y1, x2, y2 go to slots 0, 1, 2, 3, and the x and y of a point to 0 and 1. This
            // relies on the two elements carrying coordinates only, since any name not starting
            // with x counts as y.
            const int slot = key[0] == 'x' ? 0 : 1;
            const int second = key[1] == '2' ? 2 : 0;
            values[slot + second] = Integer(a[1]);
        }
        parse.segments.back().push_back(TVX::Math::Point3(values[0] * 0.001, values[1] * 0.001, parse.z));
        if (bHatch) parse.segments.back().push_back(TVX::Math::Point3(values[2] * 0.001, values[3] * 0.001, parse.z));
    }
};

void BM_ReadBaseline(benchmark::State& state)
{
    const std::string& package = TheFixtures().package;
    for (auto _ : state) {
        ManualTimer timer(state);
        const TVX::System::CFI::ZipFile archive(package);
        std::size_t nPoints = 0;
        for (const auto& entry : archive.GetEntries()) {
            // rfind with position 0 can match only at the start of the name, which makes it a
            // prefix test that doesn't search the rest.
            if (entry.name.str().rfind("Toolpath/Layers/", 0) != 0) continue;
            BaselineParse parse;
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &parse);
            XML_SetStartElementHandler(parser, BaselineParse::Start);
            // Each chunk goes straight into expat, so the unzipped part is never assembled in
            // memory. The callback returns false when expat rejects a chunk.
            archive.ReadEntry(entry.name, [parser](const char* bytes, std::size_t size) {
                return XML_Parse(parser, bytes, static_cast<int>(size), XML_FALSE) == XML_STATUS_OK;
            });
            // The empty final call tells expat that the document is complete.
            XML_Parse(parser, nullptr, 0, XML_TRUE);
            XML_ParserFree(parser);
            for (const auto& segment : parse.segments) nPoints += segment.size();
        }
        benchmark::DoNotOptimize(nPoints);
    }
}

void BM_Read(benchmark::State& state)
{
    const std::string& package = TheFixtures().package;
    for (auto _ : state) {
        ManualTimer timer(state);
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(package, true);
        benchmark::DoNotOptimize(file->GetPath()->GetLayers().back()->GetSequences().size());
        // Stopped before the reset, so releasing the loaded job isn't counted.
        timer.Stop();
        file.reset();
    }
}

/// The long job's summary: every layer loaded by the whole-job load, or
/// each layer read when the summary comes to it.
void Summarize(benchmark::State& state, bool bLoadAll)
{
    const std::string& package = TheFixtures().longPackage;
    for (auto _ : state) {
        ManualTimer timer(state);
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(package, bLoadAll);
        // Without the whole-job load the layers are read during this call, so the timer has to
        // span both the opening and the summary for the two variants to be comparable.
        const ToolpathSummary summary = SummarizeToolpathFile(*file);
        benchmark::DoNotOptimize(summary.layers);
        timer.Stop();
        file.reset();
    }
}

void BM_SummaryOfTheWholeLoad(benchmark::State& state)
{
    Summarize(state, true);
}

void BM_SummaryLayerByLayer(benchmark::State& state)
{
    Summarize(state, false);
}

// ---------------------------------------------------------------------------
// Writing

void Append(std::string& text, std::int64_t value)
{
    // The longest 64-bit value, the minimum with its sign, takes 20 characters, so to_chars always
    // has room. It writes no terminator, hence the append up to result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

// Rounds to the nearest unit instead of truncating, because a division can land just below the
// whole number. -39.997 gives -39997, and 0.00071 gives 1.
std::int64_t Units(double value)
{
    return std::llround(value / 0.001);
}

/// The layer part as the writer lays it out.
std::string LayerText(IToolPathLayer& layer)
{
    // The ids in this fixed head are the ones the segments refer to: part 1 for all, profile 1 for
    // hatches and profile 2 for polylines.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer "
                       "xmlns=\"http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03\">\n<parts><part id=\"1\" "
                       "uuid=\"2f1d3c4b-5a6e-4d7c-8b9a-0c1d2e3f4a5b\"/></parts>\n<profiles><profile id=\"1\" "
                       "uuid=\"54066b90-8346-402b-8bc9-7d7cfdd54686\"/><profile id=\"2\" "
                       "uuid=\"64066b90-8346-402b-8bc9-7d7cfdd54686\"/></profiles>\n<segments>\n";
    for (IToolPathSequence* pSequence : layer.GetSequences()) {
        const std::uint64_t nPoints = pSequence->GetNumber3DPoints();
        if (pSequence->IsVectorMode()) {
            text += "<segment type=\"hatch\" profileid=\"1\" partid=\"1\">\n";
            // Points are taken in pairs. Writing the bound as n + 1 < nPoints avoids subtracting
            // from an unsigned 0, and a last point without a partner is left out: 5 points give
            // two hatches.
            for (std::uint64_t n = 0; n + 1 < nPoints; n += 2) {
                const auto* a = pSequence->GetPoint(n);
                const auto* b = pSequence->GetPoint(n + 1);
                text += "<hatch x1=\"";
                Append(text, Units(a->x));
                text += "\" y1=\"";
                Append(text, Units(a->y));
                text += "\" x2=\"";
                Append(text, Units(b->x));
                text += "\" y2=\"";
                Append(text, Units(b->y));
                text += "\"/>\n";
            }
        } else {
            text += "<segment type=\"polyline\" profileid=\"2\" partid=\"1\">\n";
            for (std::uint64_t n = 0; n < nPoints; ++n) {
                const auto* a = pSequence->GetPoint(n);
                text += "<point x=\"";
                Append(text, Units(a->x));
                text += "\" y=\"";
                Append(text, Units(a->y));
                text += "\"/>\n";
            }
        }
        text += "</segment>\n";
    }
    // A layer without sequences still gives a complete document with an empty segments element.
    return text + "</segments>\n</layer>\n";
}

void BM_WriteBaseline(benchmark::State& state)
{
    Fixtures& fixtures = TheFixtures();
    IToolPath& path = *fixtures.job->GetPath();
    for (auto _ : state) {
        std::remove(fixtures.baselineTarget.c_str());
        ManualTimer timer(state);
        int error = 0;
        zip_t* archive = zip_open(fixtures.baselineTarget.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::vector<std::string> texts;
        // libzip neither copies nor frees these buffers (the last argument of zip_source_buffer is
        // 0) and reads them only in zip_close. Every text must therefore stay alive and in place
        // until then; the reserve keeps the vector from moving the strings as it grows.
        texts.reserve(path.GetLayers().size());
        for (IToolPathLayer* pLayer : path.GetLayers()) {
            texts.push_back(LayerText(*pLayer));
            zip_source_t* source = zip_source_buffer(archive, texts.back().data(), texts.back().size(), 0);
            // The text is already in the vector here, so numbering starts at layer1.xml.
            const std::string name = "Toolpath/Layers/layer" + std::to_string(texts.size()) + ".xml";
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
        // Compression and writing happen in this call; the loop above only formats the text and
        // queues the entries.
        zip_close(archive);
        // The write is durable: on disk before it counts as written.
        const int fd = open(fixtures.baselineTarget.c_str(), O_RDONLY);
        fsync(fd);
        close(fd);
    }
    std::remove(fixtures.baselineTarget.c_str());
}

void BM_Write(benchmark::State& state)
{
    Fixtures& fixtures = TheFixtures();
    for (auto _ : state) {
        // Removed before the timer starts, so neither deleting nor replacing an earlier copy is
        // part of the measurement.
        std::remove(fixtures.target.c_str());
        ManualTimer timer(state);
        WriteToolpath3MFX(*fixtures.job, fixtures.target);
    }
    std::remove(fixtures.target.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Written before any run, so no measured iteration includes it.
    TheFixtures();
    using benchmark::RegisterBenchmark;
    using BenchSupport::FastestOf;
    // The names registered here must match the names in the ratio list below, which pairs the
    // results by them.
    FastestOf(RegisterBenchmark("BM_ReadBaseline", BM_ReadBaseline), kRuns);
    FastestOf(RegisterBenchmark("BM_Read", BM_Read), kRuns);
    FastestOf(RegisterBenchmark("BM_SummaryOfTheWholeLoad", BM_SummaryOfTheWholeLoad), kRuns);
    FastestOf(RegisterBenchmark("BM_SummaryLayerByLayer", BM_SummaryLayerByLayer), kRuns);
    FastestOf(RegisterBenchmark("BM_WriteBaseline", BM_WriteBaseline), kRuns);
    FastestOf(RegisterBenchmark("BM_Write", BM_Write), kRuns);
    // Each entry names the measured benchmark, its baseline and the largest allowed ratio: with a
    // baseline read of 100 ms, BM_Read may take 130 ms.
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_Read", "BM_ReadBaseline", 1.3, false, "", "toolpath-extension read, every layer"},
         {"BM_SummaryLayerByLayer", "BM_SummaryOfTheWholeLoad", 1.5, false, "",
          "toolpath-extension summary of 3,000 layers read layer by layer"},
         {"BM_Write", "BM_WriteBaseline", 1.3, false, "", "toolpath-extension write"}});
}

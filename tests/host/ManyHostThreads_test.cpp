// A host calls the library from several threads at once, each on files of
// its own: every read must give what the same read gives on one thread.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "InspectToolpath.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "quorv/TemporaryDirectory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
namespace M = TVX::Mfg::AM::Shared::_3MF;

std::string Example(const char* name)
{
    return std::string(TESSSHARED_EXAMPLES_DIR) + "/" + name;
}

// Prints the exact binary value in hexadecimal notation, so two results that differ only in the
// last bit give different texts. Decimal output with few digits would hide that.
std::string Hex(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

/// The inspector's JSON of a toolpath file read whole.
std::string ReadToolpath(S::IToolpathFile* pCreated, const std::string& path)
{
    // Takes ownership before the read, so the file object is released even when ReadFile throws.
    const std::unique_ptr<S::IToolpathFile> file(pCreated);
    file->ReadFile(path, true);
    std::ostringstream out;
    Inspect::PrintToolpath(out, "toolpath", *file, Inspect::ToolpathPrintOptions());
    return out.str();
}

// Collects the messages of a repair as one text, so that they are compared along with the
// geometry.
class NoLog : public S::ILogger {
public:
    int Log(const char* message, std::int32_t) override
    {
        m_text += message;
        return 0;
    }
    std::string m_text;
};

// Writes one line for each polyline with its points in stored order, so a changed order, direction
// or coordinate shows up in the comparison.
void Describe(std::ostringstream& out, const S::PolylineVector& polylines)
{
    for (S::IPolyline* pPolyline : polylines) {
        out << (pPolyline->IsClosed() ? "closed" : "open") << (pPolyline->IsClockwise() ? " cw" : " ccw");
        for (const auto& point : pPolyline->GetPoints()) out << ' ' << Hex(point.x) << ',' << Hex(point.y) << ',' << Hex(point.z);
        out << '\n';
    }
}

/// The CLI file's contours and hatches, then every layer's repair.
std::string ReadAndRepairCli(const std::string& path)
{
    const std::unique_ptr<S::ISliceReader> reader = S::CreateCliReader(path);
    // The cast to a reference throws std::bad_cast if the reader is of another type, which ends
    // the read instead of going on with a null pointer.
    const auto& cli = dynamic_cast<const S::CliSliceReader&>(*reader);
    S::HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    S::HeightPolylineMap hatches = cli.GetMapForHatches();
    std::ostringstream out;
    for (auto& entry : hatches) {
        out << "hatches " << Hex(entry.first) << '\n';
        Describe(out, entry.second);
        // The maps hold raw pointers that nothing else here releases, so each list is freed once
        // it has been described.
        S::FreePolylines(entry.second);
    }
    for (auto& entry : contours) {
        // Starts empty for each layer. Both lists are freed below, so a polyline must end up in
        // just one of them, or it would be deleted twice.
        S::PolylineVector rejected;
        NoLog log;
        const bool bResult = S::PolylineFixing(entry.second, rejected, &log);
        // The result and the log go into the text as well, so a repair that ends with the same
        // contours but reports something else still counts as a difference.
        out << "layer " << Hex(entry.first) << ' ' << bResult << ' ' << log.m_text << '\n';
        Describe(out, entry.second);
        out << "rejected\n";
        Describe(out, rejected);
        S::FreePolylines(entry.second);
        S::FreePolylines(rejected);
    }
    return out.str();
}

/// The package's items and meshes, with every mesh exported as STL into a
/// folder of this read's own and the STL's bytes.
std::string ReadBuildPackage(const std::string& path)
{
    const std::unique_ptr<M::IModel> model(M::Read3MF(path));
    // Created anew in each call, so threads that export the same mesh at the same time do not meet
    // at one path.
    const TVX::System::CFI::TemporaryDirectory folder("tessshared-threads-stl");
    std::ostringstream out;
    out << "unit " << static_cast<int>(model->GetUnits()) << '\n';
    for (const auto& item : model->GetBuildItems()) {
        out << "item " << item->GetResourceId() << ' ' << item->GetObjectName().str() << '\n';
        for (const auto& mesh : item->GetMeshObjects()) {
            out << "mesh " << mesh->GetId() << ' ' << mesh->GetName().str() << ' ' << mesh->GetResourceFileName().str()
                << ' ' << mesh->GetTriangleIndices().size() << '\n';
            for (double value : mesh->GetTransformedVertices()) out << Hex(value) << ' ';
            // Only the number of bytes enters the text. A file that cannot be opened reads as
            // empty and shows up as "stl 0".
            std::ifstream stl(mesh->ExportStl(folder.GetPath()).str(), std::ios::binary);
            out << "\nstl " << std::string(std::istreambuf_iterator<char>(stl), {}).size() << '\n';
        }
    }
    return out.str();
}

// The results of one pass as plain text, one string for each input file, so that two passes can be
// compared without keeping any library object alive.
struct Reads {
    std::string wza, tp3mf, cli, build, kit;
    bool operator==(const Reads& other) const
    {
        return wza == other.wza && tp3mf == other.tp3mf && cli == other.cli && build == other.build && kit == other.kit;
    }
};

// Reads the five examples one after the other and builds all objects anew. Calls on different
// threads therefore share the input files and whatever the library itself shares, but no object
// made here.
Reads ReadEverything()
{
    Reads reads;
    reads.wza = ReadToolpath(S::CreateTrumpfWzaFile(), Example("bracket.wza"));
    reads.tp3mf = ReadToolpath(S::CreateMaterialisePath3MF(), Example("toolpath.3mf"));
    reads.cli = ReadAndRepairCli(Example("bracket.cli"));
    reads.build = ReadBuildPackage(Example("build-tray.3mf"));
    reads.kit = ReadToolpath(S::CreateMwPathFile(), Example("cube-on-pillar.bin"));
    return reads;
}

} // namespace

TEST(ManyHostThreads, SixteenThreadsReadEveryFormatAsOneThreadDoes)
{
    // The reference is made before any thread starts. The checks after it make sure that it holds
    // real content, since empty results would match each other and prove nothing.
    const Reads expected = ReadEverything();
    ASSERT_FALSE(expected.wza.empty());
    ASSERT_NE(expected.build.find("stl "), std::string::npos);
    for (const std::string* pText : {&expected.wza, &expected.tp3mf, &expected.kit}) {
        // Two opening brackets mean that at least one point list has a point in it; an empty list
        // would print without the second.
        EXPECT_NE(pText->find("\"points\":[["), std::string::npos) << *pText;
    }
    EXPECT_NE(expected.cli.find("closed"), std::string::npos);

    constexpr int kThreads = 16;
    constexpr int kRounds = 20;
    // Each thread writes only to its own element, and the vectors are not resized while threads
    // run, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            try {
                // Adds 1 for each pass that differs, so a thread counts from 0 to 20 and all
                // sixteen make 320 passes. An exception skips the thread's remaining rounds.
                for (int round = 0; round < kRounds; ++round) mismatches[t] += !(ReadEverything() == expected);
            } catch (const std::exception& error) {
                // An exception that left the thread function would end the whole program through
                // std::terminate, so its text is kept for the check after the join.
                failures[t] = error.what();
            } catch (...) {
                failures[t] = "an exception that is no std::exception";
            }
        });
    }
    // The results may be read only after the join, which also makes the writes of the threads
    // visible here.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

// Every writer run with one failing call, for every call it makes: with the
// failing-writes shim preloaded, the k-th call that makes, fills, flushes,
// closes or renames a file in the output folder fails with ENOSPC or EIO.
// Each failure must raise the platform error with a message, leave a file
// already at the target byte-identical and no other file behind. Only the
// calls a writer needs no answer from may fail without failing the write
// (the early mode of the new file, which is set again before it is closed,
// and the second name kept of the old file while it is replaced); the write
// must then leave exactly what a write without failures leaves (for a
// writer that gives each file new UUIDs, the same but for them). Each
// attempt runs in a child process of its own:
//
//   failing_writes_driver SHIM                      runs every writer, every k
//   failing_writes_driver --write WRITER IN OUT REPORT   one attempt (child)
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "KitSupport.h"
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_MeshObject3MF.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Package3MF.h"
#include "TestSupport.h"
#include "WzaFixtures.h"
#include "quorv/Error.h"
#include "quorv/ZipFile.h"

namespace {

namespace fs = std::filesystem;
namespace Shared = TVX::Mfg::AM::Shared;

constexpr const char* kStlUuid = "6a7b8c9d-0000-4000-8000-0000000000a1";
/// More calls than any writer makes: a loop that reaches it never ends.
constexpr long kMostCalls = 500;

/// A writer: what it reads is made in the input folder; it writes target
/// in the output folder.
struct Writer {
    const char* name;
    const char* target;
    std::function<void(const std::string& inputs)> prepare;
    std::function<void(const std::string& inputs, const std::string& folder)> write;
    /// What two writes of the same input must share, from the written
    /// file's path; its bytes when empty.
    std::function<std::string(const std::string& path)> contents = nullptr;
};

/// The written file's contents as the writer's checks compare them.
std::string ContentsOf(const Writer& writer, const std::string& path)
{
    return writer.contents ? writer.contents(path) : TestSupport::ReadFile(path);
}

/// Each entry's name and text, with the values of uuid and UUID attributes
/// blanked: a toolpath-extension package has new UUIDs on every write.
std::string EntriesWithoutUuids(const std::string& path)
{
    static const std::regex uuid(R"re(\b(uuid|UUID)="[^"]*")re");
    std::string entries;
    try {
        const TVX::System::CFI::ZipFile zip(path);
        for (const auto& entry : zip.GetEntries()) {
            std::string text;
            const int result = zip.ReadEntry(entry.name, [&text](const char* pBytes, std::size_t nBytes) {
                text.append(pBytes, nBytes);
                return true;
            });
            if (result != 0) return "unreadable entry " + entry.name.str();
            entries += entry.name.str() + "\n" + std::regex_replace(text, uuid, "$1=\"\"") + "\n";
        }
    } catch (const TVX::Error::Exception& e) {
        return "unreadable package: " + e.GetMessage();
    }
    return entries;
}

/// A job of forty layers, the smallest job repeated.
void WriteJob(const std::string& path)
{
    WzaFixtures::Job job = WzaFixtures::SmallestJob();
    job.layers.insert(job.layers.end(), 40, job.layers.front());
    TestSupport::WriteFile(path, job.Build());
}

std::string TrayPackage()
{
    return Package3MF::Model(Package3MF::MeshObject(1, R"(name="part")"), R"(<item objectid="1"/>)");
}

/// Every writer of the library. A new writer is one more line here.
std::vector<Writer> Writers()
{
    return {
        {"wza write", "job.wza", [](const std::string& in) { WriteJob(in + "/in.wza"); },
         [](const std::string& in, const std::string& out) {
             std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateTrumpfWzaFile());
             file->ReadFile(in + "/in.wza", true);
             file->WriteFile(out + "/job.wza");
         }},
        {"kit save", "OutputFile.bin",
         [](const std::string& in) { Package3MF::Write(in + "/tray.3mf", TrayPackage()); },
         [](const std::string& in, const std::string& out) {
             const auto processor = KitSupport::NewProcessor(in + "/Processor.bin");
             Shared::ProcessBuildTray3MF(processor.get(), in + "/tray.3mf", out + "/OutputFile.bin");
         }},
        {"stl export", "6a7b8c9d-0000-4000-8000-0000000000a1.stl",
         [](const std::string& in) {
             // A CLI reference gives the mesh the package's UUID, so every
             // export writes the same name.
             Package3MF::Write(in + "/part.3mf",
                               Package3MF::Model(Package3MF::MeshObject(1, std::string("name=\"a\" p:UUID=\"") +
                                                                               kStlUuid + "\"",
                                                                        "<kqam:cli path=\"a.cli\"/>"),
                                                 R"(<item objectid="1"/>)"));
         },
         [](const std::string& in, const std::string& out) {
             std::unique_ptr<Shared::_3MF::IModel> model(Shared::_3MF::Read3MF(in + "/part.3mf"));
             model->GetMeshObjects().at(0)->ExportStl(out);
         }},
        {"cli write", "job.cli", [](const std::string&) {},
         [](const std::string&, const std::string& out) {
             // Forty layers of one closed square, in two runs of the writer's buffer at least.
             Shared::HeightPolylineMap contours;
             for (int layer = 1; layer <= 40; ++layer) {
                 const double z = 0.03 * layer;
                 Shared::Point3Vector points;
                 for (int k = 0; k <= 4000; ++k) points.push_back({0.001 * k, 0.002 * (k % 7), z});
                 points.push_back(points.front());
                 contours[z].push_back(Shared::CreatePolyline(points, true));
             }
             const Shared::HeightPolylineMap hatches;
             try {
                 Shared::WriteCliFile(out + "/job.cli", contours, hatches, 0.001, Shared::CliEncoding::Ascii);
             } catch (...) {
                 for (auto& entry : contours) Shared::FreePolylines(entry.second);
                 throw;
             }
             for (auto& entry : contours) Shared::FreePolylines(entry.second);
         }},
        {"zip extraction", "Toolpath.model",
         [](const std::string& in) {
             TestSupport::WriteZip(in + "/job.3mf", {{"3D/Toolpath.model", std::string(200000, 'p')}});
         },
         [](const std::string& in, const std::string& out) {
             Shared::FileHandler::ExtractFileToDir(in + "/job.3mf", "Toolpath.model", out);
         }},
        {"toolpath-extension write", "job.build.3mf", [](const std::string& in) { WriteJob(in + "/in.wza"); },
         [](const std::string& in, const std::string& out) {
             std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateTrumpfWzaFile());
             file->ReadFile(in + "/in.wza", true);
             Shared::WriteToolpath3MFX(*file, out + "/job.build.3mf");
         },
         EntriesWithoutUuids},
    };
}

long ShimCount(const char* name)
{
    using Count = long (*)();
    const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, name));
    return count ? count() : -1;
}

std::string ShimFailedCall()
{
    using Call = const char* (*)();
    const auto call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "FailingWritesCall"));
    return call ? call() : "";
}

/// Calls whose failure a write may survive.
bool IsSurvivable(const std::string& call) { return call == "fchmod" || call == "link"; }

/// The child: one attempt, its outcome in the report file.
int WriteOnce(const std::string& name, const std::string& in, const std::string& out, const std::string& report)
{
    std::string outcome;
    std::string message;
    try {
        for (const Writer& writer : Writers()) {
            if (writer.name == name) writer.write(in, out);
        }
        outcome = "ok";
    } catch (const TVX::Error::Exception& e) {
        outcome = "error " + std::to_string(e.GetCode());
        message = e.GetMessage();
    } catch (const std::exception& e) {
        outcome = "other";
        message = e.what();
    }
    std::ofstream(report) << outcome << "\n"
                          << ShimCount("FailingWritesInjected") << " " << ShimCount("FailingWritesCalls") << " "
                          << ShimFailedCall() << "\n"
                          << message << "\n";
    return 0;
}

struct Attempt {
    std::string outcome;
    std::string message;
    long injected = -1;
    long calls = -1;
    std::string failedCall;
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

Attempt RunChild(const std::string& self, const std::string& shim, const Writer& writer, const std::string& in,
                 const std::string& out, long failAt, const char* error, const std::string& report)
{
    fs::remove(report);
    const std::string command = "FAILING_WRITES_DIR=" + Quoted(out) + " FAILING_WRITES_AT=" + std::to_string(failAt) +
                                " FAILING_WRITES_ERRNO=" + error + " LD_PRELOAD=" + Quoted(shim) + " exec " +
                                Quoted(self) + " --write " + Quoted(writer.name) + " " + Quoted(in) + " " +
                                Quoted(out) + " " + Quoted(report);
    Attempt attempt;
    if (std::system(command.c_str()) != 0) {
        attempt.outcome = "crashed";
        return attempt;
    }
    std::ifstream lines(report);
    std::getline(lines, attempt.outcome);
    lines >> attempt.injected >> attempt.calls;
    std::getline(lines, attempt.failedCall);
    attempt.failedCall.erase(0, attempt.failedCall.find_first_not_of(' '));
    std::getline(lines, attempt.message);
    return attempt;
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names = TestSupport::ListDirectory(folder);
    std::sort(names.begin(), names.end());
    return names;
}

/// A fresh output folder, holding old at the target unless old is empty.
void ResetFolder(const std::string& out, const Writer& writer, const std::string& old)
{
    fs::remove_all(out);
    fs::create_directory(out);
    if (!old.empty()) TestSupport::WriteFile(out + "/" + writer.target, old);
}

/// Runs the writer for every k; the number of faults found.
int CheckWriter(const std::string& self, const std::string& shim, const Writer& writer, const std::string& scratch)
{
    const std::string in = scratch + "/in";
    const std::string out = scratch + "/out";
    const std::string report = scratch + "/report.txt";
    fs::create_directory(in);
    writer.prepare(in);
    int nFaults = 0;
    auto fault = [&](const std::string& what) {
        std::cerr << writer.name << ": " << what << "\n";
        ++nFaults;
    };

    ResetFolder(out, writer, "");
    const Attempt reference = RunChild(self, shim, writer, in, out, 0, "ENOSPC", report);
    if (reference.outcome != "ok" || reference.calls <= 0) {
        fault("the write without failures gives " + reference.outcome + " " + reference.message);
        return nFaults;
    }
    const std::string written = ContentsOf(writer, out + "/" + writer.target);
    const std::vector<std::string> onlyTarget{writer.target};

    for (const std::string& old : {std::string("the old file, which stays whole"), std::string()}) {
        for (const char* error : {"ENOSPC", "EIO"}) {
            long nFailed = 0;
            long nCalls = 0;
            std::string firstMessage;
            for (long k = 1; k <= kMostCalls; ++k) {
                ResetFolder(out, writer, old);
                const Attempt attempt = RunChild(self, shim, writer, in, out, k, error, report);
                const std::string where = std::string(error) + " at call " + std::to_string(k) + " (" +
                                          attempt.failedCall + (old.empty() ? ", no old file" : ", old file") + "): ";
                if (attempt.injected == 0) {
                    nCalls = attempt.calls;
                    if (attempt.outcome != "ok") fault(where + "fails without a failure: " + attempt.message);
                    break;
                }
                const std::vector<std::string> listing = Listing(out);
                if (attempt.outcome == "ok") {
                    if (!IsSurvivable(attempt.failedCall)) fault(where + "reported success");
                    if (listing != onlyTarget || ContentsOf(writer, out + "/" + writer.target) != written) {
                        fault(where + "reported success with a wrong or extra file");
                    }
                    continue;
                }
                if (nFailed++ == 0) firstMessage = attempt.outcome + " " + attempt.message;
                if (attempt.outcome.rfind("error ", 0) != 0 || attempt.outcome == "error 0") {
                    fault(where + "gives " + attempt.outcome + " " + attempt.message + " instead of a platform error");
                }
                if (attempt.message.empty()) fault(where + "raises without a message");
                if (old.empty() ? !listing.empty() : listing != onlyTarget) {
                    fault(where + "leaves " + std::to_string(listing.size()) + " files in the folder");
                }
                if (!old.empty() && TestSupport::FileExists(out + "/" + writer.target) &&
                    TestSupport::ReadFile(out + "/" + writer.target) != old) {
                    fault(where + "changes the old file");
                }
                if (k == kMostCalls) fault("still failing after " + std::to_string(kMostCalls) + " calls");
            }
            std::cout << writer.name << ", " << error << (old.empty() ? ", no old file" : ", old file") << ": "
                      << nFailed << " of " << nCalls << " failing calls raised, first: " << firstMessage << "\n";
            if (nFailed == 0) fault("no failing call made the write fail");
        }
    }
    return nFaults;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--write") return WriteOnce(argv[2], argv[3], argv[4], argv[5]);
    if (argc != 2) {
        std::cerr << "usage: failing_writes_driver SHIM\n";
        return 2;
    }
    const std::string self = fs::canonical(argv[0]).string();
    const std::string shim = fs::canonical(argv[1]).string();
    int nFaults = 0;
    for (const Writer& writer : Writers()) {
        TestSupport::ScratchDirectory scratch;
        nFaults += CheckWriter(self, shim, writer, fs::canonical(scratch.Path()).string());
    }
    if (nFaults != 0) std::cerr << nFaults << " faults\n";
    return nFaults == 0 ? 0 : 1;
}

/*
 * Runs the two WZA modes: one prints a job as JSON, the other reads it whole and writes it out
 * again. Both start from NewWzaFile and read the file before asking it for anything. RunWza leaves
 * the toolpath itself to ReadAndPrintToolpath and adds the job header through the writeTopLevel
 * callback, where WriteJob reaches the WZA interface through WzaPartOf.
 */
#include "InspectModes.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "FileError.h"
#include "InspectToolpath.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

// Pairs a structure's JSON key with the member functions that test for it and fetch its header, so
// WriteJob can handle the structures in one loop.
struct Structure {
    const char* tag;
    bool (IToolpathFileWza::*has)() const;
    StructureHeader (IToolpathFileWza::*get)() const;
};

// The order here is the order of the keys in "structures".
const Structure kStructures[] = {
    {"MS", &IToolpathFileWza::HasMsStructure, &IToolpathFileWza::GetMsStructure},
    {"META", &IToolpathFileWza::HasMetaStructure, &IToolpathFileWza::GetMetaStructure},
    {"PFS", &IToolpathFileWza::HasPfsStructure, &IToolpathFileWza::GetPfsStructure},
    {"MONS", &IToolpathFileWza::HasMonsStructure, &IToolpathFileWza::GetMonsStructure},
};

std::unique_ptr<IToolpathFile> NewWzaFile()
{
    // The unique_ptr takes ownership at once; a null result is turned into an exception, so
    // callers can use the pointer unchecked.
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    if (!file) throw std::runtime_error("no memory for a wza file");
    return file;
}

IToolpathFileWza& WzaPartOf(IToolpathFile& file)
{
    // The cast goes through a pointer so that a mismatch gives null and the message below instead
    // of std::bad_cast. The returned reference is valid as long as file is.
    auto* pWza = dynamic_cast<IToolpathFileWza*>(&file);
    if (!pWza) throw std::runtime_error("not a wza file object");
    return *pWza;
}

void WriteJob(Json& json, IToolpathFile& file)
{
    IToolpathFileWza& wza = WzaPartOf(file);
    json.Key("job").BeginObject()
        .Field("name", file.GetJobName().str())
        .Field("header_value", file.GetHeaderValue())
        .Field("machine_id", static_cast<long long>(wza.GetMachineIdentifier()))
        .Field("machine", wza.GetMachineName().str())
        .Field("flags", static_cast<long long>(wza.GetFlags()))
        .Field("slice_height", static_cast<double>(file.GetSliceHeight()));
    json.Key("parts").BeginArray();
    for (const auto& part : wza.GetParts()) {
        // A part is a two-element array, number then name, such as [3,"bracket"].
        json.BeginArray().Value(static_cast<long long>(part.m_number)).Value(part.m_name.str()).EndArray();
    }
    json.EndArray();
    json.Field("notes", wza.GetNotes().str());
    json.Key("structures").BeginObject();
    for (const auto& structure : kStructures) {
        // The header is fetched after its test succeeds, and an absent structure leaves no key.
        // The parentheses are needed because a call binds tighter than the member pointer
        // operator.
        if (!(wza.*structure.has)()) continue;
        const StructureHeader header = (wza.*structure.get)();
        json.Key(structure.tag).BeginObject()
            .Field("leading_word", static_cast<long long>(header.m_leadingWord))
            .Field("size", static_cast<long long>(header.m_size))
            .EndObject();
    }
    json.EndObject().EndObject();
}

} // namespace

int RunWza(const Arguments& arguments)
{
    const ToolpathArguments parsed = ParseToolpathArguments(arguments, "wza FILE [--no-points] [--criticality]");
    std::unique_ptr<IToolpathFile> file = NewWzaFile();
    ToolpathPrintOptions options;
    // The whole-job load, on as many threads as the machine gives it.
    options.bLoadAll = true;
    // Capturing file by reference works because the callback runs inside ReadAndPrintToolpath,
    // after the file is read and while file is still alive.
    options.writeTopLevel = [&file](Json& json) { WriteJob(json, *file); };
    ReadAndPrintToolpath(std::cout, "wza", *file, parsed, options);
    return 0;
}

int RunWzaCopy(const Arguments& arguments)
{
    if (arguments.size() != 2) throw UsageError("wza-copy IN OUT");
    std::unique_ptr<IToolpathFile> file = NewWzaFile();
    // Loads the points of all layers up front, so they are in memory when the file is written.
    file->ReadFile(arguments[0], true);
    WritingTo(arguments[1], arguments[0], [&] { file->WriteFile(arguments[1]); });
    Json json(std::cout);
    json.BeginObject()
        .Field("copied", arguments[0])
        .Field("to", arguments[1])
        .Field("bytes", static_cast<long long>(file->GetFileSize()))
        .EndObject();
    std::cout << "\n";
    return 0;
}

} // namespace Inspect

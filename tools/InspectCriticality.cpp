/*
 * Opens a criticality reader for a toolpath file and ties it into the printing through three hooks
 * in the options. For each layer the records are loaded, written sequence by sequence and then
 * dropped. Each hook wraps the one it replaces, so options set up earlier keep working.
 */
#include "InspectCriticality.h"

#include "Mfg_AM_Shared_DorviReader.h"

namespace Inspect {

using namespace TVX::Mfg::AM::Shared;

std::unique_ptr<IPathReader> OpenCriticality(IToolpathFile& file)
{
    // Owned before OpenFile runs, so the reader is deleted when opening throws.
    std::unique_ptr<IPathReader> reader(CreateDorviReader());
    reader->OpenFile(&file);
    return reader;
}

void WriteCriticality(Json& json, IToolPathSequence& sequence)
{
    json.Key("criticality");
    IToolPathCriticality* pCriticality = sequence.GetCriticality();
    if (!pCriticality) {
        json.Null();
        return;
    }
    json.BeginArray();
    for (const auto& values : pCriticality->GetValues()) {
        json.BeginArray();
        // Widening shows the float's exact value: 0.1f is written as 0.10000000149011612.
        for (float value : values) json.Value(static_cast<double>(value));
        json.EndArray();
    }
    json.EndArray();
}

void AddCriticality(ToolpathPrintOptions& options, IPathReader& reader)
{
    // Copied out first because the next assignment replaces the member; a hook that called the
    // member itself would recurse without end.
    auto previousLoad = options.loadLayer;
    options.loadLayer = [previousLoad, &reader](IToolPathLayer& layer) {
        if (previousLoad) previousLoad(layer);
        reader.LoadLayer(&layer);
    };
    auto previousUnload = options.unloadLayer;
    options.unloadLayer = [previousUnload](IToolPathLayer& layer) {
        // The records were loaded for printing only; memory stays at a layer.
        for (auto* pSequence : layer.GetSequences()) {
            if (pSequence) pSequence->SetCriticality(nullptr);
        }
        // Runs last, as an earlier hook may release the sequences the loop above walks.
        if (previousUnload) previousUnload(layer);
    };
    auto previousWrite = options.writeSequence;
    options.writeSequence = [previousWrite](Json& json, IToolPathSequence& sequence) {
        if (previousWrite) previousWrite(json, sequence);
        WriteCriticality(json, sequence);
    };
}

} // namespace Inspect

#pragma once
// Prints a toolpath file's toolpath as JSON, shared by the inspector's
// toolpath modes. Each layer's sequences and points are loaded as it is
// printed and its points unloaded again, so memory stays at one layer,
// unless the mode reads every layer's points with the file.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "InspectJson.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace Inspect {

struct ToolpathPrintOptions {
    /// false: the sequences' "points" are left out and no points are loaded.
    bool bPoints = true;
    /// true: the file is read with every layer's points (the whole-job load)
    /// when points are printed.
    bool bLoadAll = false;
    /// Writes further top-level fields (a mode's "job" object) right after
    /// "metric".
    std::function<void(Json&)> writeTopLevel;
    /// Writes further top-level fields after "layers", once every layer has
    /// been read.
    std::function<void(Json&)> writeAfterLayers;
    /// Writes further fields of one sequence ("criticality") after "vectors".
    std::function<void(Json&, TVX::Mfg::AM::Shared::IToolPathSequence&)> writeSequence;
    /// Called once a layer's sequences exist and its points are loaded,
    /// before the layer is written: loads a layer's further data.
    std::function<void(TVX::Mfg::AM::Shared::IToolPathLayer&)> loadLayer;
    /// Called after the layer is written, to release what loadLayer loaded.
    std::function<void(TVX::Mfg::AM::Shared::IToolPathLayer&)> unloadLayer;
};

/// What the toolpath modes take: FILE [--no-points] [--criticality].
struct ToolpathArguments {
    std::string fileName;
    bool bPoints = true;
    bool bCriticality = false;
};

/// Parses the arguments of a toolpath mode; raises a usage error naming usage.
ToolpathArguments ParseToolpathArguments(const std::vector<std::string>& arguments, const std::string& usage);

/// Reads file (with every layer's points only when options ask for it and
/// points are printed) and prints it, with the criticality of its job when
/// asked for.
void ReadAndPrintToolpath(std::ostream& out, const std::string& kind, TVX::Mfg::AM::Shared::IToolpathFile& file,
                          const ToolpathArguments& arguments, ToolpathPrintOptions options);

/// One JSON object: "kind", "metric", the extra top-level fields,
/// "profiles", "metadata" and "layers", followed by a line break.
void PrintToolpath(std::ostream& out, const std::string& kind, TVX::Mfg::AM::Shared::IToolpathFile& file,
                   const ToolpathPrintOptions& options);

} // namespace Inspect

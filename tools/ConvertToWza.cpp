// Every layer is loaded by the reader's whole-job load, with a bar on a
// terminal or without; the library then writes the job (a foreign toolpath under its default
// header, job name IN's name without its extension).
#include "ConvertToWza.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "ConvertInput.h"
#include "ConvertLosses.h"
#include "FileError.h"
#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_WzaFromToolpath.h"

namespace Convert {

using namespace TVX::Mfg::AM::Shared;
using Inspect::InputKind;

namespace {

/// IN's name without its extension, which is ".build.3mf" as a whole for a
/// toolpath-extension package.
TVX::UString JobNameOf(const std::string& in, InputKind kind)
{
    std::string name = FileHandler::GetFileNameWithoutExt(in).str();
    const std::string build = ".build";
    const bool bBuild = name.size() > build.size() &&
                        std::equal(build.begin(), build.end(), name.end() - build.size(), [](char a, char b) {
                            return a == std::tolower(static_cast<unsigned char>(b));
                        });
    if (kind == InputKind::Toolpath3mfx && bBuild) name.resize(name.size() - build.size());
    return name;
}

} // namespace

void ConvertToWza(const Options& options, InputKind kind)
{
    const TVX::UString jobName = JobNameOf(options.in, kind);
    if (kind == InputKind::Wza) {
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        job->ReadFile(options.in, true);
        ProgressBar progress(job->GetPath()->GetNumberLayers(), options.bQuiet);
        LoadLayers(*job, progress);
        Inspect::WritingTo(options.out, options.in, [&] { WriteWzaFromToolpath(*job, jobName, options.out); });
        SayUnusedProfiles(options, *job);
        return;
    }
    Inspect::ToolpathInput input = ReadWholeToolpath(options, kind);
    Inspect::WritingTo(options.out, options.in, [&] {
        WriteNamingThePackage(options, input, [&] { WriteWzaFromToolpath(*input.file, jobName, options.out); });
    });
    SayUnusedProfiles(options, *input.file);
}

} // namespace Convert

// Every layer is loaded by the reader's whole-job load, with a bar on a
// terminal or without; the library then writes the job (a foreign toolpath under its default
// header, job name IN's name without its extension).
#include "ConvertToWza.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>

#include "ConvertInput.h"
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

/// One line on stderr for the profiles no sequence uses, which a job does
/// not hold.
void SayUnusedProfiles(const Options& options, IToolpathFile& file)
{
    IToolPath& path = *file.GetPath();
    std::unordered_set<const IToolPathProfile*> used;
    for (IToolPathLayer* pLayer : path.GetLayers()) {
        if (!pLayer) continue;
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            if (pSequence) used.insert(pSequence->GetProfile());
        }
    }
    std::size_t nUnused = 0;
    for (const IToolPathProfile* pProfile : path.GetProfiles()) nUnused += used.count(pProfile) == 0 ? 1 : 0;
    if (nUnused == 0) return;
    std::cerr << "tessshared-convert: " << options.in << ": not carried, a WZA job holds only the profiles its "
              << "sequences use: unused profiles: " << nUnused << "\n";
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

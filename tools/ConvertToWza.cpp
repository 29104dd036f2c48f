// Every layer is loaded here, one at a time, so that the bar can follow;
// the library then writes the job (a foreign toolpath under its default
// header, job name IN's name without its extension).
#include "ConvertToWza.h"

#include <fstream>
#include <memory>
#include <vector>

#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Utils.h"
#include "Mfg_AM_Shared_WzaFromToolpath.h"
#include "LayerLoading.h"
#include "ProgressBar.h"
#include "ToolpathInput.h"
#include "quorv/Error.h"
#include "quorv/ReplacementFile.h"

namespace Convert {

namespace {

using namespace TVX::Mfg::AM::Shared;
using Inspect::InputKind;

constexpr int kFailed = 4300113;

/// Every layer's sequences and points, one layer at a time so that the bar
/// can follow.
void LoadLayers(IToolpathFile& file, ProgressBar& progress)
{
    LayerList& layers = file.GetPath()->GetLayers();
    for (std::size_t n = 0; n < layers.size(); ++n) {
        if (IToolPathLayer* pLayer = layers[n]) {
            Inspect::LoadSequences(file, *pLayer);
            if (Inspect::HasUnloadedVectors(*pLayer)) file.Load3DPoints(pLayer);
        }
        progress.Show(n + 1);
    }
}

/// Copies the kit's file into directory as OutputFile.bin, whole or not at
/// all.
void KeepKitFile(const std::string& kitFile, const std::string& directory)
{
    Utils::CreateDirectoryA(directory);
    const TVX::UString target = Utils::ComposeFilePathName(directory, "OutputFile.bin");
    TVX::System::CFI::ReplacementFile copy(target, TVX::System::CFI::LinkAtTarget::Follow);
    std::ifstream in(kitFile, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    bool bWritten = copy.IsOpen() && in.is_open();
    while (bWritten && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bWritten = copy.Write(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!bWritten || in.bad() || !copy.Commit()) {
        ERROR_raise(__FILE__, __LINE__, kFailed, "Unable to keep the kit's file as %s", target.str().c_str());
    }
}

} // namespace

void ConvertToWza(const Options& options, InputKind kind)
{
    // Without a bar to follow, the readers load every layer in their own
    // fastest way (the WZA job on several threads).
    const bool bLoadAll = !ProgressBar::CanShow(options.bQuiet);
    const TVX::UString jobName = FileHandler::GetFileNameWithoutExt(options.in);
    if (kind == InputKind::Wza) {
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        job->ReadFile(options.in, bLoadAll);
        ProgressBar progress(job->GetPath()->GetNumberLayers(), options.bQuiet);
        LoadLayers(*job, progress);
        WriteWzaFromToolpath(*job, jobName, options.out);
        return;
    }
    Inspect::ToolpathInput input = Inspect::ReadToolpathInput(options.in, kind, bLoadAll);
    {
        ProgressBar progress(input.file->GetPath()->GetNumberLayers(), options.bQuiet);
        LoadLayers(*input.file, progress);
    }
    if (!options.keepKitDirectory.empty()) KeepKitFile(input.kitFile, options.keepKitDirectory);
    WriteWzaFromToolpath(*input.file, jobName, options.out);
}

} // namespace Convert

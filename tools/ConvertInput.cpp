/*
 * Reads the toolpath that the two toolpath roads convert, either with all layers loaded or with
 * the layers left for the writer to load. Both ways go through ReadToolpath, which reads IN,
 * copies the kit's file if a folder was named and reports what lies under the platform.
 * WriteNamingThePackage then wraps the later write, using the same ToolpathInput to turn the
 * temporary kit file's path in an error into something the user knows.
 */
#include "ConvertInput.h"

#include <fstream>
#include <vector>

#include "ConvertLosses.h"
#include "LayerLoading.h"
#include "Mfg_AM_Shared_Utils.h"
#include "quorv/Error.h"
#include "quorv/ReplacementFile.h"

namespace Convert {

namespace {

using namespace TVX::Mfg::AM::Shared;

constexpr int kFailed = 4300113;

// Used for the copy and for the error text in WriteNamingThePackage, so the message names the path
// really written.
TVX::UString KeptKitFile(const std::string& directory) { return Utils::ComposeFilePathName(directory, "OutputFile.bin"); }

/// Copies the kit's file into directory as OutputFile.bin, whole or not at
/// all.
void KeepKitFile(const std::string& kitFile, const std::string& directory)
{
    Utils::CreateDirectoryA(directory);
    const TVX::UString target = KeptKitFile(directory);
    TVX::System::CFI::ReplacementFile copy(target, TVX::System::CFI::LinkAtTarget::Follow);
    std::ifstream in(kitFile, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    bool bWritten = copy.IsOpen() && in.is_open();
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // gives the bytes to write. A file of 100000 bytes is copied as 65536 and then 34464, after
    // which the loop ends.
    while (bWritten && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bWritten = copy.Write(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // The end of the file sets failbit as well, so only bad() tells a read error. Commit stands
    // last because the short circuit then skips it after any failure.
    if (!bWritten || in.bad() || !copy.Commit()) {
        ERROR_raise(__FILE__, __LINE__, kFailed, "Unable to keep the kit's file as %s", target.str().c_str());
    }
}

} // namespace

void LoadLayers(IToolpathFile& file, ProgressBar& progress)
{
    LayerList& layers = file.GetPath()->GetLayers();
    for (std::size_t n = 0; n < layers.size(); ++n) {
        // An empty slot is skipped but still counted below, so the bar reaches the full number of
        // layers.
        if (IToolPathLayer* pLayer = layers[n]) Inspect::LoadWholeLayer(file, *pLayer);
        progress.Show(n + 1);
    }
}

namespace {

/// One line on stderr when a build package's meshes reach under the
/// platform: the kit builds from the platform up.
void SayUnslicedUnderPlatform(const Options& options, const Inspect::ToolpathInput& input)
{
    // Written as a negated comparison so that a NaN depth stays silent too.
    if (!(input.depthUnderPlatform > 0.0)) return;
    Say(options) << "the build reaches " << input.depthUnderPlatform << " mm under the platform, which the kit does not slice\n";
}

Inspect::ToolpathInput ReadToolpath(const Options& options, Inspect::InputKind kind, bool bLoadAll)
{
    Inspect::ToolpathInput input = Inspect::ReadToolpathInput(options.in, kind, bLoadAll, {options.bIgnoreModifiers, options.bIgnoreLasers});
    // CheckRoad lets a folder through only for a build package, the one kind with a kit's file to
    // copy.
    if (!options.keepKitDirectory.empty()) KeepKitFile(input.kitFile, options.keepKitDirectory);
    SayUnslicedUnderPlatform(options, input);
    return input;
}

} // namespace

Inspect::ToolpathInput ReadWholeToolpath(const Options& options, Inspect::InputKind kind)
{
    // Read as --quiet reads it, whether a bar shows or not: every layer in
    // the reader's own fastest way (WZA jobs and toolpath-extension
    // packages on several threads).
    Inspect::ToolpathInput input = ReadToolpath(options, kind, true);
    {
        // The inner block ends the bar before the loss lines go to standard error.
        ProgressBar progress(input.file->GetPath()->GetNumberLayers(), options.bQuiet);
        LoadLayers(*input.file, progress);
    }
    // Comes after LoadLayers because the losses are known only as far as the reading has gone.
    SayWhatTheReadingLost(options, *input.file);
    return input;
}

Inspect::ToolpathInput OpenToolpath(const Options& options, Inspect::InputKind kind)
{
    return ReadToolpath(options, kind, false);
}

void WriteNamingThePackage(const Options& options, const Inspect::ToolpathInput& input,
                           const std::function<void()>& write)
{
    if (!input.kitFolder) return write();
    try {
        write();
    } catch (const TVX::Error::Exception& e) {
        std::string message = e.GetMessage();
        const std::string::size_type at = message.find(input.kitFile);
        // The error is about something else, so it is passed on unchanged.
        if (at == std::string::npos) throw;
        std::string name = "the toolpath the kit sliced from " + options.in;
        if (!options.keepKitDirectory.empty()) name += " (kept as " + KeptKitFile(options.keepKitDirectory).str() + ")";
        message.replace(at, input.kitFile.size(), name);
        // The message goes in as an argument, not as the format, because a path in it may contain
        // a percent sign. WritingTo, which wraps this call, catches the new error and adds the
        // file's name.
        ERROR_raise(__FILE__, __LINE__, e.GetCode(), "%s", message.c_str());
    }
}

} // namespace Convert

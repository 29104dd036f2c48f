/*
 * Writes to standard error what a conversion leaves out, without stopping it or changing the exit
 * code. The lines start through Say, so they carry the same prefix. Losses of reading and of
 * geometry come from the toolpath-extension interface and are skipped for files that do not
 * implement it, while unused profiles are worked out here from the layers. The callers must have
 * the layers read first, or the counts fall short.
 */
#include "ConvertLosses.h"

#include <cstddef>
#include <iostream>
#include <string>
#include <unordered_set>

#include "Mfg_AM_Shared_Toolpath3MFX.h"

namespace Convert {

using namespace TVX::Mfg::AM::Shared;

namespace {

/// How many of the dropped laser assignments the line shows.
constexpr std::size_t kLasersShown = 3;

const char* const kNotHeld = "not carried, the toolpath cannot hold it: ";

void SayDroppedLasers(const Options& options, const IToolpathFile3MFX& extension)
{
    const auto dropped = extension.GetDroppedLasers();
    if (dropped.empty()) return;
    // Say returns std::cerr itself, so the pieces below continue the line it began.
    std::ostream& out = Say(options) << "laser assignment dropped, the toolpath holds no laser: ";
    for (std::size_t n = 0; n < dropped.size() && n < kLasersShown; ++n) out << (n ? "; " : "") << dropped[n];
    // With five dropped the line shows the first three, then "; ... (5 in all)"; with exactly
    // three there is no tail.
    if (dropped.size() > kLasersShown) out << "; ... (" << dropped.size() << " in all)";
    out << "\n";
}

void SayNotCarried(const Options& options, const IToolpathFile3MFX& extension)
{
    const auto modifiers = extension.GetDroppedModifiers();
    if (!modifiers.empty()) {
        Say(options) << kNotHeld << "modifiers of profiles (<modifier>), their base values read: " << modifiers.size()
                     << (modifiers.size() == 1 ? " modifier\n" : " modifiers\n");
    }
    for (const auto& line : extension.GetNotCarried()) Say(options) << kNotHeld << line << "\n";
}

} // namespace

std::ostream& Say(const Options& options)
{
    return std::cerr << "tessshared-convert: " << options.in << ": ";
}

void SayWhatTheReadingLost(const Options& options, const IToolpathFile& file)
{
    // The cast gives null for the other kinds of file, which have no such losses to tell.
    const auto* pExtension = dynamic_cast<const IToolpathFile3MFX*>(&file);
    if (!pExtension) return;
    SayDroppedLasers(options, *pExtension);
    SayNotCarried(options, *pExtension);
}

void SayDroppedGeometry(const Options& options, const IToolpathFile& file)
{
    const auto* pExtension = dynamic_cast<const IToolpathFile3MFX*>(&file);
    const std::string why = pExtension ? pExtension->GetDroppedGeometry() : std::string();
    if (why.empty()) return;
    Say(options) << "objects and build items not carried (" << why
                 << "); the package holds the box of the toolpath in their place\n";
}

void SayUnusedProfiles(const Options& options, IToolpathFile& file)
{
    IToolPath& path = *file.GetPath();
    // Profiles are compared by address, so two with equal values count as two.
    std::unordered_set<const IToolPathProfile*> used;
    for (IToolPathLayer* pLayer : path.GetLayers()) {
        if (!pLayer) continue;
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            // A sequence without a profile adds a null pointer, which matches no real profile and
            // does not disturb the count.
            if (pSequence) used.insert(pSequence->GetProfile());
        }
    }
    std::size_t nUnused = 0;
    for (const IToolPathProfile* pProfile : path.GetProfiles()) nUnused += used.count(pProfile) == 0 ? 1 : 0;
    if (nUnused == 0) return;
    Say(options) << "not carried, a WZA job holds only the profiles its sequences use: unused profiles: " << nUnused
                 << "\n";
}

} // namespace Convert

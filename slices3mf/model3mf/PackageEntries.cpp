/*
 * Looks up entry names by walking the package's entry list from the front, with an empty string
 * for no match.
 */
#include "slices3mf/model3mf/PackageEntries.h"

namespace TVX::Mfg::AM::Shared::_3MF {

TVX::UString FindEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName)
{
    TVX::UString caseless;
    for (const auto& entry : package.GetEntries()) {
        if (entry.name == entryName) return entry.name;
        // Only the first caseless match is kept, and the walk goes on because an exact one may
        // still follow.
        if (caseless.empty() && entry.name.equal_i(entryName)) caseless = entry.name;
    }
    return caseless;
}

TVX::UString FirstEntryEndingWith(const TVX::System::CFI::ZipFile& package, const TVX::UString& suffix)
{
    for (const auto& entry : package.GetEntries()) {
        if (entry.name.ends_with(suffix)) return entry.name;
    }
    return TVX::UString();
}

} // namespace TVX::Mfg::AM::Shared::_3MF

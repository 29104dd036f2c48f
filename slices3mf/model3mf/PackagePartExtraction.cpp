#include "slices3mf/model3mf/PackagePartExtraction.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"
#include "package/PartIndex.h"

#include <string>

#include "quorv/Cfi.h"
#include "quorv/ZipFile.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// Numbered names tried beside a taken one.
constexpr int kMaxNumberedNames = 1000;

/// suffix with "-n" before its extension: "3dmodel.model" -> "3dmodel-1.model".
TVX::UString NumberedName(const std::string& suffix, int n)
{
    const auto dot = suffix.find_last_of('.');
    const auto slash = suffix.find_last_of("/\\");
    const bool bHasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = bHasExtension ? suffix.substr(0, dot) : suffix;
    const std::string extension = bHasExtension ? suffix.substr(dot) : std::string();
    return TVX::UString(stem + "-" + std::to_string(n) + extension);
}

/// The package's folder with a delimiter at its end; empty when unknown.
TVX::UString ParentDirectory(const TVX::UString& file3mf)
{
    PlatformText directory;
    PlatformText delimited;
    if (CFI_ask_directory(file3mf.utf8_str(), -1, directory.Out()) == CFI_SUCCESS &&
        CFI_append_delimiter(directory.c_str(), delimited.Out()) == CFI_SUCCESS) {
        return delimited.str();
    }
    return TVX::UString();
}

} // namespace

TVX::UString ExtractPackagePart(const TVX::UString& file3mf, const TVX::UString& suffix)
{
    try {
        const TVX::System::CFI::ZipFile package(file3mf);
        const Package::PartIndex index(package);
        const TVX::System::CFI::ZipFile::Entry* pEntry = index.FirstEndingWith(suffix.str());
        if (!pEntry) return TVX::UString();
        const TVX::UString& entryName = pEntry->name;
        const TVX::UString parentDirectory = ParentDirectory(file3mf);
        DBC_ASSERT_C(CFI_ask_directory_writeable(parentDirectory.utf8_str()),
                     "The parent directory of the 3mf file should be writeable");
        // A file of the user's is never replaced: the extracted file takes
        // the first of the names that is free when it takes it.
        const auto nameFor = [&](int n) {
            if (n > kMaxNumberedNames) return TVX::UString();
            return n == 0 ? parentDirectory + suffix : parentDirectory + NumberedName(suffix.str(), n);
        };
        TVX::UString target;
        return package.ExtractEntryAsNew(entryName, nameFor, target) == 0 ? target : TVX::UString();
    } catch (const std::exception& caught) {
        // Every failure is an empty answer.
        MFG_CAPTURE(caught).Acknowledge();
        return TVX::UString();
    }
}

} // namespace TVX::Mfg::AM::Shared::_3MF

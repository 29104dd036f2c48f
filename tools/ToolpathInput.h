#pragma once
// Opens any toolpath the tools read as a toolpath file object: a WZA job, a
// 3MF toolpath, a kit file, or a 3MF build package taken through the
// toolpath kit into a private temporary folder.
#include <memory>
#include <string>

#include "InputKind.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/TemporaryDirectory.h"

namespace Inspect {

struct ToolpathInput {
    /// Holds the kit's file of a build package; removed after the file
    /// object (declared first, destroyed last).
    std::unique_ptr<TVX::System::CFI::TemporaryDirectory> kitFolder;
    std::unique_ptr<TVX::Mfg::AM::Shared::IToolpathFile> file;
    /// The kit file read: IN itself for a kit file, the one the kit saved
    /// for a build package; empty for the other kinds.
    std::string kitFile;
    /// How far the meshes of a build package reach under the platform (mm,
    /// above 0 when they do): the kit slices from the platform up.
    double depthUnderPlatform = 0.0;
};

/// The reader options of a toolpath-extension package.
struct ExtensionOptions {
    /// The profiles read with their base values instead of being refused
    /// for their modifiers.
    bool bIgnoreModifiers = false;
    /// Profiles and segments on another laser than the default read with
    /// their laser assignment dropped instead of being refused.
    bool bIgnoreLasers = false;
};

/// Reads path, of a toolpath kind or a build package, into a new file
/// object; with bLoadAll every layer's points are loaded. A
/// toolpath-extension package is read with extension's options. Raises
/// 4300113 for a kind that holds no toolpath.
ToolpathInput ReadToolpathInput(const std::string& path, InputKind kind, bool bLoadAll,
                                const ExtensionOptions& extension = {});

/// Hands the build package to a kit processor that saves it as binFile (its
/// folder made when missing) and returns how far its meshes reach under
/// the platform (mm, 0 when they do not).
double BuildKitFile(const std::string& package, const std::string& binFile);

} // namespace Inspect

#pragma once
// Handing meshes to the toolpath kit's build processor: the meshes of a host
// build tray, or the mesh objects of a 3MF package. The kit is the sibling
// library libtessmw, reached through the platform's interface registry.
#include "Mfg_AM_Shared_Export.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Model {
class IBuildTray;
} // namespace TVX::Mfg::AM::Model
namespace TVX::Mfg::AM::MW {
class ILibrary;
class IBuildProcessor;
} // namespace TVX::Mfg::AM::MW

namespace TVX::Mfg::AM::Shared {

/// The kit's library interface, looked up in the platform's interface
/// registry on every call (the registry loads libtessmw when it has
/// registered nothing yet). The interface belongs to the kit. Null, with the
/// postcondition reported, when nothing is registered; errors of the lookup
/// are raised again.
TESSSHARED_API MW::ILibrary* GetMWLibrary();

/// Facets every mesh body of the tray's part regions and their supports
/// (each region's own bodies before its supports' bodies, every body under
/// its object's name and with its own support flag) and hands each to a new
/// kit build processor as a triangle soup, with tolerance (mm) as the
/// faceting tolerance; saves the processor's bin file "OutputFile.bin" in
/// the tray's output directory (made when missing) and returns its path.
/// The processor is destroyed before the call returns.
/// Raises 4300104 when the directory cannot be made; 4300113 when the kit is
/// not available, makes no processor or takes no mesh, and "Eror saving MW
/// bin file" when the file cannot be saved, which then keeps what it held.
TESSSHARED_API TVX::UString FillBuildProcessor(const Model::IBuildTray* pBuildTray, double tolerance);

/// Reads the 3MF package path3MF and hands the mesh objects of its build
/// items, in build order, to pBuildProcessor (which stays the caller's):
/// each with its own shared vertices placed by its transform and converted
/// to millimetres from the package's unit, its triangle indices, its name,
/// and as a support when its type is "support" exactly. A mesh without
/// triangles (a beam lattice) is not handed over; each is noted. Then saves
/// the processor as outputPath, also when the package has no build items.
/// A package path that does not end in ".3mf" is reported and read all the
/// same. Errors of the package's read pass unchanged (4300221); raises
/// 4300113 for a null processor (naming the package), "No mesh of %s has
/// triangles to build" (naming the package, nothing saved) when it has
/// meshes and none with triangles, when the processor takes no mesh
/// (naming the mesh and outputPath) and when it cannot be saved as
/// outputPath, which then keeps what it held.
TESSSHARED_API void ProcessBuildTray3MF(MW::IBuildProcessor* pBuildProcessor, const TVX::UString& path3MF,
                                        const TVX::UString& outputPath);

} // namespace TVX::Mfg::AM::Shared

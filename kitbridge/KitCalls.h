#pragma once
// What the bridge's components share in calling the toolpath kit: the
// messages of its failures, making a processor and handing it a mesh.
#include <cstdint>
#include <memory>

#include "tessmw/Kit.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// Messages of the kit's failures (code 4300113); "%s" is the bin file
/// unless said otherwise.
namespace KitMessage {
constexpr const char* kNoLibrary = "Toolpath kit library libtessmw is not available for %s";
constexpr const char* kNoProcessor = "Cannot create MW build processor for %s";
constexpr const char* kNotSaved = "Eror saving MW bin file";
constexpr const char* kNotSavedAs = "Cannot save MW bin file %s";
constexpr const char* kNotLoaded = "Cannot load MW bin file %s";
constexpr const char* kNoPathReader = "Cannot create MW path reader for %s";
constexpr const char* kNotOpen = "MW path reader is not open for %s";
/// The object's name, then the bin file.
constexpr const char* kNoMesh = "MW build processor took no mesh of %s for %s";
} // namespace KitMessage

/// A new processor for binFile; raises 4300113 when pLibrary is null or
/// makes none.
std::unique_ptr<MW::IBuildProcessor> CreateKitProcessor(MW::ILibrary* pLibrary, const TVX::UString& binFile);

/// AddMesh, then OnAdded on what it returns; raises 4300113 naming the mesh
/// and binFile when the processor returns no mesh.
void AddKitMesh(MW::IBuildProcessor& processor, const TVX::vector<std::uint32_t>& indices,
                const TVX::vector<double>& vertices, bool bSupport, const TVX::UString& name,
                const TVX::UString& binFile);

} // namespace TVX::Mfg::AM::Shared

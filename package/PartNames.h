#pragma once
// OPC part names: how relationship targets name parts, and how names are
// compared.
#include <string>
#include <string_view>

namespace TVX::Mfg::AM::Shared::Package {

/// The absolute part name ("/Toolpath/Layers/layer00001.xml") that target
/// names from the part sourcePart ("/" for the package itself): a relative
/// target resolved against the source part's folder, "." and ".." segments
/// and empty ones removed, the fragment dropped and percent-encoding
/// decoded. "%2F", "%5C" and "%00" stay encoded, so that no segment is
/// made or cut by decoding. Part names this library passes around are
/// always in this form.
std::string ResolvePartName(std::string_view sourcePart, std::string_view target);

/// The relationships part of a part ("/3D/_rels/3dmodel.model.rels"), or
/// of the package itself ("/_rels/.rels") for "/" or "".
std::string RelationshipsPartName(std::string_view sourcePart);

/// ASCII letters in lower case: part names, like UUIDs, compare without
/// regard to ASCII case.
std::string FoldCase(std::string text);

} // namespace TVX::Mfg::AM::Shared::Package

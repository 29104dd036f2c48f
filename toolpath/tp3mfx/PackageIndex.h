#pragma once
// The parts of a toolpath package by name and the relationships between
// them, through the package layer, failing as the extension's reader does.
#include <string>
#include <vector>

#include "package/PartIndex.h"
#include "package/PartNames.h"
#include "package/Relationships.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

using Package::Relationship;

/// The entries of a package, found by part name as OPC compares them; a
/// class of its own, so that the reader's header can declare it ahead.
class PackageIndex : public Package::PartIndex {
public:
    using Package::PartIndex::PartIndex;
};

using Package::FoldCase;
using Package::RelationshipsPartName;
using Package::ResolvePartName;

/// The source part's relationships ("/" for the package's own); none when
/// it has no relationships part. Raises 4300113 when that part cannot be
/// read.
std::vector<Relationship> ReadRelationships(const TVX::System::CFI::ZipFile& package, const PackageIndex& index,
                                            const std::string& sourcePart);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

#pragma once
// The relationships of a part, or of the package itself, as OPC reads them.
#include <string>
#include <vector>

#include "package/Namespaces.h"
#include "package/PartIndex.h"
#include "package/XmlReader.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Package {

struct Relationship {
    std::string type;
    /// The target as an absolute part name ("/Toolpath/Layers/layer00001.xml").
    std::string target;
};

/// The part relationships are read from, and how their failures are named.
struct RelationshipsSource {
    /// The source part's absolute name; "/" for the package's own.
    std::string part;
    PartErrors errors;
    /// Whether messages name the relationships part by its entry
    /// ("_rels/.rels") rather than its part name ("/_rels/.rels").
    bool bEntryNames = false;
};

/// The relationships of the source part in document order, each target
/// resolved against the source (ResolvePartName) and each type and target
/// once; none when it has no relationships part. Raises source.errors when that part cannot be read,
/// is refused by the reader's policy, or holds a relationship without Type
/// or Target.
std::vector<Relationship> ReadRelationships(const TVX::System::CFI::ZipFile& package, const PartIndex& index,
                                            const RelationshipsSource& source);

/// The target of the first relationship of that type; empty when none.
std::string FirstTarget(const std::vector<Relationship>& relationships, const std::string& type);

} // namespace TVX::Mfg::AM::Shared::Package

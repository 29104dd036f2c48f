#pragma once
// The parts of a package by name and the relationships between them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

struct Relationship {
    std::string type;
    /// The target as an absolute part name ("/Toolpath/Layers/layer00001.xml").
    std::string target;
};

/// The entries of a package, found by part name without regard to case as
/// part names are compared.
class PackageIndex {
public:
    explicit PackageIndex(const TVX::System::CFI::ZipFile& package);

    /// The entry of an absolute part name; null when the package has none.
    const TVX::System::CFI::ZipFile::Entry* Find(const std::string& partName) const;
    /// The most bytes the entry may yield: what it occupies in the archive
    /// times the highest expansion a genuine part reaches, so a small
    /// package cannot make the reader hold or parse more than it carries.
    static std::uint64_t ReadLimit(const TVX::System::CFI::ZipFile::Entry& entry);

private:
    std::vector<TVX::System::CFI::ZipFile::Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byName;
};

/// The absolute part name that target, relative to the source part (or
/// absolute), names: "." and ".." resolved, without a fragment.
std::string ResolvePartName(const std::string& sourcePart, const std::string& target);

/// The relationships part of a part ("/_rels/.rels" for the package, "" as
/// source).
std::string RelationshipsPartName(const std::string& sourcePart);

/// The source part's relationships; none when it has no relationships part.
/// Raises 4300113 when that part cannot be read.
std::vector<Relationship> ReadRelationships(const TVX::System::CFI::ZipFile& package, const PackageIndex& index,
                                            const std::string& sourcePart);

/// Part names compare without regard to ASCII case.
std::string FoldCase(std::string name);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

#include "toolpath/tp3mfx/PackageIndex.h"

#include <algorithm>
#include <cctype>

#include "toolpath/tp3mfx/PackageNames.h"
#include "toolpath/tp3mfx/XmlPart.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

using TVX::System::CFI::ZipFile;

/// Deflate reaches about 1000:1 on repeated text; genuine toolpath XML
/// stays far below this.
constexpr std::uint64_t kMaximumExpansion = 256;
/// Small parts may expand further without any harm.
constexpr std::uint64_t kSmallPartBytes = 1 << 20;

class RelationshipsHandler : public PartHandler {
public:
    RelationshipsHandler(const std::string& sourcePart, std::vector<Relationship>& relationships)
        : m_sourcePart(sourcePart), m_relationships(relationships)
    {
    }
    void StartElement(int depth, const QualifiedName& name, const char** attributes) override
    {
        if (depth != 2 || name.space != kRelationshipsNamespace || name.local != "Relationship") return;
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        if (!type || !target) throw Refusal("a relationship lacks its Type or Target");
        m_relationships.push_back({type, ResolvePartName(m_sourcePart, target)});
    }
    void EndElement(int, const QualifiedName&) override {}

private:
    const std::string& m_sourcePart;
    std::vector<Relationship>& m_relationships;
};

} // namespace

std::string FoldCase(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

PackageIndex::PackageIndex(const ZipFile& package) : m_entries(package.GetEntries())
{
    m_byName.reserve(m_entries.size());
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        m_byName.emplace(FoldCase("/" + m_entries[n].name.str()), n);
    }
}

const ZipFile::Entry* PackageIndex::Find(const std::string& partName) const
{
    const auto found = m_byName.find(FoldCase(partName));
    return found == m_byName.end() ? nullptr : &m_entries[found->second];
}

std::uint64_t PackageIndex::ReadLimit(const ZipFile::Entry& entry)
{
    return std::max(kSmallPartBytes, entry.compressedSize * kMaximumExpansion);
}

std::string ResolvePartName(const std::string& sourcePart, const std::string& target)
{
    std::string path = target.substr(0, target.find('#'));
    if (path.empty() || path[0] != '/') path = sourcePart.substr(0, sourcePart.rfind('/') + 1) + path;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const auto& segment : segments) resolved += "/" + segment;
    return resolved.empty() ? "/" : resolved;
}

std::string RelationshipsPartName(const std::string& sourcePart)
{
    const std::size_t slash = sourcePart.rfind('/');
    if (slash == std::string::npos) return "/_rels/.rels";
    return sourcePart.substr(0, slash + 1) + "_rels/" + sourcePart.substr(slash + 1) + ".rels";
}

std::vector<Relationship> ReadRelationships(const ZipFile& package, const PackageIndex& index,
                                            const std::string& sourcePart)
{
    std::vector<Relationship> relationships;
    const std::string partName = RelationshipsPartName(sourcePart);
    const ZipFile::Entry* pEntry = index.Find(partName);
    if (!pEntry) return relationships;
    RelationshipsHandler handler(sourcePart.empty() ? std::string("/") : sourcePart, relationships);
    ReadPart(package, *pEntry, partName, handler, PackageIndex::ReadLimit(*pEntry));
    return relationships;
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

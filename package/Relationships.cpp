/*
 * Reads the relationships part that belongs to a source part and gives its entries with resolved
 * targets. ReadRelationships finds the part in the index and runs the XML reader over it with
 * RelationshipsHandler, which passes each relationship to DistinctRelationships; that class
 * appends to the caller's vector and drops repeats.
 */
#include "package/Relationships.h"

#include <functional>
#include <unordered_set>

#include "package/PartNames.h"

namespace TVX::Mfg::AM::Shared::Package {

namespace {

using TVX::System::CFI::ZipFile;

/// The relationships taken so far, each type and target once: a part
/// repeating one relationship under other ids costs no memory for it.
class DistinctRelationships {
public:
    // Hash and Same point to the vector itself, not to its elements, so they stay valid when it
    // grows. The vector must outlive this object, and nothing else may change it meanwhile.
    explicit DistinctRelationships(std::vector<Relationship>& relationships)
        : m_relationships(relationships), m_positions(0, Hash{&relationships}, Same{&relationships})
    {
    }
    void Add(Relationship relationship)
    {
        // Appended before the insert because the set knows relationships only by position: hashing
        // and comparing need the candidate in the vector. A repeat is taken off again.
        m_relationships.push_back(std::move(relationship));
        if (!m_positions.insert(m_relationships.size() - 1).second) m_relationships.pop_back();
    }

private:
    struct Hash {
        const std::vector<Relationship>* pRelationships;
        std::size_t operator()(std::size_t n) const
        {
            const Relationship& relationship = (*pRelationships)[n];
            // The factor keeps type and target from being interchangeable in the hash.
            return std::hash<std::string>()(relationship.type) * 31 + std::hash<std::string>()(relationship.target);
        }
    };
    struct Same {
        const std::vector<Relationship>* pRelationships;
        bool operator()(std::size_t a, std::size_t b) const
        {
            const Relationship& first = (*pRelationships)[a];
            const Relationship& second = (*pRelationships)[b];
            return first.type == second.type && first.target == second.target;
        }
    };

    std::vector<Relationship>& m_relationships;
    std::unordered_set<std::size_t, Hash, Same> m_positions;
};

class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string sourcePart, std::vector<Relationship>& relationships)
        : m_sourcePart(std::move(sourcePart)), m_relationships(relationships)
    {
    }
    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        // Depth 1 is the root, so only its direct children count.
        if (depth != 2 || !name.Is(kRelationshipsNamespace, "Relationship")) return;
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        // Thrown inside a parser callback: the reader keeps it, stops, and raises it under the
        // caller's error settings.
        if (!type || !target) throw Refusal("a relationship lacks its Type or Target");
        // Resolved before the comparison, so "a.xml" and "./a.xml" count as one target.
        m_relationships.Add({type, ResolvePartName(m_sourcePart, target)});
    }
    void EndElement(int, const XmlName&) override {}

private:
    /// Owned: the source the caller names may be a temporary.
    const std::string m_sourcePart;
    DistinctRelationships m_relationships;
};

} // namespace

std::vector<Relationship> ReadRelationships(const ZipFile& package, const PartIndex& index,
                                            const RelationshipsSource& source)
{
    std::vector<Relationship> relationships;
    const std::string partName = RelationshipsPartName(source.part);
    const ZipFile::Entry* pEntry = index.Find(partName);
    if (!pEntry) return relationships;
    RelationshipsHandler handler(source.part.empty() ? "/" : source.part, relationships);
    XmlOptions options;
    // Names come with their namespace, whatever prefix the document uses.
    options.names = XmlNames::Expanded;
    ReadXmlPart(package, *pEntry, source.bEntryNames ? pEntry->name.str() : partName, handler, options, source.errors);
    return relationships;
}

std::string FirstTarget(const std::vector<Relationship>& relationships, const std::string& type)
{
    for (const auto& relationship : relationships) {
        // A resolved target is at least "/", so an empty result can only mean that none was found.
        if (relationship.type == type) return relationship.target;
    }
    return std::string();
}

} // namespace TVX::Mfg::AM::Shared::Package

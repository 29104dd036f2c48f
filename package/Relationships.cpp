#include "package/Relationships.h"

#include "package/PartNames.h"

namespace TVX::Mfg::AM::Shared::Package {

namespace {

using TVX::System::CFI::ZipFile;

class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string sourcePart, std::vector<Relationship>& relationships)
        : m_sourcePart(std::move(sourcePart)), m_relationships(relationships)
    {
    }
    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        if (depth != 2 || !name.Is(kRelationshipsNamespace, "Relationship")) return;
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        if (!type || !target) throw Refusal("a relationship lacks its Type or Target");
        m_relationships.push_back({type, ResolvePartName(m_sourcePart, target)});
    }
    void EndElement(int, const XmlName&) override {}

private:
    /// Owned: the source the caller names may be a temporary.
    const std::string m_sourcePart;
    std::vector<Relationship>& m_relationships;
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
    options.names = XmlNames::Expanded;
    ReadXmlPart(package, *pEntry, source.bEntryNames ? pEntry->name.str() : partName, handler, options, source.errors);
    return relationships;
}

std::string FirstTarget(const std::vector<Relationship>& relationships, const std::string& type)
{
    for (const auto& relationship : relationships) {
        if (relationship.type == type) return relationship.target;
    }
    return std::string();
}

} // namespace TVX::Mfg::AM::Shared::Package

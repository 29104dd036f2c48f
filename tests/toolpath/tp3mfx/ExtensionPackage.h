#pragma once
// A small writer of toolpath-extension packages for the tests: each field
// is the text of one piece of the package, so a case changes only the piece
// it is about.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace ExtensionPackage {

constexpr const char* kToolpathNamespace = "http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03";
constexpr const char* kLayerRelationship = "http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer";
constexpr const char* kProfileUuid = "54066b90-8346-402b-8bc9-7d7cfdd54686";
constexpr const char* kPartUuid = "2f1d3c4b-5a6e-4d7c-8b9a-0c1d2e3f4a5b";

/// A layer part holding the segments, declaring profile 1 (the default
/// profile) and part 1.
inline std::string LayerPart(const std::string& segments, const std::string& space = kToolpathNamespace,
                             const std::string& profiles = std::string("<profile id=\"1\" uuid=\"") + kProfileUuid + "\"/>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"" + space + "\">\n<parts><part id=\"1\" uuid=\"" +
           kPartUuid + "\"/></parts>\n<profiles>" + profiles + "</profiles>\n<segments>\n" + segments +
           "</segments>\n</layer>\n";
}

/// attributes: further attributes of the segment, each with a space before.
inline std::string Hatch(const std::string& lines, const std::string& profile = "1", const std::string& attributes = "")
{
    return "<segment type=\"hatch\" profileid=\"" + profile + "\" partid=\"1\"" + attributes + ">" + lines +
           "</segment>\n";
}

struct Layer {
    std::string zTop;
    std::string part;
    /// false: the model part does not relate this layer part.
    bool bRelated = true;
    /// The part's name when it is not the layer's own (several layers may
    /// name one part; the first of them gives its text).
    std::string path = {};
    /// false: the package holds no such part.
    bool bStored = true;
};

struct Package {
    /// Between the XML declaration and the root of the model part.
    std::string modelDocumentType;
    std::string unit = "millimeter";
    std::string space = kToolpathNamespace;
    std::string layerRelationship = kLayerRelationship;
    std::string rootAttributes = "requiredextensions=\"p tp\"";
    std::string resourceAttributes = "id=\"1\" uuid=\"92f90fa0-e2cc-4cb0-a56b-aa4fd2f51868\" unitfactor=\"0.001\"";
    std::string layersAttributes;
    /// The resource's first child, <tp:lasersources> when given.
    std::string laserSources;
    /// After the resource's layers: <tp:toolpathdata> when given.
    std::string toolpathData;
    std::string profiles = std::string("<tp:toolpathprofile uuid=\"") + kProfileUuid +
                           "\" name=\"Default\" laserpower=\"200.0\" laserspeed=\"1000.0\" spotradius=\"0.04\"/>";
    /// Further resources after the toolpath resource.
    std::string otherResources;
    std::string buildAttributes = "tp:toolpathid=\"1\"";
    /// The build's items.
    std::string buildItems;
    std::vector<Layer> layers = {{"50", LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\"/>"))}};
    std::vector<std::pair<std::string, std::string>> extraEntries;

    static std::string LayerName(std::size_t n)
    {
        std::string digits = std::to_string(n + 1);
        return "Toolpath/Layers/layer" + std::string(5 - digits.size(), '0') + digits + ".xml";
    }

    std::string PartName(std::size_t n) const { return layers[n].path.empty() ? LayerName(n) : layers[n].path; }

    /// Whether each layer is the first to name its part.
    std::vector<bool> FirstToName() const
    {
        std::set<std::string> named;
        std::vector<bool> first;
        for (std::size_t n = 0; n < layers.size(); ++n) first.push_back(named.insert(PartName(n)).second);
        return first;
    }

    std::string ToolpathResource() const
    {
        std::string text = "<tp:toolpathresource " + resourceAttributes + ">\n" + laserSources + "<tp:toolpathprofiles>" + profiles +
                           "</tp:toolpathprofiles>\n<tp:toolpathlayers " + layersAttributes + ">\n";
        for (std::size_t n = 0; n < layers.size(); ++n) {
            text += "<tp:toolpathlayer ztop=\"" + layers[n].zTop + "\" path=\"/" + PartName(n) + "\"/>\n";
        }
        return text + "</tp:toolpathlayers>\n" + toolpathData + "</tp:toolpathresource>\n";
    }

    std::string ModelPart() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + modelDocumentType + "<model unit=\"" + unit +
               "\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
               "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" xmlns:tp=\"" +
               space + "\" " + rootAttributes + ">\n<resources>\n" + ToolpathResource() + otherResources +
               "</resources>\n<build " + buildAttributes + ">" + buildItems + "</build>\n</model>\n";
    }

    std::string ModelRelationships() const
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
        const std::vector<bool> first = FirstToName();
        for (std::size_t n = 0; n < layers.size(); ++n) {
            if (!layers[n].bRelated || !first[n]) continue;
            text += "<Relationship Id=\"rel" + std::to_string(n + 1) + "\" Type=\"" + layerRelationship +
                    "\" Target=\"/" + PartName(n) + "\"/>\n";
        }
        return text + "</Relationships>\n";
    }

    std::vector<std::pair<std::string, std::string>> Entries() const
    {
        std::vector<std::pair<std::string, std::string>> entries = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
             "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/><Default Extension=\"xml\" "
             "ContentType=\"application/xml\"/></Types>\n"},
            {"_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rel0\" "
             "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\" Target=\"/3D/3dmodel.model\"/>"
             "</Relationships>\n"},
            {"3D/3dmodel.model", ModelPart()},
            {"3D/_rels/3dmodel.model.rels", ModelRelationships()},
        };
        const std::vector<bool> first = FirstToName();
        for (std::size_t n = 0; n < layers.size(); ++n) {
            if (layers[n].bStored && first[n]) entries.push_back({PartName(n), layers[n].part});
        }
        entries.insert(entries.end(), extraEntries.begin(), extraEntries.end());
        return entries;
    }

    void Write(const std::string& path) const { TestSupport::WriteZip(path, Entries()); }
};

} // namespace ExtensionPackage

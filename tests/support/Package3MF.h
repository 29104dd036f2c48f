#pragma once
// A writer of small 3MF packages for the tests: each part's XML is spelled
// out by the test, these helpers only add the frame every package needs.
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace Package3MF {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline const char* ContentTypes()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>)"
           R"(<Default Extension="mbt" ContentType="application/xml"/></Types>)";
}

/// The root relationships, naming target as the model part.
inline std::string Relationships(const std::string& target = "/3D/3dmodel.model")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Target=")" +
           target + R"(" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
                    "</Relationships>";
}

/// A model part with the core, production and slice-reference namespaces.
inline std::string Model(const std::string& resources, const std::string& build, const std::string& unit = "millimeter")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit=")" + unit +
           R"(" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02")"
           R"( xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06" xmlns:kqam="urn:kqam:cli" xmlns:other="urn:other">)"
           "<resources>" +
           resources + "</resources><build>" + build + "</build></model>";
}

/// A mesh of one triangle, (0,0,0) (1,0,0) (0,1,0), each vertex moved by (dx, dy, dz).
inline std::string Triangle(double dx = 0, double dy = 0, double dz = 0)
{
    auto vertex = [&](double x, double y, double z) {
        return "<vertex x=\"" + std::to_string(x + dx) + "\" y=\"" + std::to_string(y + dy) + "\" z=\"" +
               std::to_string(z + dz) + "\"/>";
    };
    return "<mesh><vertices>" + vertex(0, 0, 0) + vertex(1, 0, 0) + vertex(0, 1, 0) +
           "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh>";
}

/// A mesh object; attributes are written as given after its id.
inline std::string MeshObject(int id, const std::string& attributes, const std::string& extra = "")
{
    return "<object id=\"" + std::to_string(id) + "\" " + attributes + ">" + Triangle() + extra + "</object>";
}

inline std::string ComponentsObject(int id, const std::string& attributes, const std::string& components)
{
    return "<object id=\"" + std::to_string(id) + "\" " + attributes + "><components>" + components +
           "</components></object>";
}

/// The package: content types, root relationships, the model part and extra entries.
inline void Write(const std::string& path, const std::string& model, const Entries& extra = {},
                  const std::string& modelEntry = "3D/3dmodel.model")
{
    Entries entries = {{"[Content_Types].xml", ContentTypes()},
                       {"_rels/.rels", Relationships("/" + modelEntry)},
                       {modelEntry, model}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    TestSupport::WriteZip(path, entries);
}

/// A build ticket from its children.
inline std::string Ticket(const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MtlsBuildTicket>" + children + "</MtlsBuildTicket>";
}

} // namespace Package3MF

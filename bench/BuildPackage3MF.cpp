#include "BuildPackage3MF.h"

#include <cstdio>
#include <map>

#include "TestSupport.h"

namespace BenchPackages {

namespace {

/// A grid of points x points vertices, two triangles per cell.
std::string GridMesh(int index, int points)
{
    std::string xml = "<mesh><vertices>";
    char line[128];
    for (int y = 0; y < points; ++y) {
        for (int x = 0; x < points; ++x) {
            std::snprintf(line, sizeof line, "<vertex x=\"%.3f\" y=\"%.3f\" z=\"%.4f\"/>", x * 0.1, y * 0.1,
                          0.01 * ((x * 7 + y * 3 + index) % 11));
            xml += line;
        }
    }
    xml += "</vertices><triangles>";
    for (int y = 0; y + 1 < points; ++y) {
        for (int x = 0; x + 1 < points; ++x) {
            const int a = y * points + x;
            std::snprintf(line, sizeof line, "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/><triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>",
                          a, a + 1, a + points, a + 1, a + points + 1, a + points);
            xml += line;
        }
    }
    return xml + "</triangles></mesh>";
}

const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
    "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
    "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
    "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>";
const char* const kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
    "openxmlformats.org/package/2006/relationships\"><Relationship Target=\"/3D/3dmodel.model\" "
    "Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
    "</Relationships>";

std::string ModelPart(const std::string& unit, const std::string& resources, const std::string& build)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
           "\" xmlns=\"http://schemas.microsoft.com/"
           "3dmanufacturing/core/2015/02\" xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" "
           "xmlns:kqam=\"urn:kqam:cli\"><resources>" + resources + "</resources><build>" + build + "</build></model>";
}

void WritePackage(const std::string& path, const std::string& unit)
{
    std::string resources;
    std::string build;
    for (int i = 1; i <= kMeshes; ++i) {
        char uuid[40];
        char itemUuid[40];
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
        std::snprintf(itemUuid, sizeof itemUuid, "11111111-0000-4000-8000-%012d", i);
        resources += "<object id=\"" + std::to_string(i) + "\" name=\"part" + std::to_string(i) + "\" p:UUID=\"" + uuid +
                     "\">" + GridMesh(i, kGrid) + "<kqam:cli path=\"slices/part" + std::to_string(i) + ".cli\"/></object>";
        build += "<item objectid=\"" + std::to_string(i) + "\" p:UUID=\"" + itemUuid + "\" transform=\"1 0 0 0 1 0 0 0 1 " +
                 std::to_string(40 * i) + " 0 0\"/>";
    }
    const std::string ticket = "<MtlsBuildTicket><Defaults><Property Name=\"LayerThickness\">0.03</Property>"
                               "</Defaults></MtlsBuildTicket>";
    TestSupport::WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                                 {"_rels/.rels", kRelationships},
                                 {"3D/3dmodel.model", ModelPart(unit, resources, build)},
                                 {"Metadata/BuildTicket.mbt", ticket}});
}

void WriteManyPlacementsPackage(const std::string& path)
{
    std::string build;
    for (int i = 0; i < kPlacements; ++i) {
        build += "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 " + std::to_string(i % 40 * 25) + " " +
                 std::to_string(i / 40 * 25) + " 0\"/>";
    }
    const std::string resources = "<object id=\"1\" name=\"part\">" + GridMesh(1, kPlacedGrid) + "</object>";
    TestSupport::WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                                 {"_rels/.rels", kRelationships},
                                 {"3D/3dmodel.model", ModelPart("millimeter", resources, build)}});
}

} // namespace

const std::string& MillionTrianglePackage(const std::string& unit)
{
    static TestSupport::ScratchDirectory directory;
    static std::map<std::string, std::string> paths;
    auto found = paths.find(unit);
    if (found != paths.end()) return found->second;
    const std::string path = directory.File("million-" + unit + ".3mf");
    WritePackage(path, unit);
    return paths.emplace(unit, path).first->second;
}

} // namespace BenchPackages

namespace BenchPackages {

const std::string& ManyPlacementsPackage()
{
    static TestSupport::ScratchDirectory directory;
    static const std::string path = [] {
        const std::string file = directory.File("plate.3mf");
        WriteManyPlacementsPackage(file);
        return file;
    }();
    return path;
}

} // namespace BenchPackages

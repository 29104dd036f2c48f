/*
 * Builds 3MF packages as XML text in memory and has each zipped to disk the first time a benchmark
 * asks for it. Mesh and slice helpers return fragments, a Write function joins them into one model
 * part, and PackageFrame wraps that part with the fixed entries a reader needs to find it. The
 * public functions keep the resulting paths in static storage, so later calls cost only a lookup.
 * Everything is computed from loop counters, so the model text is the same in every run.
 */
#include "BuildPackage3MF.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace BenchPackages {

namespace {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

/// A grid of points x points vertices, two triangles per cell.
std::string GridMesh(int index, int points)
{
    std::string xml = "<mesh><vertices>";
    char line[128];
    for (int y = 0; y < points; ++y) {
        for (int x = 0; x < points; ++x) {
            // The heights repeat in steps of 0.01 from 0 to 0.10, and index shifts the pattern so
            // that the package's meshes differ. For x = 1, y = 2, index = 1 the sum is 14, and 14
            // % 11 gives z = 0.0300.
            std::snprintf(line, sizeof line, "<vertex x=\"%.3f\" y=\"%.3f\" z=\"%.4f\"/>", x * 0.1, y * 0.1,
                          0.01 * ((x * 7 + y * 3 + index) % 11));
            xml += line;
        }
    }
    xml += "</vertices><triangles>";
    for (int y = 0; y + 1 < points; ++y) {
        for (int x = 0; x + 1 < points; ++x) {
            // Vertices were written row by row, so a is the cell's lower corner and a + points the
            // one above it. With 355 points, cell (2, 1) has a = 357 and gives triangles 357, 358,
            // 712 and 358, 713, 712, which share a diagonal and wind the same way.
            const int a = y * points + x;
            std::snprintf(line, sizeof line, "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/><triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>",
                          a, a + 1, a + points, a + 1, a + points + 1, a + points);
            xml += line;
        }
    }
    return xml + "</triangles></mesh>";
}

// Goes inside the model start tag, which must supply the space before it. Without these prefixes
// the p:UUID attributes and kqam:cli elements would be unbound and the XML not
// namespace-well-formed.
const char* const kCoreNamespaces = "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
                                    "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" "
                                    "xmlns:kqam=\"urn:kqam:cli\"";

/// The parts every package has besides its model part.
ZipEntries PackageFrame(const std::string& model)
{
    // The relationship's Target must name the model entry below, with a leading slash; renaming
    // one without the other leaves a reader no way to the model.
    return {{"[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
             "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
             "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>"},
            {"_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
             "openxmlformats.org/package/2006/relationships\"><Relationship Target=\"/3D/3dmodel.model\" "
             "Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
             "</Relationships>"},
            {"3D/3dmodel.model", model}};
}

/// A box of 12 triangles, 10 x 10 x 10.
std::string BoxMesh()
{
    std::string xml = "<mesh><vertices>";
    for (int k = 0; k < 8; ++k) {
        // The bits of k select the corner: bit 0 is x, bit 1 is y, bit 2 is z, so k = 5 is (10, 0,
        // 10). The face table relies on this numbering.
        xml += "<vertex x=\"" + std::to_string(10 * (k & 1)) + "\" y=\"" + std::to_string(10 * ((k >> 1) & 1)) +
               "\" z=\"" + std::to_string(10 * (k >> 2)) + "\"/>";
    }
    xml += "</vertices><triangles>";
    // Two triangles per side, counter-clockwise seen from outside, so the normals point outwards.
    // Swapping two indices of a row would turn that triangle inside out.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        xml += "<triangle v1=\"" + std::to_string(f[0]) + "\" v2=\"" + std::to_string(f[1]) + "\" v3=\"" +
               std::to_string(f[2]) + "\"/>";
    }
    return xml + "</triangles></mesh>";
}

/// A stack of slices, each one closed polygon of kSliceVertices points
/// round the box's outline.
std::string SliceStack(int id)
{
    // 100 slices of 0.1 end at ztop 10.000, the height of BoxMesh; change the count and the step
    // together.
    constexpr int kSlices = 100;
    constexpr int kSliceVertices = 210;
    std::string xml = "<s:slicestack id=\"" + std::to_string(id) + "\" zbottom=\"0\">";
    char line[96];
    for (int slice = 0; slice < kSlices; ++slice) {
        std::snprintf(line, sizeof line, "<s:slice ztop=\"%.3f\"><s:vertices>", 0.1 * (slice + 1));
        xml += line;
        for (int v = 0; v < kSliceVertices; ++v) {
            // t is the distance walked along the 40-long outline, 10 per side. v = 105 gives t =
            // 20, the corner (10, 10). v = 52 and 53 give 9.905 and 10.095, so the corner (10, 0)
            // falls between two points. t never reaches 40, so the first point isn't repeated.
            const double t = 40.0 * v / kSliceVertices;
            const double x = t < 10 ? t : t < 20 ? 10 : t < 30 ? 30 - t : 0;
            const double y = t < 10 ? 0 : t < 20 ? t - 10 : t < 30 ? 10 : 40 - t;
            std::snprintf(line, sizeof line, "<s:vertex x=\"%.4f\" y=\"%.4f\"/>", x, y);
            xml += line;
        }
        xml += "</s:vertices><s:polygon startv=\"0\">";
        // Each segment names only its end point, the start being the previous end. The last one,
        // 210 % 210 = 0, returns to startv and closes the polygon.
        for (int v = 1; v <= kSliceVertices; ++v) {
            std::snprintf(line, sizeof line, "<s:segment v2=\"%d\"/>", v % kSliceVertices);
            xml += line;
        }
        xml += "</s:polygon></s:slice>";
    }
    return xml + "</s:slicestack>";
}

void WriteSlicedPackage(const std::string& path)
{
    std::string resources;
    std::string build;
    for (int i = 1; i <= kSlicedItems; ++i) {
        // Stacks and objects share one id space in the model; the offset keeps 1001 to 1017 clear
        // of object ids 1 to 17.
        const int stack = 1000 + i;
        char uuid[40];
        char itemUuid[40];
        // Twelve padded digits complete a UUID of 36 characters, which fits the buffer with its
        // terminator. The different first group keeps item UUIDs apart from object UUIDs.
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
        std::snprintf(itemUuid, sizeof itemUuid, "11111111-0000-4000-8000-%012d", i);
        // The stack comes before its object because 3MF resources may refer only to ones already
        // defined.
        resources += SliceStack(stack) + "<object id=\"" + std::to_string(i) + "\" name=\"part" + std::to_string(i) +
                     "\" p:UUID=\"" + uuid + "\" s:slicestackid=\"" + std::to_string(stack) + "\">" + BoxMesh() +
                     "<kqam:cli path=\"slices/part" + std::to_string(i) + ".cli\"/></object>";
        build += "<item objectid=\"" + std::to_string(i) + "\" p:UUID=\"" + itemUuid +
                 "\" transform=\"1 0 0 0 1 0 0 0 1 " + std::to_string(20 * i) + " 0 0\"/>";
    }
    // requiredextensions lists the prefix bound by xmlns:s, so both must change together.
    const std::string model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" " +
                              std::string(kCoreNamespaces) +
                              " xmlns:s=\"http://schemas.microsoft.com/3dmanufacturing/slice/2015/07\""
                              " requiredextensions=\"s\"><resources>" +
                              resources + "</resources><build>" + build + "</build></model>";
    TestSupport::WriteZip(path, PackageFrame(model));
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
        // The last three numbers of the transform are the translation. A grid is 354 * 0.1 = 35.4
        // wide, so a step of 40 keeps neighbours apart.
        build += "<item objectid=\"" + std::to_string(i) + "\" p:UUID=\"" + itemUuid + "\" transform=\"1 0 0 0 1 0 0 0 1 " +
                 std::to_string(40 * i) + " 0 0\"/>";
    }
    // The unit only labels the model. The coordinates keep their numbers, so the package in inches
    // describes parts 25.4 times larger than the one in millimetres.
    const std::string model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit + "\" " +
                              std::string(kCoreNamespaces) + "><resources>" + resources + "</resources><build>" + build +
                              "</build></model>";
    const std::string ticket = "<MtlsBuildTicket><Defaults><Property Name=\"LayerThickness\">0.03</Property>"
                               "</Defaults></MtlsBuildTicket>";
    ZipEntries entries = PackageFrame(model);
    entries.push_back({"Metadata/BuildTicket.mbt", ticket});
    TestSupport::WriteZip(path, entries);
}

void WriteManyPlacementsPackage(const std::string& path)
{
    std::string build;
    for (int i = 0; i < kPlacements; ++i) {
        // Fills rows of 40: i = 85 lands at x = 5 * 25 = 125, y = 2 * 25 = 50. The mesh is 22.4
        // wide, so the pitch of 25 leaves a gap.
        build += "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 " + std::to_string(i % 40 * 25) + " " +
                 std::to_string(i / 40 * 25) + " 0\"/>";
    }
    const std::string model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" " +
                              std::string(kCoreNamespaces) + "><resources><object id=\"1\" name=\"part\">" +
                              GridMesh(1, kPlacedGrid) + "</object></resources><build>" + build + "</build></model>";
    TestSupport::WriteZip(path, PackageFrame(model));
}

} // namespace

const std::string& MillionTrianglePackage(const std::string& unit)
{
    static TestSupport::ScratchDirectory directory;
    static std::map<std::string, std::string> paths;
    auto found = paths.find(unit);
    if (found != paths.end()) return found->second;
    const std::string path = directory.File("million-" + unit + ".3mf");
    // The path is stored only after the write returns, so a write that throws leaves no entry and
    // the next call tries again. Map entries don't move, so references handed out earlier stay
    // valid as units are added.
    WritePackage(path, unit);
    return paths.emplace(unit, path).first->second;
}

const std::string& SlicedPackage()
{
    static TestSupport::ScratchDirectory directory;
    // The initialiser runs once, and runs again on the next call if it throws. The directory must
    // be declared first, since the lambda uses it.
    static const std::string path = [] {
        const std::string file = directory.File("sliced.3mf");
        WriteSlicedPackage(file);
        return file;
    }();
    return path;
}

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

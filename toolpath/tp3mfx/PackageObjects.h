#pragma once
// The geometry a toolpath-extension package carries beside its toolpath:
// mesh and components objects and the build items that place them, in the
// model's unit, with their UUIDs; and the text of the model part's objects
// and build items, to which the box of the toolpath's vectors is added as
// an object of its own with an item of its own.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Mfg_AM_Shared_Toolpath3MFX.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

/// Row-major 3 x 4: x' = m[0] x + m[1] y + m[2] z + m[3], y' and z' from
/// rows 1 and 2 alike.
using Transform = std::array<double, 12>;
constexpr Transform kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

/// outer after inner.
Transform Compose(const Transform& outer, const Transform& inner);
/// The transform of a 3MF transform attribute (12 numbers, m00 m01 m02 m10
/// ... m32, points as rows); false for text that is not 12 finite numbers.
bool ParseTransform(const char* text, Transform& transform);

/// An x-y bounding box; empty until a point is added.
struct Footprint {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    bool IsEmpty() const { return !(xMin <= xMax); }
    void Add(double x, double y);
    void Add(const Footprint& other);
    /// other lies within this box widened by margin on every side.
    bool Holds(const Footprint& other, double margin) const;
};

struct PackageComponent {
    /// An object before the one holding the component.
    std::size_t nObject = 0;
    Transform transform = kIdentity;
    std::string uuid;
};

/// A mesh object (vertices and triangles) or, with components, a
/// components object.
struct PackageObject {
    std::string uuid;
    std::string name;
    /// "model", "support", "solidsupport" or "other".
    std::string type = "model";
    std::string partNumber;
    /// x, y, z per vertex.
    std::vector<double> vertices;
    /// Three vertex indices per triangle.
    std::vector<std::uint32_t> triangles;
    std::vector<PackageComponent> components;
};

struct PackageItem {
    std::size_t nObject = 0;
    Transform transform = kIdentity;
    std::string uuid;
    std::string partNumber;
};

/// The objects and items of a package. Every object a component or item
/// names comes before it (Check), so an object's placement never loops.
class PackageObjects : public IToolpath3MFXGeometry {
public:
    std::size_t GetNumberItems() const override { return items.size(); }

    /// Raises 4300113 "Cannot write TARGET: ..." for an object or item that
    /// names no object before it, a mesh whose triangles name vertices it
    /// lacks or a coordinate that is no finite number.
    void Check(const std::string& target) const;
    /// What Check raises for, without the target; empty when it holds.
    std::string Fault() const;
    /// Each item's x-y footprint: its placed vertices (empty for an item
    /// without any).
    std::vector<Footprint> Footprints() const;
    /// Every length times factor: vertices and translations.
    void Scale(double factor);

    std::vector<PackageObject> objects;
    std::vector<PackageItem> items;
};

/// A box mesh from low to high (x, y, z each), outward-facing.
PackageObject BoxObject(const std::array<double, 3>& low, const std::array<double, 3>& high);

/// A bare lower-case UUID of a package's text ("{...}" and case dropped);
/// empty for text that is no UUID.
std::string PlainUuid(std::string_view text);
/// A new UUID as the 3MF schemas write it.
std::string NewUuid();

/// Each item's UUID for the package: its own, else (none, not a UUID, or
/// one an item before it has) a new one; then a new one for the box's item.
std::vector<std::string> ItemUuids(const PackageObjects& objects);
/// The model part's objects, ids from firstId on in order, the box last,
/// each with its p:UUID (a new one where it has none); text goes to out in
/// pieces.
void WriteObjects(const PackageObjects& objects, const PackageObject& box, std::int64_t firstId,
                  const std::function<void(std::string_view)>& out);
/// The build items, the box's last, with the UUIDs of ItemUuids.
void WriteItems(const PackageObjects& objects, std::int64_t firstId, const std::vector<std::string>& itemUuids,
                const std::function<void(std::string_view)>& out);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

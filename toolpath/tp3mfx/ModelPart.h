#pragma once
// The toolpath resources of a package's root model part, as written: their
// profiles with any modifiers, and their layers with heights in device units.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorv/ZipFile.h"
#include "toolpath/tp3mfx/LaserSources.h"
#include "toolpath/tp3mfx/NotCarried.h"
#include "toolpath/tp3mfx/PackageIndex.h"
#include "toolpath/tp3mfx/PackageObjects.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

/// A profile attribute that layer data may modulate.
struct ModifierRecord {
    std::string attribute;
    std::string type;
    std::string factor;
};

struct ProfileRecord {
    std::string uuid;
    std::string name;
    /// W, mm/s and mm; 0 for an attribute the profile does not give.
    double laserPower = 0.0;
    double laserSpeed = 0.0;
    double spotRadius = 0.0;
    /// Declared, when given (LaserSources::CheckLaser).
    LaserIndex laserIndex;
    std::vector<ModifierRecord> modifiers;
};

struct LayerRecord {
    /// Device units.
    std::int64_t zTop = 0;
    /// Absolute part name of the layer part.
    std::string partName;
};

struct ResourceRecord {
    std::int64_t id = 0;
    /// Document units per device unit.
    double unitFactor = 0.0;
    std::string toolpathType = "planar";
    /// Device units.
    std::int64_t zBottom = 0;
    LaserSources lasers;
    std::vector<ProfileRecord> profiles;
    std::vector<LayerRecord> layers;
    /// The kinds of the sequences in the library's own namespace, each with
    /// its type strings; segments name them by position from 1.
    bool bKindsDeclared = false;
    std::vector<std::vector<std::string>> kinds;
    /// What the resource holds that the toolpath cannot.
    NotCarried notCarried;
};

struct ModelContents {
    std::string unit = "millimeter";
    std::vector<ResourceRecord> resources;
    std::optional<std::int64_t> buildToolpathId;
    /// The root model's objects and build items, to be written again with
    /// the toolpath; empty when the model has an object or item the writer
    /// cannot carry (one in another model part, or naming an object that
    /// does not come before it), with why in droppedGeometry.
    PackageObjects geometry;
    std::string droppedGeometry;
};

/// Reads the model part. Raises 4300113 naming the part and line for a part
/// that is no 3MF model, requires an extension the library does not read,
/// or carries a toolpath resource it cannot take (attributes missing or out
/// of range, heights falling, laser sources that do not hold together or
/// laser indices naming none of them, a modifier of laserindex, kinds of the
/// library's own namespace without a name).
ModelContents ReadModelPart(const TVX::System::CFI::ZipFile& package, const PackageIndex& index,
                            const std::string& modelPartName);

/// The resource the build names, else the only one; raises 4300113 when
/// the build names none the model holds, or there is no single one.
const ResourceRecord& SelectToolpath(const ModelContents& contents, const std::string& modelPartName);

/// Raises 4300113 when the resource's heights at scale (toolpath units per
/// device unit) are not finite single-precision values, the precision of
/// the toolpath's points.
void CheckHeights(const ResourceRecord& resource, double scale, const std::string& modelPartName);

/// Millimetres per document unit; raises 4300113 for a unit 3MF does not name.
double MillimetresPerUnit(const std::string& unit);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

#pragma once
// Toolpath packages of the 3MF Consortium's Toolpath Extension (".build.3mf"):
// a model part with the toolpath resource, and one XML part per layer.
// Planar laser toolpaths are read and written; lengths are the model's
// unit (millimetres, or inches for an inch model).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// The options of a toolpath-extension file object beyond the common
/// toolpath file; reached from its IToolpathFile by dynamic_cast. Deleting
/// through either interface destroys the whole file object.
class TESSSHARED_API IToolpathFile3MFX {
public:
    virtual ~IToolpathFile3MFX() = default;
    /// false (the default): a profile that declares modifiers (values that
    /// vary along the geometry) is refused, naming profile and attribute,
    /// since the toolpath cannot hold them. true: the profiles' base values
    /// are read and the modifiers dropped. Applies to the next ReadFile.
    virtual void SetIgnoreModifiers(bool bIgnore) = 0;
    virtual bool GetIgnoreModifiers() const = 0;
    /// What the last ReadFile dropped, one line per modifier:
    /// "profile 'NAME': ATTRIBUTE (TYPE, factor F)".
    virtual TVX::vector<std::string> GetDroppedModifiers() const = 0;
    /// Length of one written device unit in the model's unit, above 0;
    /// 0.001 by default (1 µm in a millimetre model).
    virtual void SetUnitFactor(double unitFactor) = 0;
    virtual double GetUnitFactor() const = 0;
    /// false (the default): a profile or segment on a laser other than the
    /// default (its own laserindex, else its profile's, else the
    /// lasersources' default; without lasersources the single laser 0) is
    /// refused, naming profile or segment, laser and place, since the
    /// toolpath holds no laser. A profile is refused by ReadFile, a segment
    /// when its layer is loaded. true: the laser assignment is dropped and
    /// the segments read as if on the default laser. Laser indices and
    /// sync groups that name nothing declared are refused either way.
    /// Applies to the next ReadFile.
    virtual void SetIgnoreLasers(bool bIgnore) = 0;
    virtual bool GetIgnoreLasers() const = 0;
    /// What the last ReadFile dropped of the laser assignment: first one
    /// line per profile, "profile 'NAME': laser L", then one per layer part
    /// read so far and laser, "PART: N segments on laser L", the parts by
    /// name. The segment lines grow as layers are loaded; after a
    /// whole-job load they are complete.
    virtual TVX::vector<std::string> GetDroppedLasers() const = 0;
    /// What the last ReadFile saw but the toolpath cannot hold, one line
    /// per kind of thing, "WHAT: N UNITS": laser sources, toolpath data, layer
    /// data, tags, time predictions, vendor profile attributes, other
    /// vendor attributes and elements of the layers, jumpspeed, laserfocus,
    /// wait times, deposition values and profiles without laserpower
    /// (read with a power of 0). Modifiers and laser assignments are listed
    /// by GetDroppedModifiers and GetDroppedLasers. The counts of the layer
    /// parts grow as layers are loaded; after a whole-job load or a write
    /// of every layer they are complete.
    virtual TVX::vector<std::string> GetNotCarried() const = 0;
    /// Why the last ReadFile kept none of the package's objects and build
    /// items for a package written from this file, which then holds only
    /// the box of the toolpath (an item or component of another model
    /// part, one naming no object before it, a transform of no 12 numbers,
    /// a mesh that does not hold together, or more than the model part's
    /// size justifies); empty when they are kept or there are none.
    virtual std::string GetDroppedGeometry() const = 0;
};

/// The objects and build items of a 3MF build package, to be written into
/// a toolpath-extension package beside a toolpath made from it (through
/// the toolpath kit): the package's meshes, placed as its build items
/// placed them, with their UUIDs. Made by ReadBuildPackageGeometry.
class TESSSHARED_API IToolpath3MFXGeometry {
public:
    virtual ~IToolpath3MFXGeometry() = default;
    virtual std::size_t GetNumberItems() const = 0;
};

/// The geometry of the 3MF build package at path, owned by the caller:
/// every build item with the meshes its object resolves to, in the
/// package's build order, lengths in millimetres (the unit of the kit's
/// toolpath, and of a metric toolpath written). Raises what the 3MF
/// build model raises (4300221) for a package it cannot read.
TESSSHARED_API IToolpath3MFXGeometry* ReadBuildPackageGeometry(const TVX::UString& path);

/// A new toolpath-extension file object with an empty metric toolpath; the
/// caller owns it.
TESSSHARED_API IToolpathFile* CreateToolpath3MFXFile();

/// Writes the toolpath of any toolpath file (WZA job, 3MF toolpath, kit
/// file, ...) to target as a toolpath-extension package, whole or not at
/// all; unitFactor is the device unit in the model's unit, above 0. Layers
/// without sequences or points are loaded for the write and unloaded after
/// it. The build holds the box the toolpath's vectors span (x and y of
/// every point, z from the bottom of the first layer to the top of the
/// last; each side at least one device unit, at the origin for a toolpath
/// without points) as a mesh object with one build item, and every layer's
/// parts are build items of the package. A toolpath read from a
/// toolpath-extension package keeps that package's objects and build items
/// with their UUIDs (but for a box it wrote), each segment the item its
/// package named, else the item whose footprint alone holds it, else the
/// box (GetDroppedGeometry tells when none can be kept). Raises 4300113
/// "Cannot write TARGET: ..." for heights or coordinates that the 32-bit
/// device units cannot hold, and when the file cannot be written; a file
/// at target is then as it was.
TESSSHARED_API void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor = 0.001);

/// WriteToolpath3MFX that calls layerWritten with the count of layers
/// written so far after each layer, for a caller that shows the progress.
/// An exception of layerWritten ends the write as a failure would.
TESSSHARED_API void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor,
                                      const std::function<void(std::uint64_t nWritten)>& layerWritten);

/// WriteToolpath3MFX with the geometry of the package the toolpath was
/// made from (null: none, as the overloads above), in place of any the
/// source's package holds. The package holds the geometry's objects and
/// items and, beside them, the box of the toolpath's vectors as an object
/// with an item of its own. Each segment names the item whose x-y
/// footprint (of its placed meshes) alone holds every vector of its
/// sequence, else the box's item. Raises as WriteToolpath3MFX does, and
/// for geometry whose objects or coordinates do not hold together.
TESSSHARED_API void WriteToolpath3MFX(IToolpathFile& source, const TVX::UString& target, double unitFactor,
                                      const IToolpath3MFXGeometry* pGeometry,
                                      const std::function<void(std::uint64_t nWritten)>& layerWritten);

} // namespace TVX::Mfg::AM::Shared

#pragma once
// 3MF build packages for the benchmarks that read build packages. One of a
// million triangles: four meshes, each a grid of kGrid x kGrid points with
// 2 (kGrid - 1)^2 triangles, each with a slice reference, on one build item
// of its own moved along x, and a build ticket. One of a build plate: a
// thousand build items on one mesh.
#include <string>

namespace BenchPackages {

constexpr int kMeshes = 4;
/// Grid points per side: 2 * 354^2 triangles per mesh, 1,002,528 in all.
constexpr int kGrid = 355;

/// The package in unit (a 3MF unit name), written on the first call for
/// that unit into a directory that lasts the run.
const std::string& MillionTrianglePackage(const std::string& unit = "millimeter");

/// Objects on build items of their own, each a small mesh with a slice
/// reference and a stack of slices of the 3MF slice extension: kSlicedItems
/// stacks of about 20 MB of XML together.
constexpr int kSlicedItems = 17;
const std::string& SlicedPackage();

/// Build items placing one mesh on a plate.
constexpr int kPlacements = 1000;
/// Grid points per side of that mesh: 2 * 224^2 = 100,352 triangles.
constexpr int kPlacedGrid = 225;

/// A package of kPlacements build items on one mesh of kPlacedGrid x
/// kPlacedGrid points, written on the first call.
const std::string& ManyPlacementsPackage();

} // namespace BenchPackages

#pragma once
// A 3MF build package of a million triangles for the benchmarks that read
// build packages: four meshes, each a grid of kGrid x kGrid points with
// 2 (kGrid - 1)^2 triangles, each with a slice reference, on one build item
// of its own moved along x, and a build ticket.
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

} // namespace BenchPackages

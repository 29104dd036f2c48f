#pragma once
// The namespaces and relationship types of a package's own structure.
namespace TVX::Mfg::AM::Shared::Package {

constexpr const char* kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
/// The type by which the package's root relationships name its 3MF model part.
constexpr const char* kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";

} // namespace TVX::Mfg::AM::Shared::Package

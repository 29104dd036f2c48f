#pragma once
// The namespaces and relationship types of a 3MF toolpath package.
#include <string_view>

#include "package/Namespaces.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

constexpr const char* kCoreNamespace = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr const char* kProductionNamespace = "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";
constexpr const char* kToolpathNamespace = "http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03";
/// Earlier drafts' namespace, read like the current one and never written.
constexpr const char* kDeprecatedToolpathNamespace = "http://schemas.microsoft.com/3dmanufacturing/toolpath/2019/05";
/// The library's own namespace: the kinds of the sequences, declared in the
/// toolpath data and named by each segment. Never required.
constexpr const char* kKindsNamespace = "urn:tvx:tessshared:toolpath-kinds:2027";
using Package::kContentTypesNamespace;
using Package::kRelationshipsNamespace;

using Package::kModelRelationship;
constexpr const char* kLayerRelationship = "http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer";
constexpr const char* kDeprecatedLayerRelationship = "http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath";

inline bool IsToolpathNamespace(std::string_view space)
{
    return space == kToolpathNamespace || space == kDeprecatedToolpathNamespace;
}

inline bool IsLayerRelationship(std::string_view type)
{
    return type == kLayerRelationship || type == kDeprecatedLayerRelationship;
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx

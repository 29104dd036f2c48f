#pragma once
// lib3MF walks every path from a components object down to its meshes
// while it reads a package, so a few kilobytes of components that double
// at every level keep it busy for hours. The guard counts those paths over
// all model parts before lib3MF reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "slices3mf/model3mf/XmlEntryReader.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// More paths than this, over all components objects, are refused.
constexpr std::uint64_t kMaxComponentPaths = 1u << 22;

/// The components of the package's model parts: for each components
/// object the objects it refers to, in whichever part they are.
class ComponentPathGuard {
public:
    /// The elements that follow belong to the model part partName.
    void StartPart(const std::string& partName);
    /// Takes an element of the part's XML: objects, wherever lib3MF finds
    /// them, and their components.
    void StartElement(int depth, const XmlName& name, const char** attributes);
    /// The end of an element at depth, which may close an object.
    void EndElement(int depth);
    /// Raises 4300221 when the paths of all components objects together
    /// exceed kMaxComponentPaths.
    void Check() const;

private:
    using Key = std::uint64_t;

    std::size_t PartIndex(const std::string& name);
    void AddComponent(const char* path, const char* objectIdText);
    std::uint64_t PathsOf(Key root, std::unordered_map<Key, std::uint64_t>& paths) const;

    std::unordered_map<std::string, std::size_t> m_parts;
    std::size_t m_part = 0;
    std::optional<Key> m_object;
    /// The depth of the open object; 0 when none is open.
    int m_objectDepth = 0;
    std::unordered_map<Key, std::vector<Key>> m_children;
};

/// Feeds a model part other than the root part to the guard.
class PartComponents : public XmlElementHandler {
public:
    explicit PartComponents(ComponentPathGuard& guard) : m_guard(guard) {}
    void StartElement(int depth, const XmlName& name, const char** attributes) override
    {
        m_guard.StartElement(depth, name, attributes);
    }
    void EndElement(int depth, const XmlName&) override { m_guard.EndElement(depth); }
    void Text(int, const char*, int) override {}

private:
    ComponentPathGuard& m_guard;
};

} // namespace TVX::Mfg::AM::Shared::_3MF

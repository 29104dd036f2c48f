/*
 * Counts how many ways components lead down to objects without components, so that a package which
 * multiplies them excessively is refused. StartPart, StartElement and EndElement record, for each
 * object, the objects its components refer to, across all parts. Check then adds up the paths from
 * every recorded object. It has to run after the last part has been fed, since a reference may
 * point into a part that is read later.
 */
#include "slices3mf/model3mf/ComponentPathGuard.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/ModelPartScan.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

/// Saturates just above the limit: the count only has to pass it.
std::uint64_t Add(std::uint64_t a, std::uint64_t b)
{
    // Both inputs are at most the limit plus one, so a + b cannot overflow. With the limit of
    // 4194304, any larger sum becomes 4194305.
    return a + b > kMaxComponentPaths ? kMaxComponentPaths + 1 : a + b;
}

std::optional<std::uint64_t> KeyOf(std::size_t part, const char* idText)
{
    if (idText == nullptr) return std::nullopt;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(idText, &end, 10);
    if (end == idText || id > 0xFFFFFFFFull) return std::nullopt;
    // The part index fills the upper 32 bits, so equal ids in different parts stay distinct: part
    // 2 with id 5 gives 2 * 2^32 + 5 = 8589934597. Ids beyond 32 bits were refused above, as they
    // would spill into the part.
    return (static_cast<std::uint64_t>(part) << 32) | id;
}

} // namespace

void ComponentPathGuard::StartPart(const std::string& partName)
{
    m_part = PartIndex(partName);
    m_object.reset();
    m_objectDepth = 0;
}

void ComponentPathGuard::StartElement(int depth, const XmlName& name, const char** attributes)
{
    if (m_objectDepth == 0 && name.Is(kCoreNamespace, "object")) {
        m_objectDepth = depth;
        // With an unreadable id the object still counts as open, but its components are skipped
        // until it ends.
        m_object = KeyOf(m_part, FindAttribute(attributes, "id"));
    }
    if (m_objectDepth != 0 && name.Is(kCoreNamespace, "component")) {
        AddComponent(FindAttribute(attributes, "p:path"), FindAttribute(attributes, "objectid"));
    }
}

void ComponentPathGuard::EndElement(int depth)
{
    if (depth != m_objectDepth) return;
    m_objectDepth = 0;
    m_object.reset();
}

void ComponentPathGuard::Check() const
{
    // Shared by all roots, so each object's paths are worked out once.
    std::unordered_map<Key, std::uint64_t> paths;
    std::uint64_t total = 0;
    for (const auto& node : m_children) {
        total = Add(total, PathsOf(node.first, paths));
        if (total > kMaxComponentPaths) {
            MFG_RAISE(ErrorCode::Structure3MF, "Components place meshes more than %llu times over",
                      static_cast<unsigned long long>(kMaxComponentPaths));
        }
    }
}

std::size_t ComponentPathGuard::PartIndex(const std::string& name)
{
    // An index is given at first mention, by StartPart or by a component's path, and reused
    // afterwards.
    return m_parts.emplace(name, m_parts.size()).first->second;
}

/// A component of the open object; path names another part.
void ComponentPathGuard::AddComponent(const char* path, const char* objectIdText)
{
    if (!m_object) return;
    std::size_t part = m_part;
    if (path != nullptr) {
        while (*path == '/') ++path;
        part = PartIndex(path);
    }
    if (const auto child = KeyOf(part, objectIdText)) m_children[*m_object].push_back(*child);
}

/// Paths from root down to objects without components, counted without
/// recursion; a cycle (which lib3MF refuses) counts as one path.
std::uint64_t ComponentPathGuard::PathsOf(Key root, std::unordered_map<Key, std::uint64_t>& paths) const
{
    struct Frame {
        Key key;
        std::size_t next;
        std::uint64_t sum;
    };
    std::vector<Frame> stack{{root, 0, 0}};
    std::unordered_set<Key> open{root};
    std::uint64_t value = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto children = m_children.find(frame.key);
        if (children == m_children.end() || frame.next == children->second.size()) {
            value = children == m_children.end() ? 1 : frame.sum;
            paths[frame.key] = value;
            open.erase(frame.key);
            stack.pop_back();
            // If A has two components of B, and B two of a mesh, B returns 2 and A sums 2 + 2 = 4.
            if (!stack.empty()) stack.back().sum = Add(stack.back().sum, value);
            continue;
        }
        const Key child = children->second[frame.next++];
        const auto known = paths.find(child);
        if (known != paths.end() || open.count(child) != 0) {
            frame.sum = Add(frame.sum, known != paths.end() ? known->second : 1);
            continue;
        }
        open.insert(child);
        // push_back may move the stack's storage, so frame must not be used after this; its next
        // and sum are already up to date.
        stack.push_back({child, 0, 0});
    }
    return value;
}

} // namespace TVX::Mfg::AM::Shared::_3MF

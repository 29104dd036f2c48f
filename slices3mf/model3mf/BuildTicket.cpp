#include "slices3mf/model3mf/BuildTicket.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/PackageEntries.h"
#include "slices3mf/model3mf/XmlEntryReader.h"

#include <cstdint>
#include <cstring>
#include <string>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kBuildTicketSuffix = "BuildTicket.mbt";
constexpr std::uint64_t kMaxBuildTicketBytes = 64u << 20;

[[noreturn]] void RaiseMissingRoot()
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", "MtlsBuildTicket", kBuildTicketSuffix);
}

/// Text as the build ticket's values take it: trimmed, and each run of
/// whitespace inside one blank.
TVX::UString NormalisedText(const std::string& text)
{
    std::string out;
    bool bPendingBlank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            bPendingBlank = !out.empty();
            continue;
        }
        if (bPendingBlank) out.push_back(' ');
        bPendingBlank = false;
        out.push_back(c);
    }
    return TVX::UString(std::move(out));
}

/// The Defaults and PartOverrides of a build ticket.
class BuildTicket : public XmlElementHandler {
public:
    explicit BuildTicket(std::vector<BuildTicketStep>& steps) : m_steps(steps) {}

    void StartElement(int depth, const char* name, const char** attributes) override
    {
        if (depth == 1) {
            if (std::strcmp(name, "MtlsBuildTicket") != 0) RaiseMissingRoot();
            m_bRootRead = true;
        } else if (depth == 2) {
            m_bInOverrides = std::strcmp(name, "PartOverrides") == 0;
            if (std::strcmp(name, "Defaults") == 0) OpenStep(depth, attributes, true);
        } else if (depth == 3 && m_bInOverrides) {
            const char* uuid = FindAttribute(attributes, "uuid");
            OpenStep(depth, attributes, false);
            m_step->uuid = uuid != nullptr ? uuid : "";
        } else if (m_step && depth == m_stepDepth + 1) {
            m_bStepHasChildren = true;
            if (std::strcmp(name, "Property") == 0) {
                const char* propertyName = FindAttribute(attributes, "Name");
                m_propertyName = propertyName != nullptr ? propertyName : "";
                m_propertyText.clear();
                m_bInProperty = true;
            }
        }
    }

    void EndElement(int depth, const char*) override
    {
        if (m_bInProperty && m_step && depth == m_stepDepth + 1) {
            // A later Property of the same name replaces an earlier one.
            m_step->options[TVX::UString(m_propertyName)] = NormalisedText(m_propertyText);
            m_bInProperty = false;
        } else if (m_step && depth == m_stepDepth) {
            DBC_PRECONDITION_AS(m_bStepHasChildren, "!subTree.empty()", "");
            m_steps.push_back(std::move(*m_step));
            m_step.reset();
        } else if (depth == 2) {
            m_bInOverrides = false;
        }
    }

    void Text(int depth, const char* text, int length) override
    {
        if (m_bInProperty && m_step && depth == m_stepDepth + 1) m_propertyText.append(text, static_cast<std::size_t>(length));
    }

    bool RootRead() const { return m_bRootRead; }

private:
    void OpenStep(int depth, const char** attributes, bool bDefaults)
    {
        m_step.emplace();
        m_step->bDefaults = bDefaults;
        m_stepDepth = depth;
        // Attributes count as children of the node.
        m_bStepHasChildren = attributes != nullptr && attributes[0] != nullptr;
    }

    std::vector<BuildTicketStep>& m_steps;
    bool m_bRootRead = false;
    bool m_bInOverrides = false;
    std::optional<BuildTicketStep> m_step;
    int m_stepDepth = 0;
    bool m_bStepHasChildren = false;
    bool m_bInProperty = false;
    std::string m_propertyName;
    std::string m_propertyText;
};

} // namespace

std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package)
{
    const TVX::UString ticketName = FirstEntryEndingWith(package, kBuildTicketSuffix);
    if (ticketName.empty()) return std::nullopt;
    std::vector<BuildTicketStep> steps;
    BuildTicket handler(steps);
    ReadXmlEntry(package, ticketName, handler, kMaxBuildTicketBytes);
    if (!handler.RootRead()) RaiseMissingRoot();
    return steps;
}

} // namespace TVX::Mfg::AM::Shared::_3MF

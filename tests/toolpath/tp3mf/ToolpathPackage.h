#pragma once
// Writes 3MF toolpath packages for tests and benchmarks: the model part
// from a few plain records, the blob from floats, and the zip around them.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace ToolpathPackage {

struct Profile {
    double diameter = 0.1;
    double power = 200.0;
    double speed = 1000.0;
};

struct Sequence {
    unsigned nMetaData = 0;
    unsigned nProfile = 0;
    std::uint64_t nPosition = 0;
    /// Absent: the data element carries no "count".
    std::optional<unsigned> count;
};

struct Layer {
    double z = 0.0;
    std::vector<Sequence> sequences;
};

/// Little-endian 32-bit floats, as the blob holds them.
inline std::string Floats(std::initializer_list<float> values)
{
    TestSupport::Bytes bytes;
    for (float value : values) bytes.f32(value);
    return bytes.str();
}

inline std::string Number(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

struct Package {
    std::vector<Profile> profiles = {Profile{}};
    std::vector<std::vector<std::string>> metaData = {{"hatching"}};
    std::vector<Layer> layers;
    std::string blob;
    /// Entry names; empty leaves the part out.
    std::string modelEntry = "3D/Toolpaths/Toolpath.model";
    std::string blobEntry = "3D/Toolpaths/Toolpath.tpbin";
    /// Text placed first inside each group (a comment, a stray element).
    std::string profilesGroupExtra;
    std::string metaDataGroupsExtra;
    std::string layerGroupExtra;
    std::string blobReference = R"(<tp:bin ref="/3D/Toolpaths/Toolpath.tpbin" format="float4"/>)";
    bool bWithProfilesGroup = true;
    bool bWithMetaDataGroups = true;
    /// Replaces the generated model part when set.
    std::optional<std::string> model;

    /// Appends a layer whose sequences each get count vectors of their own
    /// floats at the end of the blob, each float holding its own number; a
    /// sequence without vectors points at the blob's start. Returns the
    /// layer.
    Layer& AddLayer(double z, std::initializer_list<unsigned> counts = {})
    {
        return AddLayer(z, std::vector<unsigned>(counts));
    }

    Layer& AddLayer(double z, const std::vector<unsigned>& counts)
    {
        layers.push_back({z, {}});
        for (unsigned count : counts) {
            Sequence sequence;
            sequence.nPosition = count > 0 ? blob.size() : 0;
            sequence.count = count;
            for (unsigned n = 0; n < 4 * count; ++n) blob += Floats({static_cast<float>(blob.size() / 4)});
            layers.back().sequences.push_back(sequence);
        }
        return layers.back();
    }

    std::string ModelXml() const
    {
        if (model) return *model;
        std::ostringstream xml;
        xml << R"(<?xml version="1.0" encoding="UTF-8"?>)" << "\n"
            << R"(<model unit="millimeter" xmlns:tp="http://example.invalid/toolpath"><resources><tp:toolpath>)";
        if (bWithProfilesGroup) {
            xml << "<tp:profilesgroup>" << profilesGroupExtra;
            for (const auto& p : profiles) {
                xml << "<tp:profile diameter=\"" << Number(p.diameter) << "\" laserpower=\"" << Number(p.power)
                    << "\" speed=\"" << Number(p.speed) << "\"/>";
            }
            xml << "</tp:profilesgroup>";
        }
        if (bWithMetaDataGroups) {
            xml << "<tp:metadatagroups>" << metaDataGroupsExtra;
            for (const auto& group : metaData) {
                xml << "<tp:metadatagroup>";
                for (const auto& name : group) xml << "<tp:metadata name=\"" << name << "\"/>";
                xml << "</tp:metadatagroup>";
            }
            xml << "</tp:metadatagroups>";
        }
        xml << "<tp:layergroup>" << layerGroupExtra << blobReference;
        for (const auto& layer : layers) {
            xml << "<tp:layer tp:z=\"" << Number(layer.z) << "\">";
            for (const auto& s : layer.sequences) {
                xml << "<tp:sequence metadata_id=\"" << s.nMetaData << "\" profile_id=\"" << s.nProfile << "\">"
                    << "<tp:bin pos=\"" << s.nPosition << "\"";
                if (s.count) xml << " count=\"" << *s.count << "\"";
                xml << "/></tp:sequence>";
            }
            xml << "</tp:layer>";
        }
        xml << "</tp:layergroup></tp:toolpath></resources><build/></model>\n";
        return xml.str();
    }

    void Write(const std::string& path) const
    {
        std::vector<std::pair<std::string, std::string>> entries = {
            {"[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)"},
            {"3D/3dmodel.model", R"(<?xml version="1.0"?><model/>)"},
        };
        if (!modelEntry.empty()) entries.emplace_back(modelEntry, ModelXml());
        if (!blobEntry.empty()) entries.emplace_back(blobEntry, blob);
        TestSupport::WriteZip(path, entries);
    }
};

} // namespace ToolpathPackage

/*
 * Composes a model document from resource and build fragments, writes it with any extra entries as
 * a package at m_path, and hands that path to Read3MF. The free functions return plain XML text
 * and escape nothing, so their arguments must already be valid inside an attribute. Each test
 * object owns one scratch directory and one package path, so a second read within a test replaces
 * the package of the first.
 */
#pragma once
// Build packages written from a few XML lines and read back through Read3MF.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_Model3MFData.h"
#include "Package3MF.h"
#include "TestSupport.h"

namespace PackageReadFixture {

namespace M = TVX::Mfg::AM::Shared::_3MF;

const char* const kUuidA = "aaaaaaaa-0000-4000-8000-000000000001";
const char* const kUuidB = "bbbbbbbb-0000-4000-8000-000000000002";

// An empty uuid leaves the p:UUID attribute out altogether, which is not the same input as an
// attribute with an empty value.
inline std::string Item(int objectId, const std::string& uuid = "")
{
    return "<item objectid=\"" + std::to_string(objectId) + "\"" + (uuid.empty() ? "" : " p:UUID=\"" + uuid + "\"") + "/>";
}

/// A document type declaration for root whose entities, each ten times the
/// one before, expand to gigabytes.
inline std::string HostileDeclarations(const std::string& root)
{
    // a0 holds 280 characters, a1 2,800, and so on up to a8 with 280 * 10^8, that is 28 GB.
    // Declaring them costs little; the growth comes when the document refers to a8.
    std::string declarations = "<!DOCTYPE " + root + " [<!ENTITY a0 \"" + std::string(280, 'x') + "\">";
    for (int level = 1; level <= 8; ++level) {
        declarations += "<!ENTITY a" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k) declarations += "&a" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    return declarations + "]>";
}

/// A slice-referencing object with the attributes given.
inline std::string CliObject(int id, const std::string& attributes, const std::string& path = "slices/part1.cli")
{
    return Package3MF::MeshObject(id, attributes, "<kqam:cli path=\"" + path + "\"/>");
}

class PackageReadTest : public ::testing::Test {
protected:
    std::unique_ptr<M::IModel> Read(const std::string& resources, const std::string& build,
                                    const Package3MF::Entries& extra = {})
    {
        Package3MF::Write(m_path, Package3MF::Model(resources, build), extra);
        return std::unique_ptr<M::IModel>(M::Read3MF(m_path));
    }
    std::unique_ptr<M::IModel> ReadWithTicket(const std::string& ticketChildren)
    {
        // Three items place the same object 1: two carry distinct UUIDs, the third has none.
        return Read(Package3MF::MeshObject(1, R"(name="x")"), Item(1, kUuidA) + Item(1, kUuidB) + Item(1),
                    {{"Metadata/BuildTicket.mbt", Package3MF::Ticket(ticketChildren)}});
    }
    void ExpectRefused(const std::string& resources, const std::string& message)
    {
        Package3MF::Write(m_path, Package3MF::Model(resources, Item(1)));
        TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221, message);
    }
    static std::vector<std::string> Option(const M::IModel& model, const char* name)
    {
        // One value per build item, in build order, so a test can compare all items at once.
        std::vector<std::string> values;
        for (const auto& item : model.GetBuildItems()) values.push_back(item->GetOption(name).str());
        return values;
    }

    // Must stay declared before m_path, whose initialiser asks it for a file name.
    TestSupport::ScratchDirectory m_scratch;
    const std::string m_path = m_scratch.File("package.3mf");
};

} // namespace PackageReadFixture

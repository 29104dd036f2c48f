// The model part without the contents of the elements the model's own pass
// never descends into, whatever the pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <string>

#include "slices3mf/model3mf/ModelPartFilter.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

std::string Filtered(const std::string& text, std::size_t piece)
{
    std::string out;
    M::ModelPartFilter filter([&](const char* bytes, std::size_t size) {
        out.append(bytes, size);
        return true;
    });
    for (std::size_t i = 0; i < text.size(); i += piece) filter.Feed(text.data() + i, std::min(piece, text.size() - i));
    filter.Finish();
    return out;
}

const char* const kRoot = R"(<model xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02")"
                         R"( xmlns:c="http://schemas.microsoft.com/3dmanufacturing/core/2015/02")"
                         R"( xmlns:s="http://schemas.microsoft.com/3dmanufacturing/slice/2015/07")"
                         R"( xmlns:m="http://schemas.microsoft.com/3dmanufacturing/material/2015/02" xmlns:x="urn:other">)";

/// resources as the resources of a model part that binds the core namespace
/// as default and to c, the slice extension to s, the materials to m and
/// another namespace to x.
std::string InResources(const std::string& resources)
{
    return std::string(kRoot) + "<resources>" + resources + "</resources></model>";
}

std::string InObject(const std::string& children) { return InResources("<object id=\"1\">" + children + "</object>"); }

struct Case {
    std::string in;
    std::string out;
};

void ExpectFiltered(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(4096)}) {
            EXPECT_EQ(Filtered(c.in, piece), c.out) << c.in << " in pieces of " << piece;
        }
    }
}

TEST(ModelPartFilter, LeavesOutMeshContentsInAnyPieces)
{
    ExpectFiltered({
        {InObject(R"(<mesh x="1"><v x="0"/></mesh><b/>)"), InObject(R"(<mesh x="1"></mesh><b/>)")},
        {InObject("<mesh>\n<v/>\r\n<t/>\n</mesh>"), InObject("<mesh>\n\n\n</mesh>")},
        {InObject("<mesh><!-- </mesh> --><v/></mesh><b/>"), InObject("<mesh></mesh><b/>")},
        {InObject("<mesh><![CDATA[</mesh>]]><v/></mesh>"), InObject("<mesh></mesh>")},
        {InObject("<mesh><?pi </mesh> ?><v/></mesh  >"), InObject("<mesh></mesh  >")},
        {InObject(R"(<mesh a=">"><v/></mesh>)"), InObject(R"(<mesh a=">"></mesh>)")},
        {InObject(R"(<mesh a="/>"><v/></mesh>)"), InObject(R"(<mesh a="/>"></mesh>)")},
        {InObject(R"(<mesh/><kqam:cli path="a.cli"/>)"), InObject(R"(<mesh/><kqam:cli path="a.cli"/>)")},
        // Elements of the skipped element's own name nest inside it.
        {InObject(R"(<mesh><mesh a=">"><v/></mesh><mesh/><meshes/><v/></mesh><b/>)"), InObject("<mesh></mesh><b/>")},
    });
}

TEST(ModelPartFilter, LeavesOutTheBulkOfTheExtensionsByNamespaceWhateverThePrefix)
{
    ExpectFiltered({
        {InResources(R"(<s:slicestack id="2"><s:slice ztop="1"><s:vertices><s:vertex x="1" y="2"/></s:vertices>)"
                     R"(</s:slice></s:slicestack><object id="1"><c:mesh><c:vertices/></c:mesh></object>)"),
         InResources(R"(<s:slicestack id="2"></s:slicestack><object id="1"><c:mesh></c:mesh></object>)")},
        {InResources("<basematerials><base/></basematerials><m:colorgroup><m:color/></m:colorgroup>"
                     "<m:texture2dgroup><m:tex2coord/></m:texture2dgroup><m:compositematerials><m:composite/>"
                     "</m:compositematerials><m:multiproperties><m:multi/></m:multiproperties>"),
         InResources("<basematerials></basematerials><m:colorgroup></m:colorgroup><m:texture2dgroup></m:texture2dgroup>"
                     "<m:compositematerials></m:compositematerials><m:multiproperties></m:multiproperties>")},
        // A bulk element may declare its own prefix.
        {InResources(R"(<q:slicestack xmlns:q="http://schemas.microsoft.com/3dmanufacturing/slice/2015/07"><v/></q:slicestack>)"),
         InResources(R"(<q:slicestack xmlns:q="http://schemas.microsoft.com/3dmanufacturing/slice/2015/07"></q:slicestack>)")},
    });
}

TEST(ModelPartFilter, PassesWholeWhatLib3MFLooksInto)
{
    ExpectFiltered({
        // Another namespace's elements, and names like the bulk ones in it
        // or under no known prefix.
        {InResources("<x:bulk><object id=\"9\"><mesh><v/></mesh></object><x:mesh><v/></x:mesh></x:bulk>"),
         InResources("<x:bulk><object id=\"9\"><mesh></mesh></object><x:mesh><v/></x:mesh></x:bulk>")},
        {InObject("<meshes><v/></meshes><u:mesh><v/></u:mesh><s:mesh><v/></s:mesh>"),
         InObject("<meshes><v/></meshes><u:mesh><v/></u:mesh><s:mesh><v/></s:mesh>")},
        {InResources(R"(<object id="1"><components><component objectid="2"/></components></object>)"),
         InResources(R"(<object id="1"><components><component objectid="2"/></components></object>)")},
        // Markup outside the elements is not mistaken for them.
        {"<!-- <mesh> --><a><![CDATA[<mesh>]]><c/><?pi <mesh> ?></a>", "<!-- <mesh> --><a><![CDATA[<mesh>]]><c/><?pi <mesh> ?></a>"},
    });
}

TEST(ModelPartFilter, PassesTheRestUnchangedWhereItCannotPlaceTheMarkup)
{
    const std::string longName(M::ModelPartFilter::kMaxName + 1, 'a');
    const std::string longTag = "<object a=\"" + std::string(M::ModelPartFilter::kMaxTag, 'v') + "\"><mesh><v/></mesh></object>";
    ExpectFiltered({
        {"<!DOCTYPE m>" + InObject("<mesh><v/></mesh>"), "<!DOCTYPE m>" + InObject("<mesh><v/></mesh>")},
        // A declaration below the root changes what the prefixes mean below it.
        {InResources(R"(<object xmlns:z="urn:z"><mesh><v/></mesh></object><mesh><v/></mesh>)"),
         InResources(R"(<object xmlns:z="urn:z"><mesh><v/></mesh></object><mesh><v/></mesh>)")},
        {InResources("<" + longName + "><mesh><v/></mesh></" + longName + ">"),
         InResources("<" + longName + "><mesh><v/></mesh></" + longName + ">")},
        {InResources(longTag), InResources(longTag)},
        {InResources("< x><mesh><v/></mesh>"), InResources("< x><mesh><v/></mesh>")},
        {std::string(kRoot) + "<mesh><v/>", std::string(kRoot) + "<mesh>"},
        {"<a><me", "<a><me"},
    });
}

} // namespace

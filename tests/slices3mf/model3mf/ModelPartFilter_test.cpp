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

/// children as the children of an object.
std::string InObject(const std::string& children)
{
    return "<model><resources><object id=\"1\">" + children + "</object></resources></model>";
}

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
        {InObject(R"(<mesh/><kqam:cli path="a.cli"><x/></kqam:cli>)"), InObject(R"(<mesh/><kqam:cli path="a.cli"></kqam:cli>)")},
        {InObject("<meshes><v/></meshes><m:mesh><v/></m:mesh>"), InObject("<meshes></meshes><m:mesh></m:mesh>")},
    });
}

TEST(ModelPartFilter, LeavesOutEveryElementOutsideObjectsItemsAndComponents)
{
    ExpectFiltered({
        // Slice stacks beside the objects, metadata of items and of the model.
        {R"(<model><metadata name="a">text</metadata><resources><s:slicestack id="2"><s:slice ztop="1"><s:vertices>)"
         R"(<s:vertex x="1" y="2"/></s:vertices></s:slice></s:slicestack><object id="1"/></resources>)"
         R"(<build><item objectid="1"><metadatagroup><m/></metadatagroup></item></build></model>)",
         R"(<model><metadata name="a"></metadata><resources><s:slicestack id="2"></s:slicestack><object id="1"/></resources>)"
         R"(<build><item objectid="1"><metadatagroup></metadatagroup></item></build></model>)"},
        // Components under any prefix, their contents left out.
        {InObject(R"(<c:components><c:component objectid="2"><x/></c:component></c:components>)"),
         InObject(R"(<c:components><c:component objectid="2"></c:component></c:components>)")},
        // Elements of the skipped element's own name nest inside it.
        {InObject(R"(<x:bulk><x:bulk a=">"><v/></x:bulk><x:bulk/><x:bulks/><v/></x:bulk><b/>)"),
         InObject("<x:bulk></x:bulk><b/>")},
        {R"(<m><x a="/>"><v/></x><build></build><y><v/></y></m>)", R"(<m><x a="/>"></x><build></build><y></y></m>)"},
        // Markup outside the elements is not mistaken for them.
        {"<!-- <mesh> --><a><![CDATA[<mesh>]]><c/><?pi <x> ?></a>", "<!-- <mesh> --><a><![CDATA[<mesh>]]><c/><?pi <x> ?></a>"},
    });
}

TEST(ModelPartFilter, PassesTheRestUnchangedWhereItCannotPlaceTheMarkup)
{
    const std::string longName(M::ModelPartFilter::kMaxName + 1, 'a');
    const std::string longest(M::ModelPartFilter::kMaxName, 'a');
    ExpectFiltered({
        {"<!DOCTYPE m><m><x><v/></x></m>", "<!DOCTYPE m><m><x><v/></x></m>"},
        {"<m><" + longName + "><v/></" + longName + "></m>", "<m><" + longName + "><v/></" + longName + "></m>"},
        {"<m><" + longest + "><v/></" + longest + "></m>", "<m><" + longest + "></" + longest + "></m>"},
        {"<m>< x><v/></m>", "<m>< x><v/></m>"},
        {"<m><x><v/>", "<m><x>"},
        {"<a><me", "<a><me"},
    });
}

} // namespace

// The model part without the contents of its mesh elements, whatever the
// pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <string>

#include "slices3mf/model3mf/MeshContentFilter.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

// Runs a text through the filter in pieces of a chosen size and compares the collected output with
// the expected text. The sink appends whatever the filter passes on, so the result covers both
// Feed and the closing Finish. Since each case repeats with several sizes, the output must not
// depend on where the input was cut.
std::string Filtered(const std::string& text, std::size_t piece)
{
    std::string out;
    M::MeshContentFilter filter([&](const char* bytes, std::size_t size) {
        out.append(bytes, size);
        return true;
    });
    // The last piece may be shorter; piece must be above 0 or the loop would not advance.
    for (std::size_t i = 0; i < text.size(); i += piece) filter.Feed(text.data() + i, std::min(piece, text.size() - i));
    filter.Finish();
    return out;
}

TEST(MeshContentFilter, LeavesOutMeshContentsInAnyPieces)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Inside a mesh, line feeds survive while carriage returns go, and a closing tag within a
    // comment, CDATA section or processing instruction does not end it.
    const Case cases[] = {
        {R"(<a><mesh x="1"><v x="0"/></mesh><b/></a>)", R"(<a><mesh x="1"></mesh><b/></a>)"},
        {"<mesh>\n<v/>\r\n<t/>\n</mesh>", "<mesh>\n\n\n</mesh>"},
        {"<mesh><!-- </mesh> --><v/></mesh><b/>", "<mesh></mesh><b/>"},
        {"<mesh><![CDATA[</mesh>]]><v/></mesh>", "<mesh></mesh>"},
        {"<mesh><?pi </mesh> ?><v/></mesh  >", "<mesh></mesh  >"},
        {R"(<mesh a=">"><v/></mesh>)", R"(<mesh a=">"></mesh>)"},
        {"<!-- <mesh> --><b/><![CDATA[<mesh>]]><c/>", "<!-- <mesh> --><b/><![CDATA[<mesh>]]><c/>"},
        {"<mesh/><b/><meshes><v/></meshes><m:mesh><v/></m:mesh>", "<mesh/><b/><meshes><v/></meshes><m:mesh><v/></m:mesh>"},
        {"<!DOCTYPE m><mesh><v/></mesh>", "<!DOCTYPE m><mesh><v/></mesh>"},
        {"<mesh><v/>", "<mesh>"},
        {"<a><me", "<a><me"},
    };
    for (const Case& c : cases) {
        // Sizes 1, 3 and 7 cut through tags and names, while 4096 exceeds each input and delivers
        // it whole.
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(4096)}) {
            EXPECT_EQ(Filtered(c.in, piece), c.out) << c.in << " in pieces of " << piece;
        }
    }
}

} // namespace

#pragma once
// A model part passed on without the contents of the bulk elements whose
// contents the model's own pass never reads: the meshes' vertices,
// triangles and beams, the slice stacks, the material groups. They are
// nearly all of a part's bytes and lib3MF reads them; skipping them by a
// byte search is many times faster than parsing them.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace TVX::Mfg::AM::Shared::_3MF {

/// A bulk element is one of a namespace lib3MF reads whose contents lib3MF
/// takes as the element's own: a mesh or base materials of the core, a
/// slice stack of the slice extension, a colour, texture-coordinate,
/// composite or multi-property group of the materials extension. lib3MF
/// looks inside elements of namespaces it does not know (objects and items
/// there count), so those pass whole. A bulk element passes with its start
/// and end tags (and so its attributes) but nothing between them except
/// line ends, so that positions keep their line numbers.
class ModelPartFilter {
public:
    /// Takes bytes passed on; answers false to stop.
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit ModelPartFilter(Sink sink) : m_sink(std::move(sink)) {}

    /// The next bytes of the part. Comments, CDATA sections and processing
    /// instructions are recognised on the way; prefixes are resolved by the
    /// root's declarations and the element's own. A document type
    /// declaration, a namespace declared on an element between the two, a
    /// name longer than kMaxName, a start tag longer than kMaxTag or markup
    /// the filter cannot place ends the filtering: the rest passes
    /// unchanged, for the parser to judge. Answers false once the sink
    /// stopped.
    bool Feed(const char* data, std::size_t size);
    /// Passes on what was held back for lack of bytes at the end.
    bool Finish();

    /// The longest element name and start tag the filter places.
    static constexpr std::size_t kMaxName = 256;
    static constexpr std::size_t kMaxTag = 1u << 16;

private:
    enum class Mode {
        Text, Comment, CData, Instruction, StartTag, EndTag,
        Skip, SkipComment, SkipCData, SkipInstruction, SkipStartTag, SkipEndTag,
        All
    };
    enum class TagName { Read, Incomplete, Unplaced };
    using Bindings = std::vector<std::pair<std::string, std::string>>;

    /// Works through m_buffer; with bFinal nothing is held back.
    bool Process(bool bFinal);
    /// The name of the start tag at i of the buffer into m_tagName;
    /// Incomplete when the bytes end first.
    TagName ReadTagName(std::size_t i, bool bFinal);
    /// The mode after the start tag in m_tagName and m_tag, not empty.
    Mode AfterStartTag();
    /// Passes on [from, to) of the buffer, or only its line ends when the
    /// mode drops bytes.
    bool Emit(std::size_t from, std::size_t to);
    bool Dropping() const;

    Sink m_sink;
    std::string m_buffer;
    Mode m_mode = Mode::Text;
    /// Elements open and passed whole.
    std::size_t m_depth = 0;
    /// The namespaces the root binds, by prefix ("" for the default).
    Bindings m_rootBindings;
    /// The start tag being scanned: its name, and its attributes as written.
    std::string m_tagName;
    std::string m_tag;
    /// The bulk element whose contents are left out, as written, and how
    /// many elements of that name are open inside it, itself included.
    std::string m_skipName;
    std::size_t m_skipNesting = 0;
    char m_quote = 0;
    char m_previous = 0;
    bool m_bStopped = false;
};

} // namespace TVX::Mfg::AM::Shared::_3MF

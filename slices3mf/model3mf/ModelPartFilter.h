#pragma once
// A model part passed on without the contents of the elements that the
// model's own pass never descends into: the meshes' vertices and triangles,
// the slice stacks, the bulk of other extensions. They are nearly all of a
// part's bytes and lib3MF reads them; skipping them by a byte search is
// many times faster than parsing them.
#include <cstddef>
#include <functional>
#include <string>

namespace TVX::Mfg::AM::Shared::_3MF {

/// The filter descends, by local name whatever the prefix, into the root,
/// its resources and build, their objects and items, and the objects'
/// components. Every other element passes with its start and end tags (and
/// so its attributes) but nothing between them except line ends, so that
/// positions keep their line numbers. A name the filter descends into
/// covers every namespace the parser may resolve it to, so nothing the
/// parser would match is ever left out.
class ModelPartFilter {
public:
    /// Takes bytes passed on; answers false to stop.
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit ModelPartFilter(Sink sink) : m_sink(std::move(sink)) {}

    /// The next bytes of the part. Comments, CDATA sections and processing
    /// instructions are recognised on the way. A document type declaration,
    /// a name longer than kMaxName or markup the filter cannot place ends
    /// the filtering: the rest passes unchanged, for the parser to judge.
    /// Answers false once the sink stopped.
    bool Feed(const char* data, std::size_t size);
    /// Passes on what was held back for lack of bytes at the end.
    bool Finish();

    /// The longest element name the filter places.
    static constexpr std::size_t kMaxName = 256;

private:
    enum class Mode {
        Text, Comment, CData, Instruction, StartTag, EndTag,
        Skip, SkipComment, SkipCData, SkipInstruction, SkipStartTag, SkipEndTag,
        All
    };

    /// Works through m_buffer; with bFinal nothing is held back.
    bool Process(bool bFinal);
    enum class TagName { Read, Incomplete, Unplaced };
    /// The name of the start tag at i of the buffer into m_tagName and
    /// whether it is descended into; Incomplete when the bytes end first.
    TagName ReadTagName(std::size_t i, bool bFinal);
    /// Whether an element at depth with this qualified name is descended into.
    static bool Descends(std::size_t depth, const std::string& qualifiedName);
    /// Passes on [from, to) of the buffer, or only its line ends when the
    /// mode drops bytes.
    bool Emit(std::size_t from, std::size_t to);
    bool Dropping() const;

    Sink m_sink;
    std::string m_buffer;
    Mode m_mode = Mode::Text;
    /// Elements open and descended into.
    std::size_t m_depth = 0;
    /// The start tag being scanned: its name, whether it is descended into.
    std::string m_tagName;
    bool m_bDescend = false;
    /// The element whose contents are left out, as written, and how many
    /// elements of that name are open inside it, itself included.
    std::string m_skipName;
    std::size_t m_skipNesting = 0;
    char m_quote = 0;
    char m_previous = 0;
    bool m_bStopped = false;
};

} // namespace TVX::Mfg::AM::Shared::_3MF

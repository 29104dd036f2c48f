#pragma once
// A model part passed on without what lies inside its mesh elements: the
// vertices and triangles, nearly all of a part's bytes, which lib3MF reads
// and the model's own pass never needs. Skipping them by a byte search is
// many times faster than parsing them.
#include <cstddef>
#include <functional>
#include <string>

namespace TVX::Mfg::AM::Shared::_3MF {

class MeshContentFilter {
public:
    /// Takes bytes passed on; answers false to stop.
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit MeshContentFilter(Sink sink) : m_sink(std::move(sink)) {}

    /// The next bytes of the part. Everything between a mesh start tag and
    /// its end tag is left out except its line ends, so that positions keep
    /// their line numbers; comments, CDATA sections and processing
    /// instructions are recognised on the way, and a document type
    /// declaration ends the filtering (the rest passes unchanged). Answers
    /// false once the sink stopped.
    bool Feed(const char* data, std::size_t size);
    /// Passes on what was held back for lack of bytes at the end.
    bool Finish();

private:
    enum class Mode { Text, Comment, CData, Instruction, MeshTag, Mesh, MeshComment, MeshCData, MeshInstruction, EndTag, All };

    /// Works through m_buffer; with bFinal nothing is held back.
    bool Process(bool bFinal);
    /// Passes on [from, to) of the buffer, or only its line ends when the
    /// mode drops bytes.
    bool Emit(std::size_t from, std::size_t to);
    bool Dropping() const;

    Sink m_sink;
    std::string m_buffer;
    Mode m_mode = Mode::Text;
    char m_quote = 0;
    char m_previous = 0;
    bool m_bStopped = false;
};

} // namespace TVX::Mfg::AM::Shared::_3MF

#pragma once
// The whole-job load of a WZA file on several threads. Once the reader has
// opened the job, every sequence knows where its points lie, so the points
// are shared out in units of whole sequences (a layer, or a piece of a large
// one) that workers read with positioned reads of their own and load
// straight into the sequences. The outcome is the one of loading layer by
// layer on one thread: the same points, and on a failure the error of the
// first failing unit in file order, with the layers from its layer on
// holding no points.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

class ToolPathSequence;
class TrumpfWza;
class TrumpfWzaReader;

class WzaParallelLoader {
public:
    /// wza's reader has just opened it; nothing is loaded yet.
    WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader);

    /// Loads every layer on up to nThreads threads, the calling one among
    /// them. False, with nothing loaded, when the job cannot be shared out
    /// (fewer than two units, or the file no longer opens at the size it was
    /// read with): the caller then loads it on its own thread. Raises what
    /// the load of the first failing unit raised.
    bool Load(unsigned nThreads);

    /// The threads a whole-job load uses: TESSSHARED_THREADS when it is a
    /// positive number, else the machine's hardware threads; at most 8.
    /// Read once per process.
    static unsigned ConfiguredThreads();

private:
    struct Unit {
        std::size_t nLayer;
        std::size_t nFirst; // into m_sequences
        std::size_t nEnd;
        std::uint64_t begin; // bytes of the file the unit's points occupy
        std::uint64_t end;
    };

    class Run;

    /// Shares the sequences out into units; false when one is not the
    /// model's own or its position makes no sense.
    bool Plan();
    /// Empties the sequences of every unit from the failing unit's layer on.
    void Undo(std::size_t nFailedUnit);

    TrumpfWza& m_wza;
    TrumpfWzaReader& m_reader;
    std::vector<ToolPathSequence*> m_sequences;
    std::vector<Unit> m_units;
};

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX

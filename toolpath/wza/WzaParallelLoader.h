#pragma once
// The whole-job load of a WZA file on several threads. While the reader
// reads the job's structure, every layer it has read is shared out in units
// of whole sequences (the layer, or a piece of a large one), which workers
// read with positioned reads of their own, straight into the sequences. The
// outcome is the one of reading the structure first and then loading layer
// by layer on one thread: the same points; when the structure fails, its
// error and no points at all; when points fail, the error of the first
// failing unit in file order, with the layers from its layer on holding no
// points.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "toolpath/wza/TrumpfWzaReader.h"

namespace TVX {
namespace System {
namespace CFI {
class PositionedFile;
} // namespace CFI
} // namespace System

namespace Mfg {
namespace AM {
namespace Shared {

class WzaParallelLoader : public TrumpfWzaReader::LayerListener {
public:
    /// Loads the layers of wza's job, read by reader, on up to nThreads
    /// threads, the calling one among them once the structure is read.
    WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader, unsigned nThreads);
    /// Stops the workers of a load that did not finish, dropping its points.
    ~WzaParallelLoader() override;
    WzaParallelLoader(const WzaParallelLoader&) = delete;
    WzaParallelLoader& operator=(const WzaParallelLoader&) = delete;

    /// Shares out the layer just read; the first one starts the workers.
    void LayerRead(IToolPathLayer& layer) override;
    /// Once the structure is read: loads what is left and waits for the
    /// workers. False, with no points loaded, when the job could not be
    /// shared out (a sequence that is not the reader's own, or a file that
    /// no longer opens at the size it was read with): the caller then loads
    /// it on its own thread. Raises the error of the first failing unit.
    bool Finish();
    /// When reading the structure failed: stops the workers and drops every
    /// point they loaded.
    void Abandon();
    /// LayerRead for every layer of a job that is already open, then Finish.
    bool Load();

    /// The threads a whole-job load uses: TESSSHARED_THREADS when it is a
    /// positive number, else the machine's hardware threads; at most 8.
    /// Read once per process.
    static unsigned ConfiguredThreads();

private:
    struct Unit {
        IToolPathLayer* pLayer;
        std::size_t nLayer;
        std::size_t nFirst; // into the layer's sequences
        std::size_t nEnd;
        std::uint64_t begin; // bytes of the file the unit's points occupy
        std::uint64_t end;
    };

    /// Appends the units of a layer; false when it cannot be shared out.
    bool Plan(IToolPathLayer& layer, std::size_t nLayer, std::vector<Unit>& units);
    /// Hands the pending units to the workers, starting them the first time.
    void Publish();
    /// Opens the file for the workers and starts them; false when the file
    /// is not the one that is read.
    bool StartWorkers();
    /// Takes units in file order until none is left, or all that are left
    /// lie after a unit that failed.
    void Work();
    /// No units are shared out any more; the caller loads the job.
    void Decline();
    /// No unit is to come: with bAtOnce the workers stop taking units, else
    /// this thread works with them until none is left; then waits for all.
    void StopWorkers(bool bAtOnce);
    /// Empties the sequences of every unit from the layer of unit nFirst on.
    void Release(std::size_t nFirst);

    TrumpfWza& m_wza;
    TrumpfWzaReader& m_reader;
    const unsigned m_nThreads;
    std::size_t m_nLayersRead = 0;
    /// Units planned and not yet handed to the workers, and their bytes.
    std::vector<Unit> m_pending;
    std::uint64_t m_nPendingBytes = 0;
    bool m_bDeclined = false;
    bool m_bFinished = false;
    std::unique_ptr<TVX::System::CFI::PositionedFile> m_pFile;
    std::uint64_t m_fileSize = 0;
    bool m_bInches = false;
    std::vector<std::thread> m_workers;

    // Shared with the workers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_unitsAdded;
    std::vector<Unit> m_units;
    std::vector<std::exception_ptr> m_errors;
    std::size_t m_nNext = 0;
    std::size_t m_nFirstFailed;
    bool m_bClosed = false;
    bool m_bStopped = false;
};

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX

#pragma once
// The whole-job load of a WZA file on several threads. Once the header is
// read, the layer blocks are found by their sizes alone; workers then read
// whole layers side by side, with positioned reads of their own: the
// layer's sequences and, straight after, their points. This thread hands
// the sequences to their layers in file order and gives them their
// profiles, which depend on the values set before them in the file.
//
// The outcome is that of reading the structure first and then loading
// layer by layer on one thread: the same sequences, profiles and points;
// when the structure fails, the error of its first failing layer, the
// layers before it with their sequences and no points at all; when points
// fail, the error of the first layer whose points fail, with the layers
// from that one on holding no points.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "toolpath/file/PositionedWindow.h"
#include "toolpath/wza/TrumpfWzaReader.h"
#include "toolpath/wza/WzaLayerBlock.h"

namespace TVX::Mfg::AM::Shared {

class WzaParallelLoader : public TrumpfWzaReader::DataReader {
public:
    /// Loads the job that reader reads into wza, on up to nThreads threads,
    /// this one among them.
    WzaParallelLoader(TrumpfWza& wza, TrumpfWzaReader& reader, unsigned nThreads);
    ~WzaParallelLoader() override;
    WzaParallelLoader(const WzaParallelLoader&) = delete;
    WzaParallelLoader& operator=(const WzaParallelLoader&) = delete;

    /// The reader's data section, read in its OpenFile: layers and points.
    /// Raises what the layer-by-layer read of the structure raises.
    void ReadLayers(const LayerList& layers, std::uint64_t dataEnd) override;
    /// After OpenFile: raises the error of the first layer whose points
    /// failed. False when no points were loaded (the file no longer opens
    /// at the size that was read): the caller loads them.
    bool Finish();

    /// The threads a whole-job load uses: TESSSHARED_THREADS when it is a
    /// positive number, else the machine's hardware threads; at most 8.
    /// Read once per process.
    static unsigned ConfiguredThreads();

private:
    /// The values a layer's 'S', 'P' and 'F' set, and what each of its
    /// sequences found current; values not set in the layer come from the
    /// layers before it.
    class ProfileRecorder {
    public:
        struct Values {
            double value[3] = {0.0, 0.0, 0.0}; // speed, laser power, diameter
            bool bSet[3] = {false, false, false};
        };
        void Set(std::uint8_t code, double value);
        std::uint64_t Index();
        const Values& Last() const { return m_current; }
        const std::vector<Values>& Sequences() const { return m_sequences; }

    private:
        Values m_current;
        std::vector<Values> m_sequences;
    };

    struct Layer {
        IToolPathLayer* pLayer = nullptr;
        std::uint64_t begin = 0; // the block's instructions
        std::uint64_t end = 0;
        bool bRead = false;      // its structure is to be read
        WzaLayerBlock::PendingSequences sequences;
        ProfileRecorder profiles;
        std::exception_ptr structureError;
        std::exception_ptr pointsError;
    };

    bool OpenFile();
    /// Finds the layer blocks by their headers, in order, up to the first
    /// header that fails; its error becomes that layer's.
    void FindLayers(const LayerList& layers, std::uint64_t dataEnd);
    /// Runs work(n) for every layer n on the threads, in file order, up to
    /// the first layer whose structure failed.
    template <class Work>
    void RunOnThreads(Work&& work);
    /// A layer's sequences, then their points.
    void ReadLayer(Layer& layer, PositionedWindow& window);
    /// The points of sequences of layer from the window's cursor on; on a
    /// failure none of them keeps points.
    void LoadLayer(Layer& layer, const SequenceList& sequences, PositionedWindow& window);
    /// Hands layer n's sequences to it with their profiles; the values
    /// current after it are left with the reader.
    void AttachLayer(std::size_t n, TrumpfWzaReader::ProfileValues& values);
    /// Empties the sequences of every layer from n on.
    void ReleasePoints(std::size_t n);
    /// The first layer whose points failed, with the points of it and every
    /// later layer released; none when every layer loaded.
    std::size_t ReleaseFromFirstPointsError();

    TrumpfWza& m_wza;
    TrumpfWzaReader& m_reader;
    const unsigned m_nThreads;
    std::unique_ptr<TVX::System::CFI::PositionedFile> m_pFile;
    std::uint64_t m_fileSize = 0;
    bool m_bInches = false;
    bool m_bLoaded = false;
    std::vector<Layer> m_layers;
    std::size_t m_nFirstPointsError;
};

} // namespace TVX::Mfg::AM::Shared

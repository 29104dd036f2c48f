/*
 * Turns plain descriptions of layers, sequences and profiles into toolpath objects, directly
 * through Fill or behind the file interface. A FakeFile keeps copies of the content and behaviour
 * and hands its readers references to them; OpenFile fills the file's path, LoadLayer adds
 * sequences later, and ReadPath looks the points up again by sequence position. That position runs
 * through the whole file, so Fill, LoadLayer and ShapeAt must count it alike. The logs belong to
 * the test and must outlive the file, its readers and its writers.
 */
#pragma once
// Builders of small toolpaths, and a fake file family whose reader serves a
// toolpath described in memory and counts what the file object asks of it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolpath/model/ToolPath.h"
#include "toolpath/file/ToolpathFile.h"
#include "TestSupport.h"
#include "quorv/Error.h"

namespace ToolpathFixtures {

using namespace TVX::Mfg::AM::Shared;

/// Whether a contract report with exactly this text was made.
inline bool Reported(const std::string& text)
{
    for (const auto& report : TestSupport::ReportTexts()) {
        if (report == text) return true;
    }
    return false;
}

// With bVectorMode, xy holds separate vectors of two points each; without it, one line running
// through all the points.
struct SequenceShape {
    std::vector<double> xy;  // x,y pairs
    bool bVectorMode = true;
    std::uint64_t nProfile = 0;
    std::uint64_t nMetaData = 0;
};

struct LayerShape {
    double z = 0.0;
    double thickness = 0.0;
    std::vector<SequenceShape> sequences;
};

struct ProfileValues {
    double speed = 0.0;
    double power = 0.0;
    double diameter = 0.0;
};

/// What a fake file holds on "disk".
struct Content {
    std::vector<LayerShape> layers;
    std::vector<ProfileValues> profiles;
    std::vector<std::vector<std::string>> metaData;
};

// Four points make two vectors in vector mode and three in a connected line. The test for zero
// points keeps the unsigned subtraction from wrapping around.
inline std::uint64_t VectorCount(const SequenceShape& shape)
{
    const std::uint64_t nPoints = shape.xy.size() / 2;
    return shape.bVectorMode ? nPoints / 2 : (nPoints > 0 ? nPoints - 1 : 0);
}

// Returns a raw pointer that the caller has to hand on; Fill passes it to the toolpath.
inline IToolPathProfile* MakeProfile(const ProfileValues& shape)
{
    IToolPathProfile* pProfile = CreateToolPathProfile();
    pProfile->SetSpeed(shape.speed);
    pProfile->SetLaserPower(shape.power);
    pProfile->SetDiameter(shape.diameter);
    return pProfile;
}

inline IToolPathMetaData* MakeRecord(const std::vector<std::string>& typeStrings)
{
    IToolPathMetaData* pRecord = CreateToolPathMetaData();
    for (const auto& typeString : typeStrings) pRecord->AddTypeString(typeString);
    return pRecord;
}

inline TVX::vector<double> Doubles(const std::vector<double>& values)
{
    return TVX::vector<double>(values.begin(), values.end());
}

/// Sequences of a layer shape; positions count sequences from nFirstPosition.
inline SequenceList MakeSequences(const LayerShape& shape, std::uint64_t nFirstPosition)
{
    SequenceList sequences;
    for (std::size_t n = 0; n < shape.sequences.size(); ++n) {
        const SequenceShape& sequenceShape = shape.sequences[n];
        IToolPathSequence* pSequence = CreateToolPathSequence();
        // Positions go on from nFirstPosition, since they are the key by which the fake reader
        // finds the points again.
        pSequence->SetData(sequenceShape.nMetaData, sequenceShape.nProfile, nFirstPosition + n, VectorCount(sequenceShape));
        pSequence->SetVectorMode(sequenceShape.bVectorMode);
        sequences.push_back(pSequence);
    }
    return sequences;
}

// Pairs sequences and shapes by index, so the layer must already hold the sequences made from the
// same shape.
inline void LoadPoints(IToolPathLayer& layer, const LayerShape& shape)
{
    for (std::size_t n = 0; n < shape.sequences.size(); ++n) {
        IToolPathSequence* pSequence = layer.GetSequences()[n];
        // The flag is the reverse of vector mode: true means the points form a connected line.
        pSequence->Set2DPoints(Doubles(shape.sequences[n].xy), !shape.sequences[n].bVectorMode);
    }
}

/// Fills a toolpath as a reader would: profiles, metadata, layers numbered
/// from 1, with their sequences when bWithSequences, points when bWithPoints.
inline void Fill(IToolPath& path, const Content& content, bool bWithSequences, bool bWithPoints)
{
    for (const auto& profile : content.profiles) path.AddProfile(MakeProfile(profile));
    MetaDataList records;
    for (const auto& typeStrings : content.metaData) records.push_back(MakeRecord(typeStrings));
    path.SetMetaData(records);
    LayerList layers;
    for (std::size_t n = 0; n < content.layers.size(); ++n) {
        IToolPathLayer* pLayer = CreateToolPathLayer();
        pLayer->SetZ(content.layers[n].z);
        pLayer->SetThickness(content.layers[n].thickness);
        // LoadLayer takes this 1 off again to find the layer's shape.
        pLayer->SetIndex(n + 1);
        layers.push_back(pLayer);
    }
    path.SetLayers(layers);
    // A lazy reader stops here: the layers have height, thickness and index, and LoadLayer brings
    // the sequences.
    if (!bWithSequences) return;
    // Runs on across layers: with 2, 0 and 3 sequences, the layers start at positions 0, 2 and 2.
    std::uint64_t nPosition = 0;
    for (std::size_t n = 0; n < content.layers.size(); ++n) {
        path.GetLayers()[n]->SetSequences(MakeSequences(content.layers[n], nPosition));
        nPosition += content.layers[n].sequences.size();
        if (bWithPoints) LoadPoints(*path.GetLayers()[n], content.layers[n]);
    }
}

/// Three layers at 0.03, 0.06 and 0.09, 0.03 thick, without sequences.
inline Content ThreeEmptyLayers()
{
    Content content;
    for (double z : {0.03, 0.06, 0.09}) content.layers.push_back({z, 0.03, {}});
    return content;
}

/// What the fake family's readers were asked, shared by every reader that a
/// file makes.
struct ReaderLog {
    int readersMade = 0;
    int readersDeleted = 0;
    int openFiles = 0;
    // Counts calls of Open, including the one OpenFile makes itself in some behaviours; openFiles
    // counts OpenFile.
    int opens = 0;
    int closes = 0;
    int loadLayers = 0;
    // Counts ReadPath and ReadPath3D together, and a ReadPath that raises as well.
    int readPaths = 0;
    std::vector<std::string> openedNames;
};

/// How the fake reader behaves.
struct ReaderBehaviour {
    bool bLazySequences = false;      // sequences only on LoadLayer
    bool bLeaveOpenAfterOpenFile = false;
    // Only reported through CloseAfterOpenFile; the fake reader never closes itself because of it.
    bool bCloseAfterOpenFile = true;
    bool bUses3DPoints = false;
    bool bFailOpenFile = false;       // after opening the stream
    bool bFailOpenFileStd = false;    // a standard exception
    int nFailReadPathAt = -1;         // 0-based ReadPath call that raises
};

// Holds references to content, behaviour and log, so all three must outlive it; even the
// destructor writes to the log. Changes a test makes to the file's content or behaviour reach
// readers that already exist.
class FakeReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    FakeReader(const Content& content, const ReaderBehaviour& behaviour, ReaderLog& log)
        : m_content(content), m_behaviour(behaviour), m_log(log)
    {
        ++m_log.readersMade;
    }
    ~FakeReader() override { ++m_log.readersDeleted; }

    void OpenFile(IToolpathFile* pFile) override
    {
        ++m_log.openFiles;
        m_pFile = pFile;
        m_log.openedNames.push_back(pFile->GetFileName().str());
        // Both failures happen with the stream open and the name logged, which leaves an open
        // reader behind for the caller to deal with. If both are set, the platform error comes
        // first.
        if (m_behaviour.bLeaveOpenAfterOpenFile || m_behaviour.bFailOpenFile || m_behaviour.bFailOpenFileStd) Open();
        if (m_behaviour.bFailOpenFile) ERROR_raise("FakeReader", 1, 4300113, "broken fake file");
        if (m_behaviour.bFailOpenFileStd) throw std::runtime_error("standard failure");
        // Points are never loaded here; they come from ReadPath or ReadPath3D.
        Fill(*pFile->GetPath(), m_content, !m_behaviour.bLazySequences, false);
    }
    void Open() override
    {
        ++m_log.opens;
        m_bOpen = true;
    }
    void Close() override
    {
        ++m_log.closes;
        m_bOpen = false;
    }
    bool IsFileOpen() const override { return m_bOpen; }
    void LoadLayer(IToolPathLayer* pLayer) override
    {
        ++m_log.loadLayers;
        // The index must be at least 1, because 0 would wrap around in the unsigned subtraction.
        const std::size_t n = pLayer->GetIndex() - 1;
        std::uint64_t nPosition = 0;
        // Adds up the sequences of the layers below, which gives the same positions as Fill: after
        // layers with 2 and 3 sequences the next one starts at 5.
        for (std::size_t k = 0; k < n; ++k) nPosition += m_content.layers[k].sequences.size();
        pLayer->SetSequences(MakeSequences(m_content.layers[n], nPosition));
    }
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override
    {
        // The count sits in the shared log, so it runs on from one reader to the next. A setting
        // of 2 raises on the third call, and -1 never matches because the count starts at 0.
        if (m_log.readPaths++ == m_behaviour.nFailReadPathAt) ERROR_raise("FakeReader", 2, 4300113, "read failed");
        const std::vector<double>& xy = ShapeAt(pSequence->GetPosition()).xy;
        return TVX::vector<float>(xy.begin(), xy.end());
    }
    bool CloseAfterOpenFile() const override { return m_behaviour.bCloseAfterOpenFile; }
    bool Uses3DPoints() const override { return m_behaviour.bUses3DPoints; }
    PointVector ReadPath3D(IToolPathSequence* pSequence) override
    {
        ++m_log.readPaths;
        const std::vector<double>& xy = ShapeAt(pSequence->GetPosition()).xy;
        PointVector points;
        // The height is 7.0 whatever the layer's z, and an odd value at the end of xy is ignored.
        for (std::size_t k = 0; k + 1 < xy.size(); k += 2) points.emplace_back(xy[k], xy[k + 1], 7.0);
        return points;
    }
    void Load3DPoints(IToolPathLayer*) override {}

private:
    // Walks the layers and takes off the size of each one passed. With 2, 0 and 3 sequences,
    // position 3 becomes 1 after the first layer, stays 1 after the empty one and picks the second
    // sequence of the third.
    const SequenceShape& ShapeAt(std::uint64_t nPosition) const
    {
        for (const auto& layer : m_content.layers) {
            if (nPosition < layer.sequences.size()) return layer.sequences[nPosition];
            nPosition -= layer.sequences.size();
        }
        throw std::out_of_range("no sequence at that position");
    }

    const Content& m_content;
    const ReaderBehaviour& m_behaviour;
    ReaderLog& m_log;
    IToolpathFile* m_pFile = nullptr;
    bool m_bOpen = false;
};

/// What the fake writer saw.
struct WriterLog {
    int writersMade = 0;
    int writersDeleted = 0;
    std::vector<std::string> targets;
    // Set by the test, unlike the other fields: it makes Write raise.
    bool bFail = false;
};

class FakeWriter : public IPathWriter {
public:
    TVX_PLATFORM_NEW_DELETE
    explicit FakeWriter(WriterLog& log) : m_log(log) { ++m_log.writersMade; }
    ~FakeWriter() override { ++m_log.writersDeleted; }
    void Write(IToolpathFile* pFile) override
    {
        // Logged before the failure, so the target of a failed write is known too.
        m_log.targets.push_back(pFile->GetFileName().str());
        if (m_log.bFail) ERROR_raise("FakeWriter", 1, 4300113, "write failed");
    }
    void WriteContent() override {}

private:
    WriterLog& m_log;
};

/// A file kind of its own, as the real families derive theirs.
class FakeFile : public ToolpathFile {
public:
    TVX_PLATFORM_NEW_DELETE
    FakeFile(const Content& content, const ReaderBehaviour& behaviour, ReaderLog& log, WriterLog* pWriterLog = nullptr)
        : m_content(content), m_behaviour(behaviour), m_log(log), m_pWriterLog(pWriterLog)
    {
    }
    // Makes a new reader on each call, bound to this file's own members, so a reader must not
    // outlive the file.
    IPathReader* CreateReader() override { return new FakeReader(m_content, m_behaviour, m_log); }
    // Without a writer log the file has no writer, and the caller gets null.
    IPathWriter* CreateWriter() override { return m_pWriterLog ? new FakeWriter(*m_pWriterLog) : nullptr; }

    // Copies owned by the file, and public so that a test can change them after construction.
    Content m_content;
    ReaderBehaviour m_behaviour;

private:
    ReaderLog& m_log;
    WriterLog* m_pWriterLog;
};

} // namespace ToolpathFixtures

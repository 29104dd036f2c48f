#pragma once
// A file's reader kept open for a walk over its layers.
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// Opens the file's reader, where it has one that is not open, at the first
/// layer of a walk whose points are still in the file, and keeps it open
/// for as long as the scope lasts, so that each layer loaded in it reads
/// from one stream instead of opening and closing the file again; closes it
/// after, as it was. A walk over layers that all hold their points opens
/// nothing. A reader that cannot open raises as that layer's load would.
class ReaderOpenInScope {
public:
    explicit ReaderOpenInScope(IToolpathFile& file) : m_file(file) {}
    ~ReaderOpenInScope();
    ReaderOpenInScope(const ReaderOpenInScope&) = delete;
    ReaderOpenInScope& operator=(const ReaderOpenInScope&) = delete;

    /// Before layer is loaded in the walk.
    void Before(IToolPathLayer& layer);

private:
    IToolpathFile& m_file;
    IPathReader* m_pOpened = nullptr;
};

} // namespace TVX::Mfg::AM::Shared

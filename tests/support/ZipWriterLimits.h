#pragma once
// Zip writers whose classic records end early, so that small archives take
// the Zip64 records that real ones take beyond 65534 entries and 4 GiB.
#include <cstdint>
#include <memory>

#include "quorv/ZipWriter.h"

namespace TVX::Testing {

struct ZipWriterLimits {
    /// Zip64 records from nEntries entries, and for sizes and offsets from
    /// nBytes bytes, on.
    static std::unique_ptr<TVX::System::CFI::ZipWriter> Make(TVX::System::CFI::ReplacementFile& file,
                                                             std::uint64_t nEntries, std::uint64_t nBytes)
    {
        using TVX::System::CFI::ZipWriter;
        return std::unique_ptr<ZipWriter>(new ZipWriter(file, ZipWriter::Limits{nEntries, nBytes}));
    }
};

} // namespace TVX::Testing

#pragma once
// The compression of every deflated zip entry the platform writes.

namespace TVX::System::CFI {

/// zlib's default trade of speed for size.
constexpr int kZipCompressionLevel = 6;

} // namespace TVX::System::CFI

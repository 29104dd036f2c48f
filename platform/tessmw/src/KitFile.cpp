/*
 * Writes a mesh list to the kit's bin file and reads it back, with a running hash whose final
 * value becomes the trailer. Output and Input mirror each other: both carry the content through
 * Hash from the same start value, and WriteContent and ReadMesh must handle the fields in the same
 * order. Writing needs the total size beforehand and ends with the commit of a replacement file.
 * Reading fills a local list, which replaces the caller's once the counts, the mesh check and the
 * trailer have all held.
 */
#include "KitFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "quorv/ReplacementFile.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kit file's arrays are copied as they lie in memory");

namespace TVX::Mfg::AM::MW {

namespace {

using namespace KitFile;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the hash so far, so bytes fed in pieces give the same value as one pass over all of them.
// The exclusive-or comes before the multiplication, as FNV-1a demands; swapping the two would make
// existing files fail to load.
std::uint64_t Hash(std::uint64_t hash, const void* bytes, std::uint64_t n)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::uint64_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * kFnvPrime;
    return hash;
}

// unique_ptr skips its deleter for null, so a failed fopen does not lead to fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// ------------------------------------------------------------ writing

/// Writes through the hash and a buffer of its own, up to an optional limit
/// of bytes, into a replacement file.
class Output {
public:
    Output(TVX::System::CFI::ReplacementFile& file, std::uint64_t limit) : m_file(file), m_limit(limit)
    {
        m_buffer.reserve(kBufferBytes);
    }
    bool Write(const void* bytes, std::uint64_t n)
    {
        // The first failure sticks: later writes are refused, so no bytes can follow a gap.
        if (!m_bGood) return false;
        // Example: one mesh named "cube" with 3 indices and 9 coordinates takes 136 bytes. With a
        // limit of 68 the first 56 bytes pass, and the 72 bytes of coordinates stop after 12.
        if (m_written + n > m_limit) {
            // The bytes up to the limit reach the file, the rest never do.
            Put(bytes, m_limit - m_written);
            Drain();
            return m_bGood = false;
        }
        m_hash = Hash(m_hash, bytes, n);
        m_written += n;
        return Put(bytes, n);
    }
    bool U32(std::uint32_t v) { return Write(&v, 4); }
    bool U64(std::uint64_t v) { return Write(&v, 8); }
    std::uint64_t HashValue() const { return m_hash; }
    /// Writes out what is buffered; false when any write failed.
    bool Drain()
    {
        if (!m_buffer.empty() && !m_file.Write(m_buffer.data(), m_buffer.size())) m_bGood = false;
        m_buffer.clear();
        return m_bGood;
    }

private:
    static constexpr std::size_t kBufferBytes = 1024 * 1024;

    // The buffer holds at most kBufferBytes, so the subtraction cannot wrap. A block of 1 MiB or
    // more goes straight to the file; the buffer is empty by then, which keeps the bytes in order.
    bool Put(const void* bytes, std::uint64_t n)
    {
        const auto* p = static_cast<const char*>(bytes);
        if (n > kBufferBytes - m_buffer.size() && !Drain()) return false;
        if (n >= kBufferBytes) return m_bGood = m_file.Write(p, static_cast<std::size_t>(n));
        m_buffer.insert(m_buffer.end(), p, p + n);
        return true;
    }

    TVX::System::CFI::ReplacementFile& m_file;
    std::vector<char> m_buffer;
    std::uint64_t m_limit;
    std::uint64_t m_written = 0;
    std::uint64_t m_hash = kFnvOffset;
    bool m_bGood = true;
};

// Must match what WriteContent writes: the sum is the limit given to Output, and one too small
// would cut off a good file.
std::uint64_t FileBytes(const MeshList& meshes)
{
    std::uint64_t n = kHeaderBytes + kTrailerBytes;
    for (const auto& mesh : meshes) {
        n += kMeshHeaderBytes + mesh->name.size() + 4 * mesh->indices.size() + 8 * mesh->vertices.size();
    }
    return n;
}

bool WriteContent(Output& out, const MeshList& meshes)
{
    bool bGood = out.Write(kMagic, sizeof kMagic) && out.U32(kVersion) &&
                 out.U32(static_cast<std::uint32_t>(meshes.size()));
    for (const auto& mesh : meshes) {
        if (!bGood) break;
        bGood = out.U32(mesh->bSupport ? kSupportFlag : 0) && out.U32(static_cast<std::uint32_t>(mesh->name.size())) &&
                out.U64(mesh->indices.size()) && out.U64(mesh->vertices.size()) &&
                out.Write(mesh->name.utf8_str(), mesh->name.size()) &&
                out.Write(mesh->indices.data(), 4 * mesh->indices.size()) &&
                out.Write(mesh->vertices.data(), 8 * mesh->vertices.size());
    }
    // Taken before the trailer is written, because that write changes the running hash as well.
    const std::uint64_t hash = out.HashValue();
    return bGood && out.Write(&hash, 8);
}

// The format has 32 bits for the mesh count and for a name's length; this check makes the casts in
// WriteContent lossless.
bool FitsTheFormat(const MeshList& meshes)
{
    if (meshes.size() > UINT32_MAX) return false;
    for (const auto& mesh : meshes) {
        if (mesh->name.size() > UINT32_MAX) return false;
    }
    return true;
}

} // namespace

bool WriteKitFile(const TVX::UString& path, const MeshList& meshes, bool bGiveUpHalfway)
{
    if (path.empty() || !FitsTheFormat(meshes)) return false;
    // A link at path is replaced, never written through; path keeps what
    // it held until the new file is whole and on disk.
    TVX::System::CFI::ReplacementFile file(path, TVX::System::CFI::LinkAtTarget::Replace);
    if (!file.IsOpen()) return false;
    const std::uint64_t total = FileBytes(meshes);
    Output out(file, bGiveUpHalfway ? total / 2 : total);
    // Drain must come before Commit, or the last bytes would still sit in the buffer when the new
    // file takes its place.
    return WriteContent(out, meshes) && out.Drain() && file.Commit();
}

// ------------------------------------------------------------ reading

namespace {

/// Reads through the hash, never past the bytes before the trailer.
class Input {
public:
    // The subtraction would wrap for a size under 8; ReadKitFile turns such files away first.
    Input(std::FILE* file, std::uint64_t size) : m_file(file), m_left(size - kTrailerBytes) {}
    std::uint64_t Left() const { return m_left; }
    bool Read(void* bytes, std::uint64_t n)
    {
        if (n > m_left || std::fread(bytes, 1, static_cast<std::size_t>(n), m_file) != n) return false;
        m_left -= n;
        m_hash = Hash(m_hash, bytes, n);
        return true;
    }
    bool U32(std::uint32_t& v) { return Read(&v, 4); }
    bool U64(std::uint64_t& v) { return Read(&v, 8); }
    /// n items of the vector's type, when the bytes left hold them.
    template <class T>
    bool Array(TVX::vector<T>& items, std::uint64_t n)
    {
        // Divides instead of multiplying: a damaged count of 2 to the power 61 doubles would wrap
        // to 0 bytes and pass.
        if (n > m_left / sizeof(T)) return false;
        items.resize(static_cast<std::size_t>(n));
        return Read(items.data(), n * sizeof(T));
    }
    /// The trailer matches what was read, and nothing else is left.
    bool Finish()
    {
        std::uint64_t stored = 0;
        // Reads directly, since Read would refuse these 8 bytes as lying past its end.
        if (m_left != 0 || std::fread(&stored, 1, 8, m_file) != 8) return false;
        return stored == m_hash;
    }

private:
    std::FILE* m_file;
    std::uint64_t m_left;
    std::uint64_t m_hash = kFnvOffset;
};

// Gives 0 on failure and for anything but a regular file; the caller rejects that along with files
// that are too short.
std::uint64_t SizeOf(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool ReadMesh(Input& in, MeshData& mesh)
{
    std::uint32_t flags = 0, nameLength = 0;
    std::uint64_t nIndices = 0, nCoordinates = 0;
    if (!in.U32(flags) || !in.U32(nameLength) || !in.U64(nIndices) || !in.U64(nCoordinates)) return false;
    // An unknown flag bit makes the file invalid, so flags of 3 are refused although bit 0 is
    // known. The name length is held against the bytes left before the string is allocated.
    if ((flags & ~kSupportFlag) != 0 || nameLength > in.Left()) return false;
    std::string name(nameLength, '\0');
    if (!in.Read(&name[0], nameLength)) return false;
    mesh.name = TVX::UString(std::move(name));
    mesh.bSupport = (flags & kSupportFlag) != 0;
    return in.Array(mesh.indices, nIndices) && in.Array(mesh.vertices, nCoordinates);
}

} // namespace

bool ReadKitFile(const TVX::UString& path, MeshList& meshes)
{
    File file(std::fopen(path.utf8_str(), "rb"));
    if (!file) return false;
    const std::uint64_t size = SizeOf(file.get());
    if (size < kHeaderBytes + kTrailerBytes) return false;
    Input in(file.get(), size);
    char magic[sizeof kMagic];
    std::uint32_t version = 0, nMeshes = 0;
    if (!in.Read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return false;
    if (!in.U32(version) || version != kVersion || !in.U32(nMeshes)) return false;
    // A mesh takes at least its 24-byte header: with 48 bytes left, a count of 3 is refused before
    // reserve sees it.
    if (nMeshes > in.Left() / kMeshHeaderBytes) return false;
    MeshList read;
    read.reserve(nMeshes);
    for (std::uint32_t n = 0; n < nMeshes; ++n) {
        auto mesh = std::make_shared<MeshData>();
        if (!ReadMesh(in, *mesh) || !MeshProblem(*mesh).empty()) return false;
        read.push_back(std::move(mesh));
    }
    if (!in.Finish()) return false;
    meshes.swap(read);
    return true;
}

} // namespace TVX::Mfg::AM::MW

#pragma once
// A file written in full under a name of its own beside its target and put
// in the target's place only once it is whole and on disk. Until then the
// target stays as it was; when anything fails, nothing of the new file is
// left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorv/UString.h"

namespace TVX::System::CFI {

/// What a symbolic link at the target means to the write.
enum class LinkAtTarget {
    Follow,  ///< the file the link names is replaced and the link stays
    Replace, ///< the link itself is replaced, never written through
};

class ReplacementFile {
public:
    /// Creates the new file exclusively (never through a link) in the
    /// folder of the file to be replaced, with the mode of an existing
    /// target (and the owner's right to write it) from the start, so
    /// content the target keeps from others is never readable by them.
    /// IsOpen tells whether that worked; Error then says why.
    ReplacementFile(const UString& target, LinkAtTarget links);
    /// Removes the new file unless it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return m_handle >= 0; }
    /// The file that is replaced: the target, or with LinkAtTarget::Follow
    /// the file a link there names.
    const std::string& GetTargetName() const { return m_target; }
    /// The new file's name while it is written.
    const std::string& GetTemporaryName() const { return m_temporary; }
    /// The system's error number of the first failure; 0 while none.
    int Error() const { return m_error; }

    /// Appends size bytes; false once any write failed, and for every call
    /// after that.
    bool Write(const void* bytes, std::size_t size);
    /// Writes size bytes at offset from the file's start, over what lies
    /// there or past its end; the next Write still appends after the
    /// furthest byte written. False once any write failed.
    bool WriteAt(std::uint64_t offset, const void* bytes, std::size_t size);
    /// Flushes the new file to disk, closes it, gives it the target's mode
    /// and renames it over the target, then flushes the folder. False when
    /// any step fails: the target is then as it was and the new file gone.
    bool Commit();

    enum class NewName { Written, Taken, Failed };
    /// Like Commit, but the new file takes name (in the same folder) only
    /// when no file has that name: Taken, and the new file kept for another
    /// name, when one has.
    NewName CommitAsNew(const std::string& name);

private:
    bool Fail();
    bool FlushAndClose();
    void RemoveTemporary();

    std::string m_target;
    std::string m_folder;
    std::string m_temporary;
    int m_handle = -1;
    int m_error = 0;
    /// Bytes from the file's start to the furthest byte written.
    std::uint64_t m_end = 0;
    bool m_bClosed = false;
    /// The mode the target had; -1 when there was no target.
    int m_targetMode = -1;
};

} // namespace TVX::System::CFI

/*
 * Finds the file that a linked target finally names and moves a finished temporary file into its
 * place. GuardTemporary serves the time of writing and ReplaceTarget the end of it; both take the
 * mode from the target if it is an existing regular file.
 */
#include "toolpath/file/FileReplacement.h"

#include <filesystem>
#include <system_error>

namespace TVX::Mfg::AM::Shared {

namespace fs = std::filesystem;

namespace {

/// Links followed at most; a longer chain (or a loop) stops there.
constexpr int kMaxLinks = 40;

/// The permissions of an existing regular file at path.
bool RegularFilePermissions(const std::string& path, fs::perms& permissions)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    permissions = status.permissions();
    return true;
}

} // namespace

TVX::UString ResolveLinkedTarget(const TVX::UString& target)
{
    fs::path path(target.str());
    for (int nLinks = 0; nLinks < kMaxLinks; ++nLinks) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error) break;
        const fs::path next = fs::read_symlink(path, error);
        if (error) break;
        // A link /a/job naming data/x leads to /a/data/x; without the parent folder the name would
        // be looked up from the working directory.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return TVX::UString(path.string());
}

void GuardTemporary(const std::string& temporary, const std::string& target)
{
    fs::perms permissions;
    if (!RegularFilePermissions(target, permissions)) return;
    std::error_code ignored;
    // A read-only target of mode 0444 gives 0644 here; ReplaceTarget later restores 0444.
    fs::permissions(temporary, permissions | fs::perms::owner_write, ignored);
}

bool ReplaceTarget(const std::string& temporary, const std::string& target)
{
    fs::perms permissions;
    std::error_code error;
    if (RegularFilePermissions(target, permissions)) {
        // Set before the rename, so the target's name never shows the new content with another
        // mode.
        fs::permissions(temporary, permissions, error);
        if (error) return false;
    }
    fs::rename(temporary, target, error);
    return !error;
}

} // namespace TVX::Mfg::AM::Shared

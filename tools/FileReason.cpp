/*
 * Builds the text that goes with a failed file's path in an error line. One function looks at the
 * path's folder to say why writing would fail, another asks the content detection what an input
 * holds, and the last joins path, message and reason. An empty reason means there is nothing to
 * add, and the joining step relies on that.
 */
#include "FileReason.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Inspect {

namespace {

namespace fs = std::filesystem;

std::string Message(std::errc error) { return std::make_error_code(error).message(); }

} // namespace

std::string WriteReason(const std::string& path)
{
    std::error_code error;
    // Taking the error code keeps a system error from throwing here while another failure is being
    // reported.
    if (fs::is_directory(path, error)) return Message(std::errc::is_a_directory);
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as out.bin has no parent path, so the current folder is checked.
    if (folder.empty()) folder = ".";
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return Message(std::errc::no_such_file_or_directory);
    if (!fs::is_directory(status)) return Message(std::errc::not_a_directory);
    return {};
}

std::string KindReason(const std::string& path, const std::vector<InputKind>& kinds)
{
    std::string reason;
    const InputKind kind = TVX::Mfg::AM::Shared::DetectFileKind(path, &reason);
    if (kind == InputKind::Unknown) return reason;
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return {};
    return std::string("it holds ") + KindDescription(kind);
}

const char* KindDescription(InputKind kind)
{
    switch (kind) {
    case InputKind::Wza: return "a WZA job";
    case InputKind::Cli: return "a CLI slice file";
    case InputKind::Toolpath3mf: return "a 3MF toolpath";
    case InputKind::BuildPackage3mf: return "a 3MF build package";
    case InputKind::KitFile: return "a toolpath kit file";
    case InputKind::Toolpath3mfx: return "a toolpath-extension package";
    case InputKind::Unknown: break;
    }
    return "nothing this library reads";
}

std::string AboutFile(const std::string& path, const std::string& message, const std::string& reason)
{
    std::string text = path + ": " + message;
    if (!reason.empty() && message.find(reason) == std::string::npos) text += " (" + reason + ")";
    return text;
}

} // namespace Inspect

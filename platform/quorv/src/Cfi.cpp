/*
 * Answers file and directory requests through POSIX calls, with results given as status codes,
 * booleans or newly allocated strings, which the receiver frees with SM_free. A directory listing
 * runs as open, repeated reads, then close: the open stores a DIR* in a mutex-guarded map and
 * gives out an int, by which the reads and the close find it. The functions that join or take
 * apart paths work on the text alone and do not ask the file system. Counters beside the map
 * record calls and let tests make a set number of coming calls fail.
 */
#include "quorv/Cfi.h"
#include "quorv/Memory.h"
#include "quorv/Testing.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_handlesMutex;
std::map<int, DIR*> g_handles;
// Handle numbers only go up, so the number of a closed directory is not given to a later one.
int g_nextHandle = 3;
std::atomic<int> g_closeCalls{0};
std::atomic<int> g_deleteDirectoryCalls{0};
std::atomic<int> g_failMerge{0};
std::atomic<int> g_failOpenDirectory{0};
std::atomic<int> g_namelessEntries{0};
std::atomic<int> g_freeHeaderCalls{0};
std::atomic<int> g_caseProcessing{1};

// A negative length means text ends at its null; otherwise exactly length bytes are taken, so a
// caller can pass the front part of a longer path.
std::string Text(const char* text, int length)
{
    if (!text) return std::string();
    return length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
}

int Hand(const std::string& value, char** out)
{
    if (!out) return CFI_FAILURE;
    *out = SM_strdup(value.c_str());
    return CFI_SUCCESS;
}

std::string::size_type LastSeparator(const std::string& path)
{
    return path.find_last_of('/');
}

// Works depth first, since rmdir takes only an empty directory. A failure further down is
// remembered but does not stop the loop, so as much as possible is removed.
int RemoveTree(const std::string& path)
{
    struct stat info;
    // lstat sees a symbolic link itself, so a link to a directory is unlinked and the tree it
    // points to is left alone.
    if (lstat(path.c_str(), &info) != 0) return CFI_FAILURE;
    if (!S_ISDIR(info.st_mode)) return unlink(path.c_str()) == 0 ? CFI_SUCCESS : CFI_FAILURE;
    DIR* dir = opendir(path.c_str());
    if (!dir) return CFI_FAILURE;
    int result = CFI_SUCCESS;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (RemoveTree(path + "/" + entry->d_name) != CFI_SUCCESS) result = CFI_FAILURE;
    }
    closedir(dir);
    if (rmdir(path.c_str()) != 0) result = CFI_FAILURE;
    return result;
}

} // namespace

// Follows links, so a link to a regular file counts; a directory, a null path and a failing stat
// all give CFI_NOT_FOUND.
int CFI_ask_file_exist(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode) ? CFI_SUCCESS : CFI_NOT_FOUND;
}

int CFI_ask_directory_exist(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? CFI_SUCCESS : CFI_NOT_FOUND;
}

bool CFI_is_file(const char* path)
{
    return CFI_ask_file_exist(path) == CFI_SUCCESS;
}

bool CFI_ask_directory_writeable(const char* path)
{
    // Making or removing an entry takes both write and search permission on the directory.
    return CFI_ask_directory_exist(path) == CFI_SUCCESS && access(path, W_OK | X_OK) == 0;
}

int CFI_create_directory(const char* path)
{
    return path && mkdir(path, 0777) == 0 ? CFI_SUCCESS : CFI_FAILURE;
}

int CFI_delete_directory_recursively(const char* path)
{
    ++g_deleteDirectoryCalls;
    if (!path || !*path) return CFI_FAILURE;
    return RemoveTree(path);
}

int CFI_delete_file(const char* path, int)
{
    return path && unlink(path) == 0 ? CFI_SUCCESS : CFI_FAILURE;
}

int CFI_merge_filespec(const char* directory, const char* name, int length, char** out)
{
    if (g_failMerge > 0) {
        --g_failMerge;
        return CFI_FAILURE;
    }
    if (!directory || !name) return CFI_FAILURE;
    std::string joined = directory;
    // One slash between the parts: "a" and "a/" with "b" both give "a/b", while an empty directory
    // gives just "b".
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined += Text(name, length);
    return Hand(joined, out);
}

int CFI_split_filespec(const char* path, int length, char** directory, char** name)
{
    if (!path) return CFI_FAILURE;
    const std::string full = Text(path, length);
    const auto at = LastSeparator(full);
    // A separator at index 0 is kept as the root: "/a" splits into "/" and "a", "/a/b" into "/a"
    // and "b", and "a" into "" and "a".
    const std::string dir = at == std::string::npos ? std::string() : full.substr(0, at == 0 ? 1 : at);
    const std::string leaf = at == std::string::npos ? full : full.substr(at + 1);
    if (directory) *directory = SM_strdup(dir.c_str());
    if (name) *name = SM_strdup(leaf.c_str());
    return CFI_SUCCESS;
}

int CFI_append_delimiter(const char* directory, char** out)
{
    if (!directory) return CFI_FAILURE;
    std::string text = directory;
    if (text.empty() || text.back() != '/') text.push_back('/');
    return Hand(text, out);
}

int CFI_ask_file_dates(const char* path, int length, int* created, int* modified, int* accessed)
{
    struct stat info;
    if (!path || stat(Text(path, length).c_str(), &info) != 0) return CFI_NOT_FOUND;
    if (created) *created = static_cast<int>(info.st_ctime);
    if (modified) *modified = static_cast<int>(info.st_mtime);
    if (accessed) *accessed = static_cast<int>(info.st_atime);
    return CFI_SUCCESS;
}

int CFI_get_simple_name(const char* path, int length, char** out)
{
    if (!path) return CFI_FAILURE;
    const std::string leaf = std::filesystem::path(Text(path, length)).filename().string();
    // A path ending in a slash has no leaf: "a/" fails here, while CFI_split_filespec succeeds
    // with an empty name.
    if (leaf.empty()) return CFI_FAILURE;
    return Hand(leaf, out);
}

int CFI_ask_os_leaf(const char* path, char** out)
{
    return CFI_get_simple_name(path, -1, out);
}

// Drops the last extension only and keeps the directories: "d/x.tar.gz" becomes "d/x.tar".
int CFI_remove_extension(const char* name, int length, char** out)
{
    if (!name) return CFI_FAILURE;
    // The leading dot of a leaf (".profile") and the leaves "." and ".."
    // start no extension.
    const std::string text = std::filesystem::path(Text(name, length)).replace_extension().string();
    if (text.empty()) return CFI_FAILURE;
    return Hand(text, out);
}

int CFI_ask_directory(const char* path, int length, char** out)
{
    if (!path) return CFI_FAILURE;
    const std::string full = Text(path, length);
    const auto at = LastSeparator(full);
    // A bare leaf is a failure here, where CFI_split_filespec gives an empty directory.
    if (at == std::string::npos) return CFI_FAILURE;
    return Hand(full.substr(0, at == 0 ? 1 : at), out);
}

int CFI_open_directory(const char* directory, int, const char*, int* handle)
{
    if (!directory || !handle) return CFI_FAILURE;
    if (g_failOpenDirectory > 0) {
        --g_failOpenDirectory;
        return CFI_FAILURE;
    }
    DIR* dir = opendir(directory);
    if (!dir) return CFI_FAILURE;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    *handle = g_nextHandle++;
    g_handles[*handle] = dir;
    return CFI_SUCCESS;
}

int CFI_read_next_directory_entry(int handle, CFI_filter_fn filter, CFI_header_s* header)
{
    if (!header) return CFI_FAILURE;
    DIR* dir = nullptr;
    {
        // Held for the lookup only: the filter below may then open or close other directories,
        // which would deadlock under this lock.
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        auto it = g_handles.find(handle);
        if (it == g_handles.end()) return CFI_FAILURE;
        dir = it->second;
    }
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (g_namelessEntries > 0) {
            --g_namelessEntries;
            header->h_nam = nullptr;
        } else {
            header->h_nam = SM_strdup(entry->d_name);
        }
        header->h_is_directory = entry->d_type == DT_DIR ? 1 : 0;
        header->h_size = 0;
        // The filter sees the filled header. The name of a rejected entry is freed before the next
        // entry overwrites it, else it would leak.
        if (filter && !filter(header)) {
            CFI_free_file_header(header);
            continue;
        }
        return CFI_SUCCESS;
    }
    return CFI_NOT_FOUND;
}

void CFI_free_file_header(CFI_header_s* header)
{
    if (!header) return;
    ++g_freeHeaderCalls;
    SM_free(header->h_nam);
    header->h_nam = nullptr;
}

int CFI_close_file(int handle, int)
{
    ++g_closeCalls;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = g_handles.find(handle);
    // An erased handle is no longer found, so closing twice fails instead of reaching closedir
    // again.
    if (it == g_handles.end()) return CFI_FAILURE;
    closedir(it->second);
    g_handles.erase(it);
    return CFI_SUCCESS;
}

// Ignores case and one leading dot of extension: for "a.TXT" and ".txt" the dot is looked for at 5
// - 3 - 1 = 1, then the last three letters are compared.
bool CFI_is_extension_found(const char* name, const char* extension)
{
    if (!name || !extension) return false;
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    const std::string text = name;
    if (text.size() < ext.size() + 1) return false;
    if (text[text.size() - ext.size() - 1] != '.') return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        // tolower is undefined for a negative char, which a byte above 127 can be.
        const auto a = static_cast<unsigned char>(text[text.size() - ext.size() + i]);
        const auto b = static_cast<unsigned char>(ext[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// Returns the former state for CFI_restore_upper_lower_processing: nested calls get 1, then 0, and
// restoring in reverse order ends at 1 again.
int CFI_disable_upper_lower_processing()
{
    return g_caseProcessing.exchange(0);
}

void CFI_restore_upper_lower_processing(int state)
{
    g_caseProcessing = state;
}

char CFI_path_separator()
{
    return '/';
}

namespace TVX::Testing {
int OpenDirectoryHandles()
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    return static_cast<int>(g_handles.size());
}
int CloseFileCalls() { return g_closeCalls; }
int DeleteDirectoryCalls() { return g_deleteDirectoryCalls; }
// For these three, n is how many coming calls or entries are affected; a new value replaces what
// is left of the last.
void FailNextMergeFilespec(int n) { g_failMerge = n; }
void FailNextOpenDirectory(int n) { g_failOpenDirectory = n; }
void NamelessNextDirectoryEntries(int n) { g_namelessEntries = n; }
int FreeFileHeaderCalls() { return g_freeHeaderCalls; }
} // namespace TVX::Testing

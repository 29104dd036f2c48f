#pragma once
// The platform's file and directory calls. Each returns CFI_SUCCESS (0) on
// success, and the existence tests return it for an existing entry. Text
// returned through a char** belongs to the caller, released with SM_free.
// A length argument of -1 means the text is zero-terminated.

#define CFI_SUCCESS 0
#define CFI_FAILURE 1
#define CFI_NOT_FOUND 2

/// One directory entry; h_nam is its name.
struct CFI_header_s {
    char* h_nam = nullptr;
    long long h_size = 0;
    int h_is_directory = 0;
};

typedef int (*CFI_filter_fn)(const CFI_header_s*);

int CFI_ask_file_exist(const char* path);
int CFI_ask_directory_exist(const char* path);
/// True when path names an existing regular file.
bool CFI_is_file(const char* path);
/// True when path names an existing directory in which files can be created.
bool CFI_ask_directory_writeable(const char* path);
int CFI_create_directory(const char* path);
/// Deletes a tree; symbolic links are removed, never followed.
int CFI_delete_directory_recursively(const char* path);
int CFI_delete_file(const char* path, int flags);
int CFI_merge_filespec(const char* directory, const char* name, int length, char** out);
int CFI_split_filespec(const char* path, int length, char** directory, char** name);
int CFI_append_delimiter(const char* directory, char** out);
int CFI_ask_file_dates(const char* path, int length, int* created, int* modified, int* accessed);
/// The name part of a path, with its extension.
int CFI_get_simple_name(const char* path, int length, char** out);
int CFI_ask_os_leaf(const char* path, char** out);
int CFI_remove_extension(const char* name, int length, char** out);
/// The directory part of a path.
int CFI_ask_directory(const char* path, int length, char** out);
int CFI_open_directory(const char* directory, int bufferSize, const char* pattern, int* handle);
/// 0 while there was an entry to read into the header.
int CFI_read_next_directory_entry(int handle, CFI_filter_fn filter, CFI_header_s* header);
void CFI_free_file_header(CFI_header_s* header);
int CFI_close_file(int handle, int flags);
/// True when the name ends in "." + extension, ignoring case.
bool CFI_is_extension_found(const char* name, const char* extension);
/// Turns the platform's letter-case conversion off; returns the previous state.
int CFI_disable_upper_lower_processing();
void CFI_restore_upper_lower_processing(int state);
/// The platform's path separator.
char CFI_path_separator();

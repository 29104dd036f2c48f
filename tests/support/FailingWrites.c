/* A write that fails at its k-th call, for tests of writers on full or
 * failing disks. Preloaded (LD_PRELOAD) into a test process; the calls
 * that make, fill, flush, close and rename files are counted, but only for
 * files in one folder, so the test's own output is never touched.
 *
 *   FAILING_WRITES_DIR    the folder whose files count (required)
 *   FAILING_WRITES_AT     the call that fails, from 1; 0 or unset: none
 *   FAILING_WRITES_ERRNO  "ENOSPC" (the default) or "EIO"
 *
 * A failed close still closes its file, as the system's does. The process
 * asks FailingWritesCalls() how many calls counted and
 * FailingWritesInjected() whether the failure was made, and
 * FailingWritesCall() which call it was ("" before it). */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long g_calls;
static long g_injected;
static const char* g_failedCall = "";

long FailingWritesCalls(void) { return __atomic_load_n(&g_calls, __ATOMIC_SEQ_CST); }
long FailingWritesInjected(void) { return __atomic_load_n(&g_injected, __ATOMIC_SEQ_CST); }
const char* FailingWritesCall(void) { return g_failedCall; }

static const char* Folder(void)
{
    const char* folder = getenv("FAILING_WRITES_DIR");
    return folder && *folder ? folder : NULL;
}

/* path names the folder or lies in it. */
static int InFolder(const char* path)
{
    const char* folder = Folder();
    if (!folder || !path) return 0;
    const size_t n = strlen(folder);
    return strncmp(path, folder, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

static int FdInFolder(int fd)
{
    char link[64];
    char path[4096];
    if (!Folder()) return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    return InFolder(path);
}

/* Counts one call that concerns the folder; true when it is to fail, with
 * errno set. */
static int Fails(const char* call, int bConcerned)
{
    if (!bConcerned) return 0;
    const long nCall = __atomic_add_fetch(&g_calls, 1, __ATOMIC_SEQ_CST);
    const char* at = getenv("FAILING_WRITES_AT");
    if (!at || atol(at) != nCall) return 0;
    const char* error = getenv("FAILING_WRITES_ERRNO");
    g_failedCall = call;
    __atomic_store_n(&g_injected, 1, __ATOMIC_SEQ_CST);
    errno = error && strcmp(error, "EIO") == 0 ? EIO : ENOSPC;
    return 1;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, #name))

static int Creates(int flags) { return (flags & O_CREAT) != 0; }

/* open or open64, named call, once its mode is known. */
static int Open(const char* call, const char* path, int flags, mode_t mode)
{
    if (Fails(call, Creates(flags) && InFolder(path))) return -1;
    return ((int (*)(const char*, int, ...))dlsym(RTLD_NEXT, call))(path, flags, mode);
}

#define MODE_OF(flags, mode)                                          \
    va_list arguments;                                                \
    va_start(arguments, flags);                                       \
    const mode_t mode = Creates(flags) ? (mode_t)va_arg(arguments, int) : 0; \
    va_end(arguments)

int open(const char* path, int flags, ...)
{
    MODE_OF(flags, mode);
    return Open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_OF(flags, mode);
    return Open("open64", path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t n)
{
    if (Fails("write", FdInFolder(fd))) return -1;
    return REAL(write, ssize_t (*)(int, const void*, size_t))(fd, bytes, n);
}

ssize_t writev(int fd, const struct iovec* pieces, int n)
{
    if (Fails("writev", FdInFolder(fd))) return -1;
    return REAL(writev, ssize_t (*)(int, const struct iovec*, int))(fd, pieces, n);
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset)
{
    if (Fails("pwrite", FdInFolder(fd))) return -1;
    return REAL(pwrite, ssize_t (*)(int, const void*, size_t, off_t))(fd, bytes, n, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset)
{
    if (Fails("pwrite64", FdInFolder(fd))) return -1;
    return REAL(pwrite64, ssize_t (*)(int, const void*, size_t, off64_t))(fd, bytes, n, offset);
}

int fsync(int fd)
{
    if (Fails("fsync", FdInFolder(fd))) return -1;
    return REAL(fsync, int (*)(int))(fd);
}

int fdatasync(int fd)
{
    if (Fails("fdatasync", FdInFolder(fd))) return -1;
    return REAL(fdatasync, int (*)(int))(fd);
}

int fchmod(int fd, mode_t mode)
{
    if (Fails("fchmod", FdInFolder(fd))) return -1;
    return REAL(fchmod, int (*)(int, mode_t))(fd, mode);
}

int close(int fd)
{
    /* Only files written count: a folder or a file read closes alike. */
    const int flags = fcntl(fd, F_GETFL);
    const int bWritten = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && FdInFolder(fd);
    const int bFails = Fails("close", bWritten);
    const int error = errno;
    const int result = REAL(close, int (*)(int))(fd);
    if (!bFails) return result;
    errno = error;
    return -1;
}

int rename(const char* from, const char* to)
{
    if (Fails("rename", InFolder(from) || InFolder(to))) return -1;
    return REAL(rename, int (*)(const char*, const char*))(from, to);
}

int link(const char* from, const char* to)
{
    if (Fails("link", InFolder(from) || InFolder(to))) return -1;
    return REAL(link, int (*)(const char*, const char*))(from, to);
}

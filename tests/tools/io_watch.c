/* Preloaded into a tool under test (LD_PRELOAD): records how it opens files and makes
 * the output side fail where a test asks.
 *   NALO_OPEN_LOG=FILE    each open appends "R path" (read-only) or "W path" (for writing)
 *   NALO_FAIL_MKDIR=NAME  mkdir of a folder named NAME fails with EACCES
 *   NALO_FULL_AFTER=N     writes to regular files fail with ENOSPC once N bytes went out
 * Standard input, output and error are never touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Makes raw system calls because open and write are replaced in this library: open would lead back
   here without end, and write would charge the log's own bytes to NALO_FULL_AFTER. */
static void LogOpen(const char* path, int flags) {
    const char* log = getenv("NALO_OPEN_LOG");
    if (log == NULL || path == NULL) return;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    /* O_RDWR counts as writing too, since anything but O_RDONLY gives "W". */
    const char* mode = (flags & O_ACCMODE) == O_RDONLY ? "R " : "W ";
    syscall(SYS_write, fd, mode, 2);
    syscall(SYS_write, fd, path, strlen(path));
    syscall(SYS_write, fd, "\n", 1);
    syscall(SYS_close, fd);
}

/* The caller passes a mode only when the flags can create a file, and reading an absent argument
   is undefined. O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; otherwise
   opening a plain directory would look like a creating call. */
static int ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

/* Stamps out a replacement for one open function. RTLD_NEXT looks up the definition that follows
   this library in the search order, where a plain call by name would only reach the replacement
   again. The log line is written before the real call, so opens that fail are recorded as well. */
#define OPEN_LIKE(name)                                                           \
    int name(const char* path, int flags, ...) {                                  \
        va_list args;                                                             \
        va_start(args, flags);                                                    \
        int mode = ModeArgument(flags, args);                                     \
        va_end(args);                                                             \
        LogOpen(path, flags);                                                     \
        int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #name);             \
        return real(path, flags, mode);                                           \
    }
/* The log gets `path` as the caller gave it; a relative one is not joined to the folder behind
   `at`. */
#define OPENAT_LIKE(name)                                                         \
    int name(int at, const char* path, int flags, ...) {                          \
        va_list args;                                                             \
        va_start(args, flags);                                                    \
        int mode = ModeArgument(flags, args);                                     \
        va_end(args);                                                             \
        LogOpen(path, flags);                                                     \
        int (*real)(int, const char*, int, ...) = dlsym(RTLD_NEXT, #name);        \
        return real(at, path, flags, mode);                                       \
    }
OPEN_LIKE(open)
OPEN_LIKE(open64)
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

int __open_2(const char* path, int flags) { return open(path, flags); }
/* Code built with _FORTIFY_SOURCE can call this instead of open64 when it passes no mode;
   forwarding to the replacement gets those opens logged too. */
int __open64_2(const char* path, int flags) { return open64(path, flags); }

/* Only the last path component is compared: with NAME set to photos, both "photos" and
   "/out/photos" are refused, while "/photos/a" goes through. */
int mkdir(const char* path, mode_t mode) {
    const char* refused = getenv("NALO_FAIL_MKDIR");
    const char* slash = strrchr(path, '/');
    if (refused != NULL && strcmp(slash != NULL ? slash + 1 : path, refused) == 0) {
        errno = EACCES;
        return -1;
    }
    int (*real)(const char*, mode_t) = dlsym(RTLD_NEXT, "mkdir");
    return real(path, mode);
}

/* How many of `count` bytes to `fd` may still go out before the disk is "full". */
static size_t Room(int fd, size_t count) {
    /* One running total for the process, shared by write, pwrite and pwrite64 whichever regular
       file they go to. */
    static unsigned long long written = 0;
    const char* limit = getenv("NALO_FULL_AFTER");
    struct stat info;
    if (limit == NULL || fd <= 2 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return count;
    unsigned long long most = strtoull(limit, NULL, 10);
    /* With a limit of 100, a first write of 60 gets 60, a second of 60 gets the remaining 40, and
       a third gets 0. Testing written >= most first keeps the unsigned subtraction from wrapping. */
    size_t room = written >= most ? 0 : (size_t)(most - written < count ? most - written : count);
    written += room;
    return room;
}

ssize_t write(int fd, const void* data, size_t count) {
    size_t room = Room(fd, count);
    /* A write of zero bytes also gets no room, but it is not an error and goes on to the real
       call. */
    if (room == 0 && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    /* Passes `room`, not `count`: the write that crosses the limit comes back short, as on a disk
       filling up, and ENOSPC appears only at the next one. */
    return real(fd, data, room);
}

/* The positioned writes follow the same rule as write. Bytes are counted as they go out, wherever
   `at` points, so writing the same range twice uses up its length twice. */
#define PWRITE_LIKE(name)                                                         \
    ssize_t name(int fd, const void* data, size_t count, off_t at) {              \
        size_t room = Room(fd, count);                                            \
        if (room == 0 && count > 0) {                                             \
            errno = ENOSPC;                                                       \
            return -1;                                                            \
        }                                                                         \
        ssize_t (*real)(int, const void*, size_t, off_t) = dlsym(RTLD_NEXT, #name); \
        return real(fd, data, room, at);                                          \
    }
PWRITE_LIKE(pwrite)
PWRITE_LIKE(pwrite64)

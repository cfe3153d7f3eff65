// Loaded before the C library (LD_PRELOAD) into a program a test runs: every
// open of a file without a name (O_TMPFILE) is answered as a file system
// that cannot make one answers it, ZELK_NO_UNNAMED saying how (EOPNOTSUPP
// or EISDIR); every other open goes on as it would. With ZELK_NO_LINKS set
// (EPERM or EOPNOTSUPP), every making of a link is answered so, as on a
// file system that makes no links (FAT).
#undef _FORTIFY_SOURCE  // its inline open would stand in for the one below
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

int refused(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
    const char* how = getenv("ZELK_NO_UNNAMED");
    if (!how || !*how) return 0;
    errno = strcmp(how, "EISDIR") == 0 ? EISDIR : EOPNOTSUPP;
    return 1;
}

mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

#define FORWARD_OPEN(name)                                                        \
    int name(const char* path, int flags, ...) {                                  \
        va_list ap;                                                               \
        va_start(ap, flags);                                                      \
        const mode_t mode = modeOf(flags, ap);                                    \
        va_end(ap);                                                               \
        if (refused(flags)) return -1;                                            \
        int (*next)(const char*, int, ...) = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, #name)); \
        return next(path, flags, mode);                                           \
    }

#define FORWARD_OPENAT(name)                                                      \
    int name(int dir, const char* path, int flags, ...) {                         \
        va_list ap;                                                               \
        va_start(ap, flags);                                                      \
        const mode_t mode = modeOf(flags, ap);                                    \
        va_end(ap);                                                               \
        if (refused(flags)) return -1;                                            \
        int (*next)(int, const char*, int, ...) = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, #name)); \
        return next(dir, path, flags, mode);                                      \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)

static int noLinks() {
    const char* how = getenv("ZELK_NO_LINKS");
    if (!how || !*how) return 0;
    errno = strcmp(how, "EOPNOTSUPP") == 0 ? EOPNOTSUPP : EPERM;
    return 1;
}

int symlink(const char* target, const char* path) {
    if (noLinks()) return -1;
    int (*next)(const char*, const char*) = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "symlink"));
    return next(target, path);
}

int symlinkat(const char* target, int dir, const char* path) {
    if (noLinks()) return -1;
    int (*next)(const char*, int, const char*) =
        reinterpret_cast<int (*)(const char*, int, const char*)>(dlsym(RTLD_NEXT, "symlinkat"));
    return next(target, dir, path);
}

}  // extern "C"

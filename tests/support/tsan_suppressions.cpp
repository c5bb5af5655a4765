// Linked into every test binary (and the command-line tool the tests run) of a
// thread-sanitizer build.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

// Qt is not built with the sanitizer, so the atomics and futexes behind its shared strings,
// queued and blocking calls are invisible to it and every hand-over through Qt looks like a
// race. Reports whose stacks pass through Qt's code are left out; races between our own threads
// are still reported. glibc's tzset (libzip asks for local time on a job's thread) guards its
// state with a lock of libc's own that the sanitizer cannot see either.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\nrace:tzset_internal\n";
}

// QProcess starts children with clone(CLONE_VM | CLONE_VFORK). The sanitizer's clone hook runs
// its after-fork bookkeeping in the child, which with CLONE_VM is the parent's own memory: the
// parent's thread then stops seeing its lock operations (false races) and, if it had threads,
// is marked as forked and dies at its next thread start. Here the child gets its own copy of
// memory instead; CLONE_VFORK still holds the parent until the child has run exec.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    va_list extra;
    va_start(extra, arg);
    pid_t* parentTid = va_arg(extra, pid_t*);
    void* tls = va_arg(extra, void*);
    pid_t* childTid = va_arg(extra, pid_t*);
    va_end(extra);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) {
        flags &= ~CLONE_VM;
    }
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}

/*
 * Writes trace lines to standard error only when KESTREL_TRACE is exactly "1", each ending in one
 * newline and flushed at once.
 */
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kf {

bool TraceEnabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("KESTREL_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void Trace(const QString& line) {
    if (!TraceEnabled()) {
        return;
    }
    static std::mutex lock;
    const QByteArray bytes = line.toLocal8Bit();
    // Lines from several threads never interleave, and the encoding is done before the lock is
    // taken.
    std::lock_guard guard(lock);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    if (!bytes.endsWith('\n')) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

}  // namespace kf

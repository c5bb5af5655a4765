/*
 * Writes text to stdout or stderr through the raw descriptors, looping until every byte is out.
 */
#include <unistd.h>

#include <cerrno>

#include "standin.h"

namespace standin {
namespace {

void WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // Short writes advance the pointer and go round again, and EINTR retries; any other error
    // drops the rest without a report.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        p += n;
        left -= n;
    }
}

}  // namespace

void Out(const QString& text) {
    WriteAll(1, text.toLocal8Bit());
}
void Err(const QString& text) {
    WriteAll(2, text.toLocal8Bit());
}
void OutBytes(const QByteArray& bytes) {
    WriteAll(1, bytes);
}

}  // namespace standin

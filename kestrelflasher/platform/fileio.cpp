/*
 * Loops write() until every byte is out, retrying after EINTR.
 */
#include "platform/fileio.h"

#include <unistd.h>

#include <cerrno>

namespace kf {

qint64 WriteAll(int fd, const char* data, qint64 size, int* error) {
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes would loop for ever, so the loop stops and reports ENOSPC.
        if (n <= 0) {
            if (error) {
                *error = n < 0 ? errno : ENOSPC;
            }
            break;
        }
        written += n;
    }
    return written;
}

}  // namespace kf

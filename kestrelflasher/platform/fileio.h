#pragma once

#include <QtGlobal>

namespace kf {

// Writes every byte to the descriptor, going on after short writes and interruptions. Returns
// how many bytes reached it; when that is fewer than size, *error holds the reason (ENOSPC
// when the system wrote nothing without saying why).
qint64 WriteAll(int fd, const char* data, qint64 size, int* error = nullptr);

}  // namespace kf

#pragma once

// What the window benchmarks share: the process's own memory figures and a wait that keeps the
// event loop running.

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstring>
#include <functional>

namespace kfbench {

// Kilobytes of a /proc/self/status line (VmRSS, VmHWM); -1 when unknown.
inline long StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qsizetype(strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// Runs the event loop until done() holds, asking every pollMs.
inline void WaitUntil(const std::function<bool()>& done, int pollMs = 20) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(pollMs);
    loop.exec();
}

}  // namespace kfbench

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "standin.h"

namespace standin {
namespace {

// config keys of a push:
//   push_bytes_per_s  copy speed (0: as fast as the disk allows)
//   push_fault        protocol: "protocol failure" part way; vanish: the phone leaves the bus
//                     part way; short: the copy stops part way but adb reports it complete;
//                     nospace: the card fills up part way
//   push_fault_at     bytes copied before the fault (default: half the file)
constexpr qint64 kFastChunk = 1 << 20;

QString Summary(const QString& local, qint64 bytes, qint64 ms) {
    const double seconds = std::max<qint64>(ms, 1) / 1000.0;
    return QStringLiteral("%1: 1 file pushed, 0 skipped. %2 MB/s (%3 bytes in %4s)\n")
        .arg(local)
        .arg(bytes / seconds / 1e6, 0, 'f', 1)
        .arg(bytes)
        .arg(seconds, 0, 'f', 3);
}

int Push(const Invocation& inv) {
    if (inv.args.size() != 2) {
        Err(QStringLiteral("adb: usage: push requires an argument\n"));
        return 1;
    }
    const QString local = inv.args[0];
    QString remote = inv.args[1];
    std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Transfer);
    if (!phone) {
        return 1;
    }
    QFile source(local);
    if (!QFileInfo(local).isFile() || !source.open(QIODevice::ReadOnly)) {
        Out(QStringLiteral("adb: error: cannot stat '%1': No such file or directory\n").arg(local));
        return 1;
    }
    auto failed = [&](const QString& reason) {
        Out(QStringLiteral("adb: error: failed to copy '%1' to '%2': %3\n")
                .arg(local, remote, reason));
        return 1;
    };
    std::optional<QString> host = phone->HostPath(remote);
    if (host && (remote.endsWith(QLatin1Char('/')) || QFileInfo(*host).isDir())) {
        remote = Phone::CleanPath(remote) + QLatin1Char('/') + QFileInfo(local).fileName();
        host = phone->HostPath(remote);
    }
    if (!host) {
        return failed(QStringLiteral("remote secure_mkdirs failed: No such file or directory"));
    }
    if (!phone->MayRead(remote)) {
        return failed(QStringLiteral("remote couldn't create file: Permission denied"));
    }
    // adbd makes the folders a push needs.
    QDir().mkpath(QFileInfo(*host).absolutePath());
    QFile target(*host);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return failed(QStringLiteral("remote couldn't create file: Is a directory"));
    }

    const qint64 size = source.size();
    const qint64 speed = phone->Number(QStringLiteral("push_bytes_per_s"), 0);
    const QString fault = phone->Config(QStringLiteral("push_fault"));
    const qint64 faultAt =
        fault.isEmpty()
            ? size
            : std::clamp<qint64>(phone->Number(QStringLiteral("push_fault_at"), int(size / 2)), 0,
                                 size);
    // Small steps at a set speed, so that a watcher sees the file grow.
    const qint64 chunk = speed > 0 ? std::clamp<qint64>(speed / 20, 4096, kFastChunk) : kFastChunk;
    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    while (written < faultAt) {
        const QByteArray bytes = source.read(std::min(chunk, faultAt - written));
        if (bytes.isEmpty() || target.write(bytes) != bytes.size()) {
            return failed(QStringLiteral("remote write failed: No space left on device"));
        }
        written += bytes.size();
        if (speed > 0) {
            const qint64 due = written * 1000 / speed;
            if (due > clock.elapsed()) {
                QThread::msleep(ulong(due - clock.elapsed()));
            }
        }
    }
    target.close();

    if (fault == QLatin1String("protocol")) {
        Out(QStringLiteral("protocol failure\n"));
        return 1;
    }
    if (fault == QLatin1String("nospace")) {
        return failed(QStringLiteral("remote write failed: No space left on device"));
    }
    if (fault == QLatin1String("vanish")) {
        phone->SetConfig(QStringLiteral("attached"), QStringLiteral("0"));
        return failed(QStringLiteral("no response: Connection reset by peer"));
    }
    // short: adb believes the copy completed.
    Out(Summary(local, size, clock.elapsed()));
    return 0;
}

const RegisterCommand registerPush("push", Push);

}  // namespace
}  // namespace standin

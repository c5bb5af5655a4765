#include <QFile>
#include <QFileInfo>

#include "framebuffer.h"
#include "standin.h"

namespace standin {
namespace {

// "pull REMOTE LOCAL": copies a phone file and prints adb's summary. The framebuffer device
// reads as two pages of the test picture unless the test planted its own file. Config
// pull_truncate_at=N makes the phone vanish after N bytes, as a pulled cable does.
int Pull(const Invocation& inv) {
    const std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Transfer);
    if (!phone) {
        return 1;
    }
    if (inv.args.size() != 2) {
        Out(QStringLiteral("adb: usage: pull [-a] REMOTE... LOCAL\n"));
        return 1;
    }
    const QString remote = inv.args[0];
    QString local = inv.args[1];

    QByteArray contents;
    if (Phone::CleanPath(remote) == QLatin1String("/dev/graphics/fb0") && phone->Today()) {
        // SELinux keeps the shell user out of the framebuffer device, where there is one.
        Out(QStringLiteral("adb: error: failed to stat remote object '%1': Permission denied\n")
                .arg(remote));
        return 1;
    }
    if (Phone::CleanPath(remote) == QLatin1String("/dev/graphics/fb0")) {
        contents = FramebufferContents(*phone);
    } else {
        const std::optional<QString> host = phone->HostPath(remote);
        QFile file(host.value_or(QString()));
        if (!host || !QFileInfo(*host).isFile() || !phone->MayRead(remote) ||
            !file.open(QIODevice::ReadOnly)) {
            Out(QStringLiteral("adb: error: remote object '%1' does not exist\n").arg(remote));
            return 1;
        }
        contents = file.readAll();
    }

    if (QFileInfo(local).isDir()) {
        local += QLatin1Char('/') + QFileInfo(remote).fileName();
    }
    const int truncateAt = phone->Number(QStringLiteral("pull_truncate_at"), -1);
    const bool vanish = truncateAt >= 0 && truncateAt < contents.size();
    QFile out(local);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(vanish ? contents.left(truncateAt) : contents) < 0) {
        Out(QStringLiteral("adb: error: cannot create '%1': %2\n").arg(local, out.errorString()));
        return 1;
    }
    out.close();
    if (vanish) {
        Out(QStringLiteral("adb: error: failed to copy '%1' to '%2': no response: Connection "
                           "reset by peer\n")
                .arg(remote, local));
        return 1;
    }
    Out(QStringLiteral("%1: 1 file pulled, 0 skipped. 9.5 MB/s (%2 bytes in 0.062s)\n")
            .arg(remote)
            .arg(contents.size()));
    return 0;
}

const RegisterCommand registerPull("pull", Pull);

}  // namespace
}  // namespace standin

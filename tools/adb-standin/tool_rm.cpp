/*
 * Removes phone files one path at a time: options are not parsed, so every word after rm is a
 * path, and folders are refused. Each failure prints one line and sets status 1 while later paths
 * still run.
 */
#include <QFile>
#include <QFileInfo>

#include "standin.h"

namespace standin {
namespace {

int Rm(ShellSession& shell, const QStringList& words) {
    if (words.size() < 2) {
        shell.Print(QStringLiteral("usage: rm [-rR] <target>\n"));
        return 1;
    }
    int status = 0;
    for (const QString& path : words.mid(1)) {
        const std::optional<QString> host = shell.phone.HostPath(path);
        QString reason;
        // Existence is checked before permission, so a missing path reports No such file or
        // directory even where access is denied.
        if (!host || !QFileInfo::exists(*host)) {
            reason = QStringLiteral("No such file or directory");
        } else if (!shell.phone.MayRead(path)) {
            reason = QStringLiteral("Permission denied");
        } else if (QFileInfo(*host).isDir()) {
            reason = QStringLiteral("Is a directory");
        } else if (!QFile::remove(*host)) {
            reason = QStringLiteral("Read-only file system");
        }
        if (!reason.isEmpty()) {
            shell.Print(QStringLiteral("rm failed for %1, %2\n").arg(path, reason));
            status = 1;
        }
    }
    return status;
}

const RegisterShellTool registerRm("rm", Rm);

}  // namespace
}  // namespace standin

/*
 * Stands in for toolbox mkdir: each path other than -p is created through its host path, and a
 * failure prints one line and makes the status 1 while the next path is still tried. With -p the
 * folder and its parents are made in one step and an existing folder counts as success; when that
 * step fails, the checks below run to find the reason.
 */
#include <QDir>
#include <QFileInfo>

#include "standin.h"

namespace standin {
namespace {

int Mkdir(ShellSession& shell, const QStringList& words) {
    if (words.size() < 2) {
        shell.Print(QStringLiteral("Usage: mkdir [-p] <target>\n"));
        return 1;
    }
    int status = 0;
    // -p: parents as needed, and a folder that is there already is no error.
    const bool parents = words.contains(QStringLiteral("-p"));
    for (const QString& path : words.mid(1)) {
        if (path == QLatin1String("-p")) {
            continue;
        }
        if (parents) {
            const std::optional<QString> host = shell.phone.HostPath(path);
            if (host && shell.phone.MayRead(path) && QDir().mkpath(*host)) {
                continue;
            }
        }
        const std::optional<QString> host = shell.phone.HostPath(path);
        const QString clean = Phone::CleanPath(path);
        QString reason;
        // Reasons are checked in this order, so a denied path that already exists reports
        // Permission denied, and without -p a missing parent reports No such file or directory.
        if (!host || clean.isEmpty()) {
            reason = QStringLiteral("No such file or directory");
        } else if (!shell.phone.MayRead(path)) {
            reason = QStringLiteral("Permission denied");
        } else if (QFileInfo::exists(*host)) {
            reason = QStringLiteral("File exists");
        } else if (!QFileInfo(QFileInfo(*host).absolutePath()).isDir()) {
            reason = QStringLiteral("No such file or directory");
        } else if (!QDir().mkdir(*host)) {
            reason = QStringLiteral("Read-only file system");
        }
        if (!reason.isEmpty()) {
            shell.Print(QStringLiteral("mkdir failed for %1, %2\n").arg(path, reason));
            status = 1;
        }
    }
    return status;
}

const RegisterShellTool registerMkdir("mkdir", Mkdir);

}  // namespace
}  // namespace standin

/*
 * Copies one phone file to another through their host paths, answering failures with toybox's
 * messages and status 1. A folder as target receives the file under the source's own name, and an
 * existing target file is replaced.
 */
#include <QFile>
#include <QFileInfo>

#include "standin.h"

namespace standin {
namespace {

// toybox's cp of one file; the target may be a file or a folder.
int Cp(ShellSession& shell, const QStringList& words) {
    if (words.size() != 3) {
        shell.Print(QStringLiteral("usage: cp SOURCE DEST\n"));
        return 1;
    }
    const std::optional<QString> from = shell.phone.HostPath(words[1]);
    std::optional<QString> to = shell.phone.HostPath(words[2]);
    if (!from || !QFileInfo(*from).isFile()) {
        shell.Print(QStringLiteral("cp: %1: No such file or directory\n").arg(words[1]));
        return 1;
    }
    // Both paths go through the permission check, but the message always names the target.
    if (!shell.phone.MayRead(words[1]) || !shell.phone.MayRead(words[2])) {
        shell.Print(QStringLiteral("cp: %1: Permission denied\n").arg(words[2]));
        return 1;
    }
    // A folder target gets the source's file name appended, so the parent check below then looks
    // at that folder itself.
    if (to && QFileInfo(*to).isDir()) {
        *to += QLatin1Char('/') + QFileInfo(*from).fileName();
    }
    if (!to || !QFileInfo(QFileInfo(*to).absolutePath()).isDir()) {
        shell.Print(QStringLiteral("cp: %1: No such file or directory\n").arg(words[2]));
        return 1;
    }
    // QFile::copy refuses to overwrite, so an existing target is removed first; a copy that still
    // fails is reported as a read-only file system.
    QFile::remove(*to);
    if (!QFile::copy(*from, *to)) {
        shell.Print(QStringLiteral("cp: %1: Read-only file system\n").arg(words[2]));
        return 1;
    }
    return 0;
}

const RegisterShellTool registerCp("cp", Cp);

}  // namespace
}  // namespace standin

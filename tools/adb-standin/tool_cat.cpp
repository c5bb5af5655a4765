/*
 * Stands in for the phone's cat: each path is mapped to a host file, checked for read permission,
 * then for being a regular file that opens, and its bytes are printed. A failing path prints a
 * message and sets status 1 while later paths still run.
 */
#include <QFile>
#include <QFileInfo>

#include "standin.h"

namespace standin {
namespace {

int Cat(ShellSession& shell, const QStringList& words) {
    int status = 0;
    for (const QString& path : words.mid(1)) {
        const std::optional<QString> host = shell.phone.HostPath(path);
        // Permission comes first, so a denied path reports Permission denied even when it does not
        // exist.
        if (!shell.phone.MayRead(path)) {
            shell.Print(QStringLiteral("%1: Permission denied\n").arg(path));
            status = 1;
            continue;
        }
        QFile file(host.value_or(QString()));
        if (!host || !QFileInfo(*host).isFile() || !file.open(QIODevice::ReadOnly)) {
            shell.Print(QStringLiteral("%1: No such file or directory\n").arg(path));
            status = 1;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // cat_fault=cut: the link drops half way through a file, as a phone that resets does.
        if (shell.phone.Config(QStringLiteral("cat_fault")) == QLatin1String("cut")) {
            // The half is an integer division, so a 7-byte file prints 3 bytes; the early return
            // skips any later paths.
            shell.PrintBytes(bytes.left(bytes.size() / 2));
            Err(QStringLiteral("error: closed\n"));
            return 1;
        }
        shell.PrintBytes(bytes);
    }
    return status;
}

const RegisterShellTool registerCat("cat", Cat);

}  // namespace
}  // namespace standin

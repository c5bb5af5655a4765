/*
 * Stands in for ls: -l, -t and -d are read from any word starting with -, and each path is mapped
 * to a host file or folder and printed as bare names or long lines. LongLine picks the long form
 * by phone, toybox on phones of today and otherwise toolbox or busybox by the ls_form config, with
 * owners and modes that differ between card paths and the rest. Sizes and times come from the host
 * files; owners, groups and modes are fixed per form. A missing or unreadable path prints a
 * message and sets status 1, and the next path is still listed.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include "standin.h"

namespace standin {
namespace {

// Prefix checks on the cleaned path decide the card look; any path under /storage/ counts.
bool OnCard(const QString& phonePath) {
    const QString path = Phone::CleanPath(phonePath);
    return path.startsWith(QLatin1String("/sdcard")) ||
           path.startsWith(QLatin1String("/storage/")) ||
           path.startsWith(QLatin1String("/mnt/sdcard"));
}

// A busybox "ls -l" line (config ls_form=busybox, or busybox-numeric on a phone whose
// busybox knows no user names and prints ids).
QString BusyboxLine(const QFileInfo& info, const QString& name, bool numeric) {
    const QString owner = numeric ? QStringLiteral("1000") : QStringLiteral("system");
    const QString group = numeric ? QStringLiteral("1015") : QStringLiteral("sdcard_rw");
    const QString mode = info.isDir() ? QStringLiteral("drwxrwxr-x") : QStringLiteral("-rw-r--r--");
    // The C locale keeps month names in English whatever the host's locale; the split gives month,
    // day and time, and the day is padded to two places so rows line up.
    const QString when = QLocale::c().toString(info.lastModified(), QStringLiteral("MMM d HH:mm"));
    const QStringList date = when.split(QLatin1Char(' '));
    return QStringLiteral("%1    1 %2 %3 %4 %5 %6 %7 %8\n")
        .arg(mode, owner.leftJustified(8), group.leftJustified(8),
             QString::number(info.isDir() ? 4096 : info.size()).rightJustified(9), date.value(0),
             date.value(1).rightJustified(2), date.value(2), name);
}

// One line of the phone's toolbox "ls -l": the card is FAT and shows one owner for all.
QString LongLine(const Phone& phone, const QFileInfo& info, const QString& name, bool card) {
    if (phone.Today()) {
        // toybox: a link count, owner and group names, long-iso dates.
        const QString owner = card ? QStringLiteral("u0_a123") : QStringLiteral("root");
        const QString group = card ? QStringLiteral("media_rw") : QStringLiteral("root");
        const QString mode =
            info.isDir() ? (card ? QStringLiteral("drwxrws---") : QStringLiteral("drwxr-xr-x"))
                         : (card ? QStringLiteral("-rw-rw----") : QStringLiteral("-rw-r--r--"));
        // Folders show a link count of 2 and a size of 3452 on the card or off it; files show 1
        // and their host size.
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
            .arg(mode, QString::number(info.isDir() ? 2 : 1).rightJustified(2), owner, group,
                 QString::number(info.isDir() ? 3452 : info.size()).rightJustified(5),
                 info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")), name);
    }
    const QString form = phone.Config(QStringLiteral("ls_form"), QStringLiteral("toolbox"));
    if (form.startsWith(QLatin1String("busybox"))) {
        return BusyboxLine(info, name, form == QLatin1String("busybox-numeric"));
    }
    const QString owner = card ? QStringLiteral("system") : QStringLiteral("root");
    const QString group = card ? QStringLiteral("sdcard_rw") : QStringLiteral("root");
    const QString when = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (info.isDir()) {
        const QString mode = card ? QStringLiteral("d---rwxr-x") : QStringLiteral("drwxr-xr-x");
        // Toolbox leaves the size column blank for folders; the spaces keep the date in line with
        // file rows.
        return QStringLiteral("%1 %2 %3          %4 %5\n")
            .arg(mode, owner.leftJustified(8), group.leftJustified(8), when, name);
    }
    const QString mode = card ? QStringLiteral("----rwxr-x") : QStringLiteral("-rw-r--r--");
    return QStringLiteral("%1 %2 %3 %4 %5 %6\n")
        .arg(mode, owner.leftJustified(8), group.leftJustified(8),
             QString::number(info.size()).rightJustified(8), when, name);
}

int Ls(ShellSession& shell, const QStringList& words) {
    bool longForm = false;
    bool byTime = false;  // -t: newest first
    bool itself = false;  // -d: a folder as itself, not its entries
    QStringList paths;
    for (const QString& word : words.mid(1)) {
        // A lone - is taken as a path, not an option.
        if (word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            longForm = longForm || word.contains(QLatin1Char('l'));
            byTime = byTime || word.contains(QLatin1Char('t'));
            itself = itself || word.contains(QLatin1Char('d'));
        } else {
            paths << word;
        }
    }
    if (paths.isEmpty()) {
        // No path lists the phone's root.
        paths << QStringLiteral("/");
    }
    int status = 0;
    for (const QString& path : paths) {
        const std::optional<QString> host = shell.phone.HostPath(path);
        const QFileInfo info(host.value_or(QString()));
        if (!host || !info.exists()) {
            shell.Print(QStringLiteral("%1: No such file or directory\n").arg(path));
            status = 1;
            continue;
        }
        const bool card = OnCard(path);
        // A check of the pushed recovery script that answers late.
        if (longForm &&
            Phone::CleanPath(path) == QLatin1String("/cache/recovery/extendedcommand")) {
            // The sleep applies only to a long listing of that exact path; script_check_delay_ms
            // defaults to 0, meaning no wait.
            QThread::msleep(ulong(shell.phone.Number(QStringLiteral("script_check_delay_ms"), 0)));
        }
        // A file, or any path with -d, prints the path as typed rather than its file name.
        if (!info.isDir() || itself) {
            shell.Print(longForm ? LongLine(shell.phone, info, path, card)
                                 : path + QLatin1Char('\n'));
            continue;
        }
        // Permission matters only when a folder's entries are read; a file or a folder with -d
        // skips this check.
        if (!shell.phone.MayRead(path)) {
            shell.Print(QStringLiteral("opendir failed, Permission denied\n"));
            status = 1;
            continue;
        }
        QString text;
        // Hidden and system entries are listed, . and .. are not; every entry under a card folder
        // takes the card look.
        const QFileInfoList entries = QDir(*host).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            byTime ? QDir::Time : QDir::Name);
        for (const QFileInfo& entry : entries) {
            text += longForm ? LongLine(shell.phone, entry, entry.fileName(), card)
                             : entry.fileName() + QLatin1Char('\n');
        }
        shell.Print(text);
    }
    return status;
}

const RegisterShellTool registerLs("ls", Ls);

}  // namespace
}  // namespace standin

/*
 * Produces df output in the forms different phones give: toybox on phones that report Today(),
 * toolbox's one-line or table forms on older ones, and busybox's columns. Mounts builds the
 * phone's mount list, MountOf picks the mount that holds a given path, and SizesOf reads each
 * mount's kilobyte figures from the phone's config, falling back to built-in numbers. The df name
 * is registered to ToolboxDf, which hands over to ToyboxDf or ToolboxTableDf by phone and df_form;
 * busybox df goes to BusyboxDf. In every form a missing path is reported and makes the status 1
 * while the other paths are still shown.
 */
#include <QFileInfo>

#include "standin.h"

namespace standin {
namespace {

// A mount as df shows it; fallback holds the sizes used when the phone's config has no value under
// configKey, written in the same comma form.
struct Mount {
    QString point;
    QString device;
    QString configKey;  // df_<name>=total,used,available in kilobytes
    QString fallback;
};

// The mount list in the order df prints it; an SdcardMount() of none leaves the card out in both
// layouts, and on older phones that value is also the card's mount point.
QList<Mount> Mounts(const Phone& phone) {
    if (phone.Today()) {
        // System-as-root; the card is emulated on /data.
        QList<Mount> mounts{
            {QStringLiteral("/"), QStringLiteral("/dev/block/dm-0"), QStringLiteral("df_root"),
             QStringLiteral("5060516,5044128,0")},
            {QStringLiteral("/data"), QStringLiteral("/dev/block/dm-5"), QStringLiteral("df_data"),
             QStringLiteral("115084732,5242432,109711228")},
        };
        if (phone.SdcardMount() != QLatin1String("none")) {
            mounts.append({QStringLiteral("/storage/emulated"), QStringLiteral("/dev/fuse"),
                           QStringLiteral("df_sdcard"),
                           QStringLiteral("115084732,5242432,109711228")});
        }
        return mounts;
    }
    QList<Mount> mounts{
        {QStringLiteral("/"), QStringLiteral("rootfs"), QStringLiteral("df_root"),
         QStringLiteral("207688,512,207176")},
        {QStringLiteral("/system"), QStringLiteral("/dev/block/mtdblock3"),
         QStringLiteral("df_system"), QStringLiteral("245760,216444,29316")},
        {QStringLiteral("/data"), QStringLiteral("/dev/block/mtdblock5"), QStringLiteral("df_data"),
         QStringLiteral("1523840,1047300,476540")},
        {QStringLiteral("/cache"), QStringLiteral("/dev/block/mtdblock4"),
         QStringLiteral("df_cache"), QStringLiteral("40960,1188,39772")},
    };
    const QString card = phone.SdcardMount();
    if (card != QLatin1String("none")) {
        mounts.append({card, QStringLiteral("/dev/block/vold/179:1"), QStringLiteral("df_sdcard"),
                       QStringLiteral("7757824,2317364,5440460")});
    }
    return mounts;
}

// The mount that holds a phone path (longest matching mount point); /sdcard follows its link.
std::optional<Mount> MountOf(const Phone& phone, const QString& phonePath) {
    // A path that is empty after cleaning, has no host path or does not exist on the host has no
    // mount, so every df form reports it as missing.
    QString path = Phone::CleanPath(phonePath);
    if (path.isEmpty() || !phone.HostPath(path) || !QFileInfo::exists(*phone.HostPath(path))) {
        return std::nullopt;
    }
    // Card aliases are rewritten to the folder the card is mounted on, so they match that mount
    // point rather than falling through to /.
    if (phone.Today()) {
        for (const QString& alias :
             {QStringLiteral("/sdcard"), QStringLiteral("/storage/self/primary")}) {
            if (path == alias || path.startsWith(alias + QLatin1Char('/'))) {
                path = QStringLiteral("/storage/emulated/0") + path.mid(alias.size());
            }
        }
    } else if (phone.SdcardMount() == QLatin1String("/mnt/sdcard") &&
               (path == QLatin1String("/sdcard") || path.startsWith(QLatin1String("/sdcard/")))) {
        path = QStringLiteral("/mnt") + path;
    }
    std::optional<Mount> best;
    // The longest match wins: on an older phone /data/local/tmp is held by / and by /data, and
    // /data wins with 5 characters against 1; the added slash keeps /system from holding a path
    // such as /systemx.
    for (const Mount& m : Mounts(phone)) {
        const bool holds = m.point == QLatin1String("/") || path == m.point ||
                           path.startsWith(m.point + QLatin1Char('/'));
        if (holds && (!best || m.point.size() > best->point.size())) {
            best = m;
        }
    }
    return best;
}

struct Sizes {
    qint64 total = 0, used = 0, available = 0;
};

Sizes SizesOf(const Phone& phone, const Mount& m) {
    // A value with other than three comma-separated parts gives all zeros, and a part that is not
    // a number reads as 0.
    const QStringList parts = phone.Config(m.configKey, m.fallback).split(QLatin1Char(','));
    Sizes s;
    if (parts.size() == 3) {
        s = {parts[0].trimmed().toLongLong(), parts[1].trimmed().toLongLong(),
             parts[2].trimmed().toLongLong()};
    }
    return s;
}

// toybox's sizes for -h: 1024-based, one decimal below 10.
QString Human(qint64 kilobytes) {
    // The kilobytes become bytes and are divided by 1024 until below 1024 or at P: 5060516 goes to
    // 4941.9M then 4.8G, printed with one decimal, while 207688 stops at 202.8M and rounds to
    // 203M; zero stays 0 with no unit.
    double value = double(kilobytes) * 1024;
    const char* units = "BKMGTP";
    int unit = 0;
    while (value >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    const QString number =
        value < 10 && unit > 0 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    return number + (unit > 0 ? QString(QLatin1Char(units[unit])) : QString());
}

// The mounts df shows: every mount without paths, else the mount of each path (a missing
// path is reported on the spot and makes the status 1).
QList<Mount> ShownMounts(ShellSession& shell, const QStringList& paths, int* status) {
    if (paths.isEmpty()) {
        return Mounts(shell.phone);
    }
    QList<Mount> shown;
    for (const QString& path : paths) {
        const std::optional<Mount> m = MountOf(shell.phone, path);
        // The status is only ever raised here, so the caller's starting 0 stays when every path is
        // found.
        if (!m) {
            shell.Print(QStringLiteral("df: %1: No such file or directory\n").arg(path));
            *status = 1;
            continue;
        }
        shown << *m;
    }
    return shown;
}

// toybox df [-k|-h] [PATH...]: a header and one line per mount, the mount point last.
int ToyboxDf(ShellSession& shell, const QStringList& words) {
    bool human = false;
    QStringList paths;
    // Any word starting with - counts as an option, so -k and other flags are accepted and
    // ignored, and an h anywhere in it picks the human sizes.
    for (const QString& word : words.mid(1)) {
        if (word.startsWith(QLatin1Char('-'))) {
            human = human || word.contains(QLatin1Char('h'));
        } else {
            paths << word;
        }
    }
    int status = 0;
    const QList<Mount> shown = ShownMounts(shell, paths, &status);
    // Only reached when every given path was missing: the error lines stand alone, with no header.
    if (shown.isEmpty()) {
        return status;
    }
    QString text =
        human ? QStringLiteral("Filesystem       Size  Used Avail Use% Mounted on\n")
              : QStringLiteral("Filesystem      1K-blocks    Used Available Use% Mounted on\n");
    for (const Mount& m : shown) {
        const Sizes s = SizesOf(shell.phone, m);
        // Use% rounds up: 1047300 used of 1523840 is 68.7% and prints 69; a total of 0 gives 0.
        const qint64 percent = s.total > 0 ? (s.used * 100 + s.total - 1) / s.total : 0;
        if (human) {
            // The four-string arg fills %1 to %4 at once, then the next two calls fill %5 and %6.
            text += QStringLiteral("%1 %2 %3 %4 %5% %6\n")
                        .arg(m.device.leftJustified(15), Human(s.total).rightJustified(5),
                             Human(s.used).rightJustified(5), Human(s.available).rightJustified(5))
                        .arg(percent, 3)
                        .arg(m.point);
        } else {
            text += QStringLiteral("%1 %2 %3 %4 %5% %6\n")
                        .arg(m.device.leftJustified(15))
                        .arg(s.total, 9)
                        .arg(s.used, 7)
                        .arg(s.available, 9)
                        .arg(percent, 3)
                        .arg(m.point);
        }
    }
    shell.Print(text);
    return status;
}

// Toolbox's sizes of Android 4.x: the unit grows while the number reaches 1024; whole
// numbers up to 4.3 ("27G"), one decimal from 4.4 ("21.9G").
QString ToolboxSize(qint64 kilobytes, bool decimal) {
    double value = double(kilobytes);
    const char* units = "KMGT";
    int unit = 0;
    // Sizes start in kilobytes and stop growing at T: 7757824 becomes 7576M then 7.398G, printed
    // as 7G with the fraction cut off, or 7.4G with decimal.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const QString number =
        decimal ? QString::number(value, 'f', 1) : QString::number(qint64(value));
    return number + QLatin1Char(units[unit]);
}

// Toolbox's table of Android 3.0-6.0 (config df_form=toolbox40 or toolbox44): the mount (or
// the path given) first, a path that is missing reported on the spot.
int ToolboxTableDf(ShellSession& shell, const QStringList& paths, bool decimal) {
    // Missing paths are added to the same text as the header, so their lines come after it but
    // before every row.
    QString text = QStringLiteral("Filesystem               Size     Used     Free   Blksize\n");
    int status = 0;
    QList<QPair<QString, Mount>> shown;
    // Without paths each mount is named by its mount point; with paths, by the path as typed.
    if (paths.isEmpty()) {
        for (const Mount& m : Mounts(shell.phone)) {
            shown.append({m.point, m});
        }
    }
    for (const QString& path : paths) {
        const std::optional<Mount> m = MountOf(shell.phone, path);
        if (!m) {
            text += QStringLiteral("%1: No such file or directory\n").arg(path);
            status = 1;
            continue;
        }
        shown.append({path, *m});
    }
    for (const auto& [name, m] : shown) {
        const Sizes s = SizesOf(shell.phone, m);
        // The Blksize column is always 4096.
        text += QStringLiteral("%1 %2 %3 %4   4096\n")
                    .arg(name.leftJustified(20), ToolboxSize(s.total, decimal).rightJustified(8),
                         ToolboxSize(s.used, decimal).rightJustified(8),
                         ToolboxSize(s.available, decimal).rightJustified(8));
    }
    shell.Print(text);
    return status;
}

// The phone's own df: "PATH: 1523840K total, 1047300K used, 476540K available (block size 4096)"
// up to Android 2.3, the table after that (config df_form).
int ToolboxDf(ShellSession& shell, const QStringList& words) {
    // Phones of today use toybox whatever df_form says.
    if (shell.phone.Today()) {
        return ToyboxDf(shell, words);
    }
    const QString form = shell.phone.Config(QStringLiteral("df_form"));
    if (form == QLatin1String("toolbox40") || form == QLatin1String("toolbox44")) {
        return ToolboxTableDf(shell, words.mid(1), form == QLatin1String("toolbox44"));
    }
    QStringList paths = words.mid(1);
    // No paths lists every mount, each on its own line under its mount point.
    if (paths.isEmpty()) {
        for (const Mount& m : Mounts(shell.phone)) {
            paths << m.point;
        }
    }
    int status = 0;
    for (const QString& path : paths) {
        const std::optional<Mount> m = MountOf(shell.phone, path);
        if (!m) {
            shell.Print(QStringLiteral("%1: No such file or directory\n").arg(path));
            status = 1;
            continue;
        }
        const Sizes s = SizesOf(shell.phone, *m);
        shell.Print(QStringLiteral("%1: %2K total, %3K used, %4K available (block size 4096)\n")
                        .arg(path)
                        .arg(s.total)
                        .arg(s.used)
                        .arg(s.available));
    }
    return status;
}

// busybox df: padded columns of 1K blocks under a header.
int BusyboxDf(ShellSession& shell, const QStringList& words) {
    QStringList paths = words.mid(1);
    QString text =
        QStringLiteral("Filesystem           1K-blocks      Used Available Use% Mounted on\n");
    int status = 0;
    const QList<Mount> shown = ShownMounts(shell, paths, &status);
    // As with toybox, when all paths are missing only the error lines are printed.
    if (shown.isEmpty()) {
        return status;
    }
    for (const Mount& m : shown) {
        const Sizes s = SizesOf(shell.phone, m);
        const qint64 percent = s.total > 0 ? (s.used * 100 + s.total - 1) / s.total : 0;
        QString device = m.device.leftJustified(20);
        // /dev/block/vold/179:1 has 21 characters, so its numbers go on the next line after 20
        // spaces, in line with the other rows.
        if (m.device.size() > 20) {
            // busybox moves a long device name to a line of its own.
            device = m.device + QLatin1Char('\n') + QString(20, QLatin1Char(' '));
        }
        text += QStringLiteral("%1 %2 %3 %4 %5% %6\n")
                    .arg(device)
                    .arg(s.total, 9)
                    .arg(s.used, 9)
                    .arg(s.available, 9)
                    .arg(percent, 3)
                    .arg(m.point);
    }
    shell.Print(text);
    return status;
}

// The busybox tool looks for "busybox df" before plain df, so busybox df reaches BusyboxDf.
const RegisterShellTool registerDf("df", ToolboxDf);
const RegisterShellTool registerBusyboxDf("busybox df", BusyboxDf);

}  // namespace
}  // namespace standin

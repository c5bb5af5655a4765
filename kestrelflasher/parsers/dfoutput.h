#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kf::parsers {

// One mount of a df answer, sizes in kilobytes (1024 bytes).
struct DfMount {
    QString mount;   // the mount point, or the path toolbox was given
    QString device;  // empty where df does not print it (toolbox)
    qint64 totalKb = 0;
    qint64 usedKb = 0;
    qint64 availableKb = 0;
};

// Every mount of a df answer, in order, whatever its form: toolbox of Android 1-2.3
// ("/data: 7661536K total, ..."), toolbox 3.0-4.3 ("Size Used Free Blksize", whole units:
// "27G"), toolbox 4.4-6.0 (the same with one decimal: "21.9G"), toybox and busybox `df`/`-k`
// (1K-blocks) and `-h` (1024-based units), busybox with a long device name on a line of its
// own. The complaint lines df prints between mounts ("/mnt/.lfs: Function not implemented",
// "-h: No such file or directory") are left out.
QList<DfMount> ParseDf(const QString& output);

// The mount a `df PATH` answered with: its last one. Nothing when the answer holds no mount.
std::optional<DfMount> ParseDfOfPath(const QString& output);

// "1.2G", "512M", "4.0K", "0" (1024-based, as toybox, toolbox and busybox print them) in
// kilobytes; a bare number is bytes. Negative when the text is no size.
double HumanSizeKb(const QString& text);

}  // namespace kf::parsers

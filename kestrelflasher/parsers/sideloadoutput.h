#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kf {

// What `adb sideload PACKAGE` has printed so far.
struct SideloadProgress {
    int percent = -1;        // the client's last "(~N%)"; -1 before the first
    qint64 bytesSent = 0;    // of the package, from the percentage
    bool finished = false;   // "Total xfer:" seen: the recovery has read what it wanted
    double totalXfer = 0.0;  // how many times the package's size went over the link
    QStringList errors;      // adb's own complaints, as printed
};

// The client counts every byte the recovery asks for and shows xfer * 47 / size, since a
// package is read about twice (once to verify, once to install): one pass ends near 47 %.
// The bytes of the package sent so far are therefore min(size, N * size / 47).
qint64 SideloadBytesSent(int percent, qint64 packageSize);

// Reads the client's output, "\rserving: 'F'  (~N%)    " repeated, then "\rTotal xfer: 1.02x"
// and blanks. Output cut in the middle of a line gives what its complete parts say.
SideloadProgress ParseSideloadOutput(const QString& output, qint64 packageSize);

// adbd's refusal of `adb reboot sideload` on Android 6-9 when it does not run as root: adb
// prints it and exits 0, so only the text tells. Empty when the output holds none.
QString SideloadRebootRefusal(const QString& rebootOutput);

// The stock recovery's own verdict in its log: "Install from ADB complete (status: N)." (or
// other recoveries' "completed with status N."). The last one counts; nothing when none.
std::optional<int> ParseAdbInstallStatus(const QString& recoveryLog);
// 0 installed, 1 error, 2 corrupt package; others as a number.
QString AdbInstallStatusText(int status, bool chinese = false);

}  // namespace kf

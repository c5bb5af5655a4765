#pragma once

#include <QString>
#include <QStringList>

namespace kf::parsers {

// What `adb push` or `adb pull` printed: its progress lines ("[ 45%] /sdcard/x.zip", on a
// terminal), its summary ("x.zip: 1 file pushed, 0 skipped. 6.5 MB/s (395496707 bytes in
// 58.416s)") and its complaints ("adb: error: failed to copy ...", "protocol failure").
struct TransferOutput {
    int percent = -1;    // the last progress line's; -1 before the first
    qint64 bytes = -1;   // the summary's byte count; -1 without a summary
    int files = 0;       // files pushed or pulled, by the summary
    QStringList errors;  // adb's complaints, as printed
    bool Completed() const { return files > 0 && errors.isEmpty(); }
};
TransferOutput ParseTransferOutput(const QString& output);

// The bytes sent by the last progress line, or by the summary; -1 when neither says.
qint64 LastPushProgressBytes(const QString& output, qint64 fileSize);

}  // namespace kf::parsers

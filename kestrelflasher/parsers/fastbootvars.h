#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace kf {

// The variables a bootloader told, by name. Names that take an argument keep it
// ("partition-size:recovery", "has-slot:boot"); values are trimmed.
using FastbootVars = QMap<QString, QString>;

// `getvar all`: one "(bootloader) name:value" line each, in any order and with or without a
// blank before the value. Other lines (the client's own, "Finished. ...") are skipped.
FastbootVars ParseGetvarAll(const QString& output);
// `getvar NAME`: the client prints "NAME: value"; nothing when the bootloader did not know the
// variable (the client still exits 0) or said nothing about it.
std::optional<QString> ParseGetvarAnswer(const QString& output, const QString& name);

// A size as bootloaders write it: hexadecimal with 0x (partition-size, max-download-size) or
// decimal. Negative when the text is no size.
qint64 ParseFastbootSize(const QString& text);

// How one client run ended, judged from its words: the exit code alone says too little
// (getvar exits 0 when it failed).
struct FastbootResult {
    bool ok = false;
    // The client's failure as it wrote it, "FAILED (remote: '...')" or its "error: ..." line;
    // empty when it worked.
    QString failure;
    // The text inside FAILED (...) with "remote: " and the quotes taken off: the bootloader's
    // own reason. Empty when the client failed on its own side.
    QString remoteReason;
};
FastbootResult ParseFastbootResult(const QString& output);

// One line of `fastboot devices`: serial, blanks, state ("fastboot", or "fastbootd" ...).
struct FastbootListed {
    QString serial;
    QString state;
};
QList<FastbootListed> ParseFastbootDevices(const QString& output);

}  // namespace kf

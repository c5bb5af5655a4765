#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "parsers/recoverylog.h"

namespace kf {

// What recovery made of a flash, backup or restore, read from its log
// (/cache/recovery/last_log) once the phone has left for recovery and come back.
struct RecoveryVerdict {
    enum Outcome {
        Succeeded,   // the install, backup or restore completed
        Failed,      // recovery tried and gave up, or stopped before it got there; errors says why
        NotRun,      // the log is still the one from before: recovery has not run the script
        Unreadable,  // the log could not be read whole (phone gone, not rooted, cut short)
        NotBack,     // the phone did not come back from recovery within the wait's limit
        Stopped,     // the wait was given up before the phone came back
    };
    Outcome outcome = Unreadable;
    // recovery's own lines that tell why ("E:...", "assert failed: ...", "Installation
    // aborted."), for Failed; where a path judges by other means, its reason, for any outcome.
    QStringList errors;
    // Where the reasons are our own words, in Chinese for the window (recovery's own lines stay
    // as they are, in errors).
    QStringList errorsChinese;
    // A backup that succeeded: its size on the card; -1 when unknown.
    qint64 backupBytes = -1;
};

// The log as recovery left it, whole, with LF line ends.
struct RecoveryLog {
    bool whole = false;  // false: the phone, adb or its time limit cut the read short
    QString text;
};

// Reads /cache/recovery/last_log with a limit long enough for a large log; a read that was cut
// short is tried once more. Runs adb: worker threads only.
RecoveryLog ReadRecoveryLog(const QString& serial);

// Reads and judges the log. A baseline that was not read whole leaves only the subject's last
// mention to go by.
RecoveryVerdict ReadRecoveryVerdict(RecoveryTask task, const QString& serial,
                                    const RecoveryLog& before, const QString& subject);

// The verdict for a person: in the window's language (Chinese) or English. The first line is
// the outcome; recovery's reasons follow.
QStringList RecoveryVerdictText(RecoveryTask task, const RecoveryVerdict& verdict, bool chinese);

}  // namespace kf

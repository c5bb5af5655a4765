#pragma once

#include <QString>
#include <QStringList>

namespace kf {

// The three things the program has recovery do.
enum class RecoveryTask { Flash, Backup, Restore };

// What the script recovery's log (/cache/recovery/last_log) says of one task.
struct RecoveryLogVerdict {
    enum Outcome {
        Succeeded,  // the install, backup or restore completed
        Failed,     // recovery tried and gave up, or stopped before it got there
        NotRun,     // the log is still the one from before
    };
    Outcome outcome = Failed;
    QStringList errors;  // recovery's own lines that tell why, for Failed
};

// Judges the part of a log that recovery wrote since `before` (the whole log when it does not
// continue `before`). Only the last mention of `subject` counts (the package's phone path, or
// the backup folder's): an older run of the same file earlier in the log says nothing about
// this one.
RecoveryLogVerdict ParseRecoveryVerdict(RecoveryTask task, const QString& log,
                                        const QString& before, const QString& subject);

// The log with LF line ends.
QString WithLfLineEnds(QString text);

}  // namespace kf

#pragma once

#include <QString>
#include <QStringList>

namespace kf {

// What TWRP made of one action, judged from its log.
enum class RecoveryOutcome {
    Done,     // the log says the action completed
    Failed,   // the log says it failed (or the script ended without doing it)
    NotRun,   // the log is unchanged since before: TWRP has not run the script yet
    Unknown,  // the log ends before the action's end (a cut or partly read log)
};

enum class TwrpAction { Install, Backup, Restore };

struct TwrpVerdict {
    RecoveryOutcome outcome = RecoveryOutcome::Unknown;
    QString reason;     // in English, for the user
    QStringList lines;  // the log's own lines that show a failure
};

// Judges the part of the log written after `baseline` (the log as read before the job; a log
// that does not start with it is new and judged whole), from the last start of the action:
// for Install the last "Installing zip file '<subject>'", for Backup and Restore the last
// "[BACKUP STARTED]" / "[RESTORE STARTED]".
TwrpVerdict ParseTwrpVerdict(const QString& log, const QString& baseline, TwrpAction action,
                             const QString& subject = {});

}  // namespace kf

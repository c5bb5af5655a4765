#pragma once

#include <QByteArray>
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

// A gzip file's content (TWRP keeps its log gzipped after the reboot). Stops with complete =
// false at damaged or cut data, keeping what came before; output beyond maxBytes is an error.
struct GunzipResult {
    QByteArray data;
    bool complete = false;
    QString error;
};
GunzipResult Gunzip(const QByteArray& gz, qint64 maxBytes = 64 * 1024 * 1024);

// TWRP's log as the phone holds it: /tmp/recovery.log while it is in TWRP (read through its
// root shell), else the gzipped copy kept after the reboot (/cache/recovery/log.gz, or
// /data/recovery/log.gz without /cache), pulled into the private temp folder and unpacked.
// complete is false with the reason in error when it could not be read whole. Runs adb:
// worker threads only.
struct TwrpLogRead {
    QString text;
    bool complete = false;
    QString error;
};
TwrpLogRead ReadTwrpLog(const QString& serial, bool inRecovery, bool cachePresent);

}  // namespace kf

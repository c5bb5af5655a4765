#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kf {

// What the phone's recovery says about the install of a package, read from its log
// (/cache/recovery/last_log) once the phone is back from recovery.
struct FlashVerdict {
    enum Outcome {
        Installed,     // the install from the SD card completed
        Failed,        // recovery tried and gave up; errors says why
        NotInstalled,  // the log holds no install of this package: the script never ran it
        NoFreshLog,    // the log is still the one from before the flash: recovery has not run
        Unreadable,    // the log cannot be read (phone gone, no rights, no log)
    };
    Outcome outcome = Unreadable;
    // recovery's own error lines ("E:...", "Installation aborted."), for Failed and
    // NotInstalled.
    QStringList errors;
};

// Judges a recovery log. With a package path, only what the log says from the first mention
// of that package on counts; an empty path judges the whole log.
FlashVerdict ParseFlashVerdict(const QString& log, const QString& packagePhonePath = {});

// The phone's recovery log with LF line ends; nothing when it cannot be read.
std::optional<QString> ReadRecoveryLog(const QString& serial);

// Reads and judges the log of a flash. logBefore is the log as it was before the flash (empty
// when unknown): the same log again means recovery has not written a new one yet. Runs adb:
// call it from a worker thread, never from the window's.
FlashVerdict ReadFlashVerdict(const QString& serial, const QString& packagePhonePath,
                              const QString& logBefore);

// The package's path on the phone, where the flash job copies it.
QString PackagePhonePath(const QString& localPath);

}  // namespace kf

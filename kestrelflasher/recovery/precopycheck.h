#pragma once

#include <QString>
#include <QStringList>

#include "parsers/edifychecks.h"
#include "recovery/recoveryverdict.h"
#include "recovery/romcheck.h"

namespace kf {

// What a job is about to do, for the check that runs before anything goes to the phone.
struct PreCopyRequest {
    RecoveryTask task = RecoveryTask::Flash;
    QString serial;
    QString romPath;           // flash
    bool backupFirst = false;  // flash: the script backs up first
    QString backupName;        // restore
    // flash: the package goes over adb sideload, so neither root nor a card is needed and its
    // name never enters a script.
    bool sideload = false;
    // TWRP: a restore's backup lives in TWRP/BACKUPS/<twrpSerial>/ and needs no nandroid.md5.
    bool twrp = false;
    QString twrpSerial;
};

// Why a job cannot start. Each refusal is found before the first byte or the reboot.
enum class PreCopyProblem {
    None,
    NoPhone,
    NoAnswer,   // adb or the phone did not answer the check
    NotRooted,  // the script could not be written to /cache/recovery
    NoSdCard,   // no card mounted, or not writable
    NoRoomForPackage,
    NoRoomForBackup,    // the card's free space is plainly less than /system and /data hold
    BadPackage,         // see package / detail
    WrongModel,         // the package's device checks (or its metadata's pre-device) refuse it
    PackageCheckFails,  // another of the package's checks refuses it (bootloader, baseband...)
    WrongBuild,         // an incremental package for another build
    Downgrade,          // the package is older than the phone's build
    NoSuchBackup,
    BackupUnreadable,        // the phone would not list the backup's folder
    BackupWithoutChecksums,  // the backup's folder holds no nandroid.md5
};

// A property a package's check asked about, what it wanted, and the phone's value.
struct RefusedProperty {
    QString property;
    QList<PropertyComparison> wanted;
    QString phoneValue;
};

struct PreCopyResult {
    PreCopyProblem problem = PreCopyProblem::None;
    RomPackageProblem package = RomPackageProblem::None;
    QString detail;  // a bad name's reason, adb's answer
    QStringList packageModels;
    QString phoneModel;
    qint64 neededKb = 0;
    qint64 availableKb = 0;
    QList<RefusedProperty> refused;  // PackageCheckFails, WrongBuild, Downgrade
    // The package's checks that need more than the phone's properties: recovery runs them only
    // after the wipes chosen for the job. Set on a pass too.
    QStringList unjudgedChecks;

    bool Ok() const { return problem == PreCopyProblem::None; }
    // In the window's language (Chinese) or English; empty when nothing is wrong.
    QString Text(bool chinese) const;
};

// Runs the check (adb: worker threads or the command-line tool only). Cheap local checks of
// the package come first, then the phone's.
PreCopyResult CheckBeforeCopy(const PreCopyRequest& request);

}  // namespace kf

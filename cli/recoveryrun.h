#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "recovery/recoverypath.h"

namespace kf {
class CRecoverySession;
}

namespace kfcli {

// The phone to work on: the one "-s SERIAL" names (taken out of the arguments), else the only
// one adb lists as ready. With none, or with several and no -s, says why and gives the exit
// code: a command never picks one of several phones by itself. inRecoveryToo: a phone already
// in a recovery (or in sideload) counts too, for the jobs that can work there.
std::optional<int> ChoosePhone(QStringList& args, QString* serial, bool inRecoveryToo = false);

// How long to wait for the verdict: "--wait" and "--wait-limit SECONDS", taken out of the
// arguments. Nothing when no --wait was given; an exit code on a bad value.
struct WaitOption {
    bool wait = false;
    int limitSeconds = 0;
};
std::optional<int> TakeWaitOption(QStringList& args, WaitOption* option);

// The path for the job: "--method auto|script|twrp|sideload" (auto when absent), taken out of
// the arguments, chosen from the shape the phone shows now, and printed as "Path: ...". An
// exit code when the method is unknown or cannot work on this phone.
std::optional<int> ChooseMethod(QStringList& args, const QString& serial, kf::RecoveryTask task,
                                kf::RecoveryPath* path, kf::PhoneShape* shape);

// Runs the session's job to its end, printing each stage; the flash job's copy shows a progress
// bar on a terminal and plain lines otherwise. packageSize is the flash package's size, 0 for
// the backup and restore jobs. With --wait it then waits for recovery's verdict. Exit code: 0
// only when the phone was handed to recovery and, with --wait, recovery succeeded.
int RunRecoverySession(kf::CRecoverySession& session, qint64 packageSize, const WaitOption& wait);

}  // namespace kfcli

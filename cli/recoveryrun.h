#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kf {
class CRecoverySession;
}

namespace kfcli {

// The phone to work on: the one "-s SERIAL" names (taken out of the arguments), else the only
// one adb lists as ready. With none, or with several and no -s, says why and gives the exit
// code: a command never picks one of several phones by itself.
std::optional<int> ChoosePhone(QStringList& args, QString* serial);

// How long to wait for the verdict: "--wait" and "--wait-limit SECONDS", taken out of the
// arguments. Nothing when no --wait was given; an exit code on a bad value.
struct WaitOption {
    bool wait = false;
    int limitSeconds = 0;
};
std::optional<int> TakeWaitOption(QStringList& args, WaitOption* option);

// Runs the session's job to its end, printing each stage; the flash job's copy shows a progress
// bar on a terminal and plain lines otherwise. packageSize is the flash package's size, 0 for
// the backup and restore jobs. With --wait it then waits for recovery's verdict. Exit code: 0
// only when the phone was handed to recovery and, with --wait, recovery succeeded.
int RunRecoverySession(kf::CRecoverySession& session, qint64 packageSize, const WaitOption& wait);

}  // namespace kfcli

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kf {
class CRecoveryJob;
}

namespace kfcli {

// The phone to work on: the one "-s SERIAL" names (taken out of the arguments), else the first
// that adb lists as ready. When there is none, says why and gives the exit code.
std::optional<int> ChoosePhone(QStringList& args, QString* serial);

// Runs a recovery job to its end, printing each stage; the flash job's copy shows a progress
// bar on a terminal and plain lines otherwise. packageSize is the flash package's size, 0 for
// the backup and restore jobs. Exit code: 0 only when the phone was handed to recovery.
int RunRecoveryJob(kf::CRecoveryJob& job, qint64 packageSize);

}  // namespace kfcli

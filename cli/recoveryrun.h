#pragma once

#include <QString>
#include <QStringList>

namespace kf {
class CRecoveryJob;
}

namespace kfcli {

// Takes "-s SERIAL" out of the arguments; otherwise picks the first phone adb lists as ready.
// False, with the reason in *error, when that phone is not there.
bool ChoosePhone(QStringList& args, QString* serial, QString* error);

// Runs a recovery job to its end, printing each stage; the flash job's copy shows a progress
// bar on a terminal and plain lines otherwise. packageSize is the flash package's size, 0 for
// the backup and restore jobs. Exit code: 0 only when the phone was handed to recovery.
int RunRecoveryJob(kf::CRecoveryJob& job, qint64 packageSize);

}  // namespace kfcli

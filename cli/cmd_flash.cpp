/*
 * Implements the flash command. Wait options and the phone serial are taken from the argument list
 * first, then the two flags, then the method, so that only the ROM path should be left. The chosen
 * recovery path decides which job is built: a script job, a sideload job or a TWRP job. Backup and
 * wipe reach the script and TWRP jobs as two flags: back up unless --no-backup is given, and wipe
 * unless --keep-data is given. The job then gets the phone details and is handed to a recovery
 * session, which RunRecoverySession drives along with the ROM's size and the wait settings.
 */
#include <QFileInfo>
#include <QTextStream>
#include <memory>

#include "command.h"
#include "progressprinter.h"
#include "recovery/flashsession.h"
#include "recovery/script/brushingromthread.h"
#include "recovery/sideload/sideloadjob.h"
#include "recovery/twrp/twrpjob.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

const QString kUsage = QStringLiteral(
    "usage: flash ROM.zip [--method auto|script|twrp|twrp-script|sideload] [--no-backup] "
    "[--keep-data] "
    "[--wait [--wait-limit SECONDS]] [-s SERIAL]");

int Flash(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    WaitOption wait;
    if (const auto failed = TakeWaitOption(args, &wait)) {
        return *failed;
    }
    if (const auto failed = ChoosePhone(args, &serial, true)) {
        return *failed;
    }
    // removeAll counts every occurrence, so a flag given twice is the same as given once and
    // leaves nothing behind in args.
    const bool noBackup = args.removeAll(QStringLiteral("--no-backup")) > 0;
    const bool keepData = args.removeAll(QStringLiteral("--keep-data")) > 0;
    kf::RecoveryPath path;
    kf::PhoneShape shape;
    // Fills path, which holds the method and the TWRP script file, and shape, which the sideload
    // and TWRP jobs take. The lookup uses the serial that was chosen above.
    if (const auto failed = ChooseMethod(args, serial, kf::RecoveryTask::Flash, &path, &shape)) {
        return *failed;
    }
    // After the options are taken out, exactly one word must remain. For example, a leftover
    // unknown "--force" beside the ROM makes two words, and one that stands alone starts with
    // "--"; either gives the usage text and exit code 2.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        return Fail(kUsage, 2);
    }
    const QFileInfo rom(args.first());
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    // The absolute path is stored, so the job does not depend on the working directory the command
    // was started from.
    phone.strRomPath = rom.absoluteFilePath();
    std::unique_ptr<kf::CRecoveryJob> job;
    switch (path.method) {
        case kf::RecoveryMethod::Script: {
            auto script = std::make_unique<kf::CBrushingRomThread>();
            script->SetOptions(!noBackup, !keepData);
            job = std::move(script);
            break;
        }
        case kf::RecoveryMethod::Sideload:
            // The stock recovery neither backs up nor keeps anything but what the package does.
            if (!noBackup || !keepData) {
                Note(QStringLiteral(
                    "No backup and no wipe on this path: the package alone decides what "
                    "changes."));
            }
            {
                auto sideload = std::make_unique<kf::CSideloadJob>();
                sideload->SetShape(shape);
                job = std::move(sideload);
            }
            break;
        case kf::RecoveryMethod::Twrp: {
            auto twrp = std::make_unique<kf::CTwrpJob>(kf::RecoveryTask::Flash);
            twrp->SetShape(shape);
            twrp->SetScriptFile(path.twrpScriptFile);
            // The same two flags as the script job: back up unless --no-backup, wipe unless
            // --keep-data.
            twrp->SetOptions(!noBackup, !keepData);
            job = std::move(twrp);
            break;
        }
    }
    job->SetPhoneInfo(phone);
    kf::CRecoverySession session(std::move(job));
    // The ROM's size in bytes goes to the runner together with the wait settings. Its return value
    // is the command's exit code.
    return RunRecoverySession(session, rom.size(), wait);
}

const RegisterCommand registerFlash(
    {"flash",
     "ROM.zip [--method auto|script|twrp|twrp-script|sideload] [--no-backup] [--keep-data] [--wait "
     "[--wait-limit SECONDS]] [-s SERIAL]",
     "check the phone and package, copy the package and have recovery flash it (backs up and "
     "wipes data first unless told not to, where the path can); the path fits the phone unless "
     "--method names one; --wait waits for the phone's return and says "
     "whether the install worked (exit 0 only then)",
     Flash});

}  // namespace
}  // namespace kfcli

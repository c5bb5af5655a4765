#include <QTextStream>

#include "command.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "recovery/recoveryadb.h"
#include "recovery/script/backuplist.h"
#include "recovery/twrp/twrpbackups.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

// True when the phone has no card where backups live (no /sdcard at all).
bool PhoneHasNoCard(const QString& serial) {
    return kf::CheckListLong(serial, QStringLiteral("/sdcard/"))
        .contains(QStringLiteral("No such file or directory"));
}

int Backups(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    if (!args.isEmpty()) {
        return Fail(QStringLiteral("usage: backups [-s SERIAL]"), 2);
    }
    // The backups of whichever recovery the phone has.
    const kf::BackupListing listing =
        kf::ReadRecoveryBackups(serial, kf::ProbeShape(serial).recovery == kf::RecoveryKind::twrp);
    QTextStream out(stdout);
    if (!listing.bListed) {
        if (!listing.strError.isEmpty()) {
            return Fail(
                QStringLiteral("cannot list the phone's backups: %1").arg(listing.strError));
        }
        out << (PhoneHasNoCard(serial) ? "The phone has no SD card." : "The phone has no backups.")
            << Qt::endl;
        return 0;
    }
    // Backups are named by their time, so the phone lists them oldest first; the window and
    // this list show the newest first.
    for (auto it = listing.entries.crbegin(); it != listing.entries.crend(); ++it) {
        const QString name = it->strName.trimmed();
        if (!name.isEmpty()) {
            // A tab never occurs in a backup's name: scripts cut the name off at it.
            out << name << '\t' << kf::FormatBackupSize(it->nBytes) << '\n';
        }
    }
    out.flush();
    return 0;
}

const RegisterCommand registerBackups({"backups", "[-s SERIAL]",
                                       "list the backups on the phone's SD card (TWRP's on a "
                                       "phone with TWRP), newest first, with their sizes",
                                       Backups});

}  // namespace
}  // namespace kfcli

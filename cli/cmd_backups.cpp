#include <QTextStream>

#include "command.h"
#include "devicelink/util.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Backups(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    if (!args.isEmpty()) {
        return Fail(QStringLiteral("usage: backups [-s SERIAL]"), 2);
    }
    QStringList names;
    QTextStream out(stdout);
    QString error;
    if (!kf::AdbListBackups(serial, names, &error)) {
        if (!error.isEmpty()) {
            return Fail(QStringLiteral("cannot list the phone's backups: %1").arg(error));
        }
        out << "The phone has no backups." << Qt::endl;
        return 0;
    }
    for (const QString& name : names) {
        if (!name.trimmed().isEmpty()) {
            out << name.trimmed() << '\n';
        }
    }
    out.flush();
    return 0;
}

const RegisterCommand registerBackups({"backups", "[-s SERIAL]",
                                       "list the backups on the phone's SD card", Backups});

}  // namespace
}  // namespace kfcli

#include "recovery/recoveryadb.h"

#include <QDeadlineTimer>
#include <QThread>

#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "recovery/flashsession.h"

namespace kf {

bool AdbGaveNoAnswer(const QString& output) {
    return output.contains(QLatin1String("error: adb gave no answer"));
}

QString CheckShell(const QString& serial, const QStringList& words) {
    QString output = AdbShell(serial, words, kCheckAdbLimit);
    if (AdbGaveNoAnswer(output)) {
        output = AdbShell(serial, words, kCheckAdbLimit);
    }
    return output;
}

QString CheckListLong(const QString& serial, const QString& phonePath) {
    return CheckShell(serial,
                      {QStringLiteral("ls"), QStringLiteral("-l"), QuoteForPhoneShell(phonePath)});
}

QString RebootPhone(const QString& serial, const QString& target) {
    QStringList args{QStringLiteral("-s"), serial, QStringLiteral("reboot")};
    if (!target.isEmpty()) {
        args << target;
    }
    RunOutcome outcome = RunOutcome::Exited;
    const QString said =
        RunProcess(AdbToolPath(), args, ScaledAdbLimit(kLongAdbLimit), &outcome).trimmed();
    if (outcome == RunOutcome::TimedOut) {
        return QStringLiteral("error: adb gave no answer");
    }
    return said.contains(QLatin1String("error"), Qt::CaseInsensitive) ? said : QString();
}

bool WaitForPhoneState(const QString& serial, const QString& state, int limitMs,
                       const std::function<bool()>& stopped) {
    const QDeadlineTimer deadline(ScaledAdbLimit(limitMs));
    while (!stopped()) {
        if (ListedPhoneState(serial) == state) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(200);
    }
    return false;
}

}  // namespace kf

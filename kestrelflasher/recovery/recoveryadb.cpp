/*
 * Thin wrappers over the adb module that the recovery jobs call. Checks run with kCheckLimit, and
 * changes run with a caller's limit that defaults to adb::kSlow. Each returns adb's text for the
 * caller to judge, rather than a status. Pushes go to the card's app folder or to /cache/recovery,
 * and a wait polls adb's listing of the phone's state.
 */
#include "recovery/recoveryadb.h"

#include <QDeadlineTimer>
#include <QThread>

#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "recovery/flashsession.h"

namespace kf {

// Matches only adb's own no-answer line, so a phone that answered with some other error is not
// taken for silence.
bool AdbGaveNoAnswer(const QString& output) {
    return output.contains(QLatin1String("error: adb gave no answer"));
}

QString CheckShell(const QString& serial, const QStringList& words) {
    return adb::Shell(serial, words, false, kCheckLimit).Text();
}

QString CheckListLong(const QString& serial, const QString& phonePath) {
    return CheckShell(serial,
                      {QStringLiteral("ls"), QStringLiteral("-l"), QuoteForPhoneShell(phonePath)});
}

QString ChangeShell(const QString& serial, const QStringList& words, adb::Limit limit) {
    return adb::Shell(serial, words, false, limit).Text();
}

QString RemovePhoneFile(const QString& serial, const QString& phonePath) {
    return ChangeShell(serial, {QStringLiteral("rm"), QuoteForPhoneShell(phonePath)});
}

QString PhoneAppFolder() {
    return QStringLiteral("/sdcard/KestrelFlasher/");
}

QString PushToAppFolder(const QString& serial, const QString& localPath) {
    // mkdir's output is dropped, so an already existing folder costs nothing. The push's own text
    // is what the caller judges.
    ChangeShell(serial, {QStringLiteral("mkdir"), PhoneAppFolder()});
    return adb::Push(serial, localPath, PhoneAppFolder() + FileNameFromPath(localPath)).run.Text();
}

QString PushToRecoveryCache(const QString& serial, const QString& localPath) {
    return adb::Push(serial, localPath, QStringLiteral("/cache/recovery/")).run.Text();
}

QString RebootPhone(const QString& serial, const QString& target) {
    const adb::RebootResult reboot = adb::Reboot(serial, target);
    return reboot.accepted ? QString() : reboot.error;
}

bool WaitForPhoneState(const QString& serial, const QString& state, int limitMs,
                       const std::function<bool()>& stopped) {
    // Polls every 200 ms. stopped is checked before each poll, so a stop returns false even with
    // time left.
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

#include "recovery/adbfailure.h"

#include <QRegularExpression>
#include <QStringList>

namespace kf {

QString AdbFailureReason(const QString& adbOutput) {
    // "adb: error: failed to copy 'a' to 'b': REASON", older adb "failed to copy 'a' to 'b':
    // REASON", "adb: error: failed to get feature set: REASON", "error: REASON".
    static const QRegularExpression wording(QStringLiteral(
        R"(^(?:adb: )?(?:error: )?(?:failed to copy '.*?' to '.*?': |failed to get feature set: )?)"));
    const QStringList lines = adbOutput.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.contains(QLatin1String("error:")) || line.contains(QLatin1String("failed to ")) ||
            line == QLatin1String("protocol failure")) {
            line.remove(wording);
            // adb ends some reasons with a full stop ("device unauthorized.").
            while (line.endsWith(QLatin1Char('.'))) {
                line.chop(1);
            }
            return line.trimmed();
        }
    }
    return {};
}

QString AdbFailureMeaning(const QString& reason) {
    auto has = [&reason](const char* words) {
        return reason.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (has("unauthorized")) {
        return QStringLiteral("the phone has not allowed USB debugging from this computer");
    }
    if (has("insufficient permissions")) {
        return QStringLiteral("this user may not open the phone: the udev rule for adb is missing");
    }
    if (has("device offline") || has("not found") || has("no devices") || has("protocol failure") ||
        has("connection reset") || has("no response") || has("closed")) {
        return QStringLiteral("the phone is gone: it was unplugged or went offline");
    }
    if (has("no answer within")) {
        return QStringLiteral("the phone did not answer in time");
    }
    if (has("No space left on device")) {
        return QStringLiteral("the SD card is full");
    }
    if (has("Permission denied") || has("Read-only file system") ||
        has("Operation not permitted")) {
        return QStringLiteral("the phone is not rooted, so adb may not write there");
    }
    // The phone cannot make the folder it copies to: there is no card to hold it.
    if (has("secure_mkdirs") || (has("remote") && has("No such file or directory"))) {
        return QStringLiteral("the phone has no SD card, or it is not mounted");
    }
    return {};
}

QString DescribeAdbFailure(const QString& adbOutput) {
    const QString reason = AdbFailureReason(adbOutput);
    if (reason.isEmpty()) {
        return {};
    }
    const QString meaning = AdbFailureMeaning(reason);
    return meaning.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, meaning);
}

}  // namespace kf

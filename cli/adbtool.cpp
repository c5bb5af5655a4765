#include "adbtool.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "command.h"
#include "platform/knownfolders.h"

namespace kfcli {

std::optional<int> RequireAdbTool() {
    const QString adb = kf::AdbToolPath();
    if (!QFileInfo(adb).isExecutable()) {
        return Fail(QStringLiteral("adb not found at %1").arg(adb));
    }
    return std::nullopt;
}

QString NoPhoneReason(const QString& devicesOutput) {
    // Phones that adb lists in another state than device are worth naming.
    static const QRegularExpression other(QStringLiteral(R"(^(\S+)\t(\S+)\r?$)"),
                                          QRegularExpression::MultilineOption);
    QStringList states;
    for (auto it = other.globalMatch(devicesOutput); it.hasNext();) {
        const auto m = it.next();
        states << QStringLiteral("%1 is %2").arg(m.captured(1), m.captured(2));
    }
    if (states.isEmpty()) {
        return QStringLiteral("no phone connected");
    }
    return QStringLiteral("no phone ready (%1)").arg(states.join(QStringLiteral(", ")));
}

}  // namespace kfcli

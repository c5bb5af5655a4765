#include "parsers/sideloadoutput.h"

#include <QRegularExpression>

#include <algorithm>

namespace kf {

qint64 SideloadBytesSent(int percent, qint64 packageSize) {
    if (percent <= 0 || packageSize <= 0) {
        return 0;
    }
    // Wide enough for any package: percent is at most a few hundred.
    const qint64 bytes = qint64(percent) * packageSize / 47;
    return std::min(bytes, packageSize);
}

SideloadProgress ParseSideloadOutput(const QString& output, qint64 packageSize) {
    SideloadProgress progress;
    static const QRegularExpression serving(QStringLiteral(R"(^serving: '.*'  \(~(\d+)%\))"));
    static const QRegularExpression total(QStringLiteral(R"(^Total xfer: (\d+(?:\.\d+)?)x)"));
    // Harmless: printed after a good sideload when the recovery closes its end first.
    static const QString harmless = QStringLiteral("adb: failed to read command: Success");
    for (const QString& part : output.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString piece = part.trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        if (const QRegularExpressionMatch m = serving.match(piece); m.hasMatch()) {
            progress.percent = m.captured(1).toInt();
        } else if (const QRegularExpressionMatch t = total.match(piece); t.hasMatch()) {
            progress.finished = true;
            progress.totalXfer = t.captured(1).toDouble();
        } else if ((piece.startsWith(QLatin1String("adb: ")) ||
                    piece.startsWith(QLatin1String("error: "))) &&
                   piece != harmless) {
            progress.errors << piece;
        }
    }
    // At the end the total is exact to two places, and a recovery that stopped reading early
    // (a corrupt package) shows as less than one pass.
    progress.bytesSent =
        progress.finished && packageSize > 0
            ? std::min(packageSize, qint64(progress.totalXfer * double(packageSize)))
            : SideloadBytesSent(progress.percent, packageSize);
    return progress;
}

QString SideloadRebootRefusal(const QString& rebootOutput) {
    static const QRegularExpression refusal(
        QStringLiteral(R"(^.*'adb root' is required for 'adb reboot sideload'.*$)"),
        QRegularExpression::MultilineOption);
    return refusal.match(rebootOutput).captured(0).trimmed();
}

std::optional<int> ParseAdbInstallStatus(const QString& recoveryLog) {
    // The stock recovery: "Install from ADB complete (status: N)."; others: "Install from ADB
    // completed with status N." or "Install completed with status N."
    static const QRegularExpression complete(QStringLiteral(
        R"(Install (?:from ADB )?complete(?: \(status: (-?\d+)\)|d with status (-?\d+)))"));
    std::optional<int> status;
    QRegularExpressionMatchIterator it = complete.globalMatch(recoveryLog);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        status = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
    }
    return status;
}

QString AdbInstallStatusText(int status, bool chinese) {
    switch (status) {
        case 0:
            return chinese ? QStringLiteral("恢复模式报告安装成功（状态 0）")
                           : QStringLiteral("recovery installed the package");
        case 1:
            return chinese ? QStringLiteral("恢复模式报告安装出错（状态 1）")
                           : QStringLiteral("recovery reported an error installing the package");
        case 2:
            return chinese ? QStringLiteral("恢复模式认为刷机包已损坏（状态 2）")
                           : QStringLiteral("recovery found the package corrupt");
        default:
            return chinese
                       ? QStringLiteral("恢复模式以状态 %1 结束安装").arg(status)
                       : QStringLiteral("recovery ended the install with status %1").arg(status);
    }
}

}  // namespace kf

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include "adbtool.h"
#include "command.h"
#include "devicelink/devicesearch.h"
#include "devicelink/util.h"

namespace kfcli {
namespace {

// One JSON string, escaped as JSON escapes it.
QString JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Keeps the record's field order, which a QJsonObject would sort away.
void PrintJson(QTextStream& out, const kf::PhoneInfo& info) {
    out << "{\"nState\":" << info.nState;
    for (const kf::PhoneInfoText& text : kf::PhoneInfoTexts()) {
        out << ",\"" << text.name << "\":" << JsonString(info.*text.member);
    }
    out << "}\n";
}

// "name: value", the value's own lines indented below the first.
void PrintLines(QTextStream& out, const kf::PhoneInfo& info) {
    out << "nState: " << info.nState << '\n';
    for (const kf::PhoneInfoText& text : kf::PhoneInfoTexts()) {
        QString value = info.*text.member;
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (value.endsWith(QLatin1Char('\n'))) {
            value.chop(1);
        }
        value.replace(QLatin1Char('\n'), QStringLiteral("\n  "));
        out << text.name << ": " << value << '\n';
    }
}

int Info(const QStringList& args) {
    const bool json = args == QStringList{QStringLiteral("--json")};
    if (!args.isEmpty() && !json) {
        return Fail(QStringLiteral("usage: info [--json]"), 2);
    }
    if (const auto failed = RequireAdbTool()) {
        return *failed;
    }
    kf::SharedPhoneInfo shared;
    kf::AutoResetEvent shotEvent;
    {
        kf::DeviceSearch search(shared, shotEvent);
        search.SetPauseForTesting(0);
        search.RunSearch();
    }
    const kf::PhoneInfo info = shared.Snapshot();
    if (info.nState != kf::phoneConnected) {
        return Fail(NoPhoneReason(kf::AdbDevices()));
    }
    QTextStream out(stdout);
    if (json) {
        PrintJson(out, info);
    } else {
        PrintLines(out, info);
    }
    return 0;
}

const RegisterCommand registerInfo({"info", "[--json]",
                                    "search for the phone like the program does and show what "
                                    "it is",
                                    Info});

}  // namespace
}  // namespace kfcli

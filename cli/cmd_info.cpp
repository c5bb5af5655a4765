/*
 * Implements the info command, which reports what a phone is as aligned text lines or as indented
 * JSON. A phone in its bootloader is answered by BootloaderInfoCommand instead. Otherwise
 * ChoosePhone picks the serial, ProbePhone fills a PhoneInfo, and InfoObject or PrintLines formats
 * the result. Text from the phone passes through Clean, so carriage returns and surrounding blanks
 * do not reach the output. JSON sizes stay numbers in kilobytes, while the text lines show them in
 * readable units.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "command.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "fastbootphones.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

// The phone's own line ends and trailing blanks have no place in a field.
QString Clean(const QString& text) {
    QString value = text;
    // CRLF pairs become LF first, then any lone CR is dropped, and trimming takes the rest. For
    // example, "Pixel\r\n" becomes "Pixel".
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.remove(QLatin1Char('\r'));
    return value.trimmed();
}

// A size the probe found, in kilobytes; null when it found none.
QJsonValue Kilobytes(const QString& text) {
    bool ok = false;
    // toLongLong fails on empty or non-numeric text. That gives JSON null rather than a misleading
    // 0; "1024\r\n" gives 1024.
    const qint64 value = Clean(text).toLongLong(&ok);
    return ok ? QJsonValue(value) : QJsonValue();
}

// Gives a fixed label for each su flavour. none, and any value not listed, falls through to
// "none".
QString RootMethod(kf::SuFlavour su) {
    switch (su) {
        case kf::SuFlavour::dashC:
            return QStringLiteral("su -c");
        case kf::SuFlavour::uidFirst:
            return QStringLiteral("su 0");
        case kf::SuFlavour::adbdRoot:
            return QStringLiteral("adbd");
        case kf::SuFlavour::none:
            break;
    }
    return QStringLiteral("none");
}

// The same pattern as RootMethod: unknown and any unlisted value give "unknown".
QString ShellName(kf::ShellKind shell) {
    switch (shell) {
        case kf::ShellKind::toolbox:
            return QStringLiteral("toolbox");
        case kf::ShellKind::toybox:
            return QStringLiteral("toybox");
        case kf::ShellKind::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

// What the phone is, under keys that stay the same from release to release.
QJsonObject InfoObject(const kf::PhoneInfo& info, bool withLog) {
    const kf::PhoneShape& shape = info.shape;
    // The sdcard key holds the shape's path only when a card total was read; otherwise it is null,
    // whatever sdcardPath holds.
    const bool card = !Clean(info.strSdcardTotal).isEmpty();
    QJsonObject json{
        {QStringLiteral("serial"), info.strSerial},
        {QStringLiteral("model"), Clean(info.strModel)},
        {QStringLiteral("manufacturer"), Clean(info.strManufacturer)},
        {QStringLiteral("android_version"), Clean(info.strAndroidVersion)},
        {QStringLiteral("security_patch"), Clean(info.strSecurityPatch)},
        {QStringLiteral("sdk"), shape.sdk},
        {QStringLiteral("build"), Clean(info.strBuildId)},
        {QStringLiteral("build_description"), Clean(info.strBuildDescription)},
        {QStringLiteral("fingerprint"), Clean(info.strFingerprint)},
        {QStringLiteral("kernel"), Clean(info.strKernelVersion)},
        {QStringLiteral("baseband"), Clean(info.strBaseband)},
        {QStringLiteral("bootloader"), Clean(info.strBootloader)},
        {QStringLiteral("carrier"), Clean(info.strCarrier)},
        {QStringLiteral("rooted"), shape.Rooted()},
        {QStringLiteral("root_method"), RootMethod(shape.su)},
        {QStringLiteral("shell"), ShellName(shape.shell)},
        {QStringLiteral("ab_slots"), shape.ab},
        {QStringLiteral("slot"), shape.slotSuffix},
        {QStringLiteral("cache_recovery"), shape.cacheRecovery},
        {QStringLiteral("data_total_kb"), Kilobytes(info.strDataTotal)},
        {QStringLiteral("data_free_kb"), Kilobytes(info.strDataFree)},
        {QStringLiteral("sdcard"), card ? QJsonValue(shape.sdcardPath) : QJsonValue()},
        {QStringLiteral("sdcard_total_kb"), Kilobytes(info.strSdcardTotal)},
        {QStringLiteral("sdcard_free_kb"), Kilobytes(info.strSdcardFree)},
    };
    // The log key is added only with --recovery-log, so the default JSON has the same keys every
    // time.
    if (withLog) {
        json.insert(QStringLiteral("recovery_log"), Clean(info.strRecoveryLog));
    }
    return json;
}

// Returns an empty string when the total is missing or not above zero. PrintLines then hides the
// phone storage row, or shows "no SD card". Free text that formats to nothing is shown as "0 KB".
QString Storage(const QString& total, const QString& free) {
    const double totalKb = kf::KilobytesFromText(total);
    if (Clean(total).isEmpty() || totalKb <= 0) {
        return {};
    }
    return QStringLiteral("%1 free of %2")
        .arg(kf::FormatKilobytesText(free).isEmpty() ? QStringLiteral("0 KB")
                                                     : kf::FormatKilobytesText(free),
             kf::FormatKilobytes(totalKb));
}

void PrintLines(QTextStream& out, const kf::PhoneInfo& info, bool withLog) {
    const kf::PhoneShape& shape = info.shape;
    QString android = Clean(info.strAndroidVersion);
    // The security patch is appended only when the phone reported one.
    if (!Clean(info.strSecurityPatch).isEmpty()) {
        android += QStringLiteral(" (security patch %1)").arg(Clean(info.strSecurityPatch));
    }
    QString root = shape.Rooted() ? QStringLiteral("yes (%1)").arg(RootMethod(shape.su))
                                  : QStringLiteral("no");
    const QString sdcard = Storage(info.strSdcardTotal, info.strSdcardFree);
    // The Build row falls back to the shortened build description when the build id is empty.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Serial"), info.strSerial},
        {QStringLiteral("Model"), Clean(info.strModel)},
        {QStringLiteral("Manufacturer"), Clean(info.strManufacturer)},
        {QStringLiteral("Android"), android},
        {QStringLiteral("Build"), Clean(info.strBuildId).isEmpty()
                                      ? kf::ShortForDisplay(Clean(info.strBuildDescription))
                                      : Clean(info.strBuildId)},
        {QStringLiteral("Kernel"), kf::ShortForDisplay(Clean(info.strKernelVersion))},
        {QStringLiteral("Baseband"), Clean(info.strBaseband)},
        {QStringLiteral("Bootloader"), Clean(info.strBootloader)},
        {QStringLiteral("Carrier"), Clean(info.strCarrier)},
        {QStringLiteral("Rooted"), root},
        {QStringLiteral("A/B slots"),
         shape.ab ? QStringLiteral("yes (%1)").arg(shape.slotSuffix) : QStringLiteral("no")},
        {QStringLiteral("Phone storage"), Storage(info.strDataTotal, info.strDataFree)},
        {QStringLiteral("SD card"), sdcard.isEmpty() ? QStringLiteral("no SD card") : sdcard},
    };
    // Rows with empty values are skipped. Names get a colon and are padded to 15 columns: "Model:"
    // gets 9 spaces, and the longest name, "Phone storage:" at 14 characters, still fits.
    for (const auto& [name, value] : rows) {
        if (!value.isEmpty()) {
            out << (name + QLatin1Char(':')).leftJustified(15) << value << '\n';
        }
    }
    if (withLog) {
        out << "Recovery log:\n" << Clean(info.strRecoveryLog) << '\n';
    }
}

int Info(const QStringList& arguments) {
    QStringList args = arguments;
    // Both flags are removed wherever they stand. What remains must be nothing or "-s SERIAL".
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    const bool withLog = args.removeAll(QStringLiteral("--recovery-log")) > 0;
    QString serial;
    const qsizetype dashS = args.indexOf(QStringLiteral("-s"));
    // Usage errors first: a stray word is not worth a search for phones.
    if (args.size() != (dashS >= 0 ? 2 : 0) || (dashS >= 0 && dashS + 1 >= args.size())) {
        return Fail(QStringLiteral("usage: info [--json] [--recovery-log] [-s SERIAL]"), 2);
    }
    // A value means the bootloader path handled the command or failed to pick a phone. nullopt
    // means the command goes on through adb.
    if (const auto bootloader = BootloaderInfoCommand(args, json)) {
        return *bootloader;
    }
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    kf::PhoneInfo info;
    // The record is cleared before the serial is set and probed, so no field holds an unset value.
    // The state is set only after the probe.
    kf::ClearPhoneInfo(info);
    info.strSerial = serial;
    kf::ProbePhone(info);
    info.nState = kf::phoneConnected;
    QTextStream out(stdout);
    if (json) {
        out << QJsonDocument(InfoObject(info, withLog)).toJson(QJsonDocument::Indented);
    } else {
        PrintLines(out, info, withLog);
    }
    return 0;
}

const RegisterCommand registerInfo({"info", "[--json] [--recovery-log] [-s SERIAL]",
                                    "show what the phone is: model, versions, root and storage",
                                    Info});

}  // namespace
}  // namespace kfcli

/*
 * Learns what a connected phone is and fills a PhoneInfo record by running adb shell commands and
 * parsing their replies. ProbePhone first calls ProbeShape: ProbeSdk's level goes through
 * ShapeForSdk, and for a phone that is not old-style it goes on to ask about toybox, busybox, A/B
 * slots, /cache/recovery, screencap, su, displays, the card's real path and TWRP's folder. The
 * record's texts are then filled either by ProbeToday or by the old-style step list. Both step
 * lists check stopRequested before each step, so a stop leaves the fields already written and does
 * not touch the rest. ProbeRecoveryPhone builds a reduced shape for a phone already in a recovery.
 * SharedPhoneInfo guards one record, a preview image and a prompt flag with one mutex.
 */
#include "devicelink/phoneinfo.h"

#include <QRegularExpression>
#include <tuple>
#include <utility>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "parsers/dfoutput.h"
#include "parsers/getpropoutput.h"
#include "parsers/idoutput.h"
#include "parsers/screencapheader.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"

namespace kf {
namespace {

// What a 2011 phone answered, as printed (its texts keep their line ends).
QString Shell(const QString& serial, const QStringList& words) {
    return adb::Shell(serial, words, false).Text();
}

// The reply is not parsed, so the value keeps the line end the phone printed.
QString Getprop(const QString& serial, const char* name) {
    return Shell(serial, {QStringLiteral("getprop"), QLatin1String(name)});
}

// An answer of a phone of today, used only when the command succeeded: empty otherwise.
QString Answer(const QString& serial, const PhoneShape& shape, const QStringList& words) {
    // The shape decides whether the shell protocol is used, so on Android 7 and later a failing
    // command can be told apart from one that printed something.
    return adb::Shell(serial, words, shape.shellProtocol).Answer();
}

// ParseGetpropValue turns the raw answer into a bare value; this is why ProbeToday's fields have
// no line ends, while Getprop's fields do.
QString GetpropValue(const QString& serial, const PhoneShape& shape, const char* name) {
    return parsers::ParseGetpropValue(
        Answer(serial, shape, {QStringLiteral("getprop"), QLatin1String(name)}));
}

// Tries the df commands in order; the sizes of the first that gives a mount, and that command.
const char* FirstDiskSpace(const QString& serial, std::initializer_list<const char*> commands,
                           QString& total, QString& available) {
    // Each command is split on single spaces, so an entry must be plain words that need no
    // quoting. The pointer returned is the list's own literal, so a caller can look at its first
    // or last word. On nullptr, total and available are left as they were, which is why callers
    // clear them first.
    for (const char* command : commands) {
        const std::optional<parsers::DfMount> mount = parsers::ParseDfOfPath(
            Shell(serial, QString::fromLatin1(command).split(QLatin1Char(' '))));
        if (mount) {
            total = QString::number(mount->totalKb);
            available = QString::number(mount->availableKb);
            return command;
        }
    }
    return nullptr;
}

// How root is reached on a phone of today. Magisk's su waits silently while its grant prompt is
// on the phone's screen, so it is given the time the prompt stays up; a refusal or a time-out
// reads as no root.
SuFlavour AskSu(const QString& serial, const PhoneShape& shape) {
    // su -c id is tried first. Only when su says it rejected the argument is su 0 id tried. Only
    // after both fail is plain id tried, which finds an adbd that already runs as root. Both su
    // forms get adb::kSuPrompt as their limit.
    const adb::ShellResult dashC =
        adb::Shell(serial, {QStringLiteral("su"), QStringLiteral("-c"), QStringLiteral("id")},
                   shape.shellProtocol, adb::kSuPrompt);
    const parsers::IdAnswer answer = parsers::ParseIdAnswer(dashC.Text());
    if (answer == parsers::IdAnswer::root) {
        return SuFlavour::dashC;
    }
    if (answer == parsers::IdAnswer::rejectedArg) {
        if (parsers::ParseIdAnswer(
                adb::Shell(serial,
                           {QStringLiteral("su"), QStringLiteral("0"), QStringLiteral("id")},
                           shape.shellProtocol, adb::kSuPrompt)
                    .Text()) == parsers::IdAnswer::root) {
            return SuFlavour::uidFirst;
        }
    }
    if (parsers::ParseIdAnswer(Answer(serial, shape, {QStringLiteral("id")})) ==
        parsers::IdAnswer::root) {
        return SuFlavour::adbdRoot;
    }
    return SuFlavour::none;
}

}  // namespace

// Length counts QString units. For example, a 60-character kernel line becomes its first 50
// characters plus "...", 53 in all. A text of exactly 50 is returned whole.
QString ShortForDisplay(const QString& text) {
    constexpr int kShownLength = 50;
    return text.size() > kShownLength ? text.left(kShownLength) + QStringLiteral("...") : text;
}

// The table is built once, on first use. ClearPhoneInfo walks it, so a text field left out of this
// list would survive a clear.
const std::vector<PhoneInfoText>& PhoneInfoTexts() {
    static const std::vector<PhoneInfoText> texts{
        {"strSerial", &PhoneInfo::strSerial},
        {"strBootloader", &PhoneInfo::strBootloader},
        {"strModel", &PhoneInfo::strModel},
        {"strAndroidVersion", &PhoneInfo::strAndroidVersion},
        {"strRomPath", &PhoneInfo::strRomPath},
        {"strRecoveryLog", &PhoneInfo::strRecoveryLog},
        {"strManufacturer", &PhoneInfo::strManufacturer},
        {"strCarrier", &PhoneInfo::strCarrier},
        {"strBuildDescription", &PhoneInfo::strBuildDescription},
        {"strFingerprint", &PhoneInfo::strFingerprint},
        {"strRooted", &PhoneInfo::strRooted},
        {"strKernelVersion", &PhoneInfo::strKernelVersion},
        {"strDataTotal", &PhoneInfo::strDataTotal},
        {"strDataFree", &PhoneInfo::strDataFree},
        {"strSdcardTotal", &PhoneInfo::strSdcardTotal},
        {"strSdcardFree", &PhoneInfo::strSdcardFree},
        {"strBaseband", &PhoneInfo::strBaseband},
        {"strSecurityPatch", &PhoneInfo::strSecurityPatch},
        {"strBuildId", &PhoneInfo::strBuildId},
    };
    return texts;
}

// The screenshot is not in the text table, so a clear keeps it.
void ClearPhoneInfo(PhoneInfo& info) {
    info.nState = phoneAbsent;
    info.shape = PhoneShape{};
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        (info.*text.member).clear();
    }
}

bool SaysUidZero(const QString& idOutput) {
    return parsers::ParseIdAnswer(idOutput) == parsers::IdAnswer::root;
}

// Worked cases: sdk 16 gives toolbox, a readable fb0 and /cache/recovery, which makes an old-style
// shape. Sdk 23 gives screencap and exec-out but no shell protocol. Sdk 24 gives both. For 18 and
// above, the shell stays unknown until ProbeShape asks. Any level of 0 or below becomes 0 and is
// marked unsure.
PhoneShape ShapeForSdk(int sdk) {
    PhoneShape shape;
    shape.sdk = sdk;
    // A phone that did not say in time is no 2011 phone: nothing the old way (framebuffer
    // pulls, remount) is tried on it, and the capture tries what works.
    if (sdk <= 0) {
        shape.sdk = 0;
        shape.unsure = true;
        shape.fb0Readable = false;
        shape.screencap = true;
        return shape;
    }
    if (sdk < kSdkFramebufferClosed) {
        shape.shell = ShellKind::toolbox;
        shape.fb0Readable = true;
        shape.cacheRecovery = true;
        return shape;
    }
    shape.fb0Readable = false;
    shape.screencap = true;
    shape.execOut = sdk >= kSdkExecOut;
    shape.shellProtocol = sdk >= kSdkShellProtocol;
    return shape;
}

// This is always asked without the shell protocol, because the level that would allow it is not
// known yet. A missing number returns 0, which ShapeForSdk turns into an unsure shape.
int ProbeSdk(const QString& serial) {
    const adb::ShellResult answer = adb::Shell(
        serial, {QStringLiteral("getprop"), QStringLiteral("ro.build.version.sdk")}, false);
    const std::optional<int> sdk = parsers::ParseSdkLevel(answer.Out());
    if (!sdk) {
        Trace(QStringLiteral("probe: no SDK level in %1").arg(answer.Text().trimmed()));
    }
    return sdk.value_or(0);
}

// The order matters. Each later query reads fields set earlier, such as shellProtocol and unsure.
// suAsking runs right before AskSu because su may block while its prompt waits on the phone.
PhoneShape ProbeShape(const QString& serial, const std::function<void()>& suAsking) {
    PhoneShape shape = ShapeForSdk(ProbeSdk(serial));
    // OldStyle is fb0Readable, which ShapeForSdk sets only for levels 1 to 17. Those phones get
    // su, busybox and the card's path from ProbePhone's old steps instead.
    if (shape.OldStyle()) {
        // The rest follows from the probe's own answers.
        return shape;
    }
    const auto answer = [&](const QStringList& words) { return Answer(serial, shape, words); };
    // Answer is empty when the command failed, so a shell without toybox falls to toolbox.
    shape.shell = answer({QStringLiteral("toybox"), QStringLiteral("--version")})
                          .startsWith(QLatin1String("toybox"))
                      ? ShellKind::toybox
                      : ShellKind::toolbox;
    // Busybox counts as present unless the shell's reply contains "not found".
    shape.busybox = !adb::Shell(serial, {QStringLiteral("busybox")}, shape.shellProtocol)
                         .Text()
                         .contains(QLatin1String("not found"));
    shape.ab = GetpropValue(serial, shape, "ro.build.ab_update") == QLatin1String("true");
    shape.slotSuffix = GetpropValue(serial, shape, "ro.boot.slot_suffix");
    // Only an underscore followed by one lowercase letter is kept, such as "_a" or "_b". An empty
    // answer or a complaint leaves the suffix empty.
    static const QRegularExpression slot(QStringLiteral(R"(^_[a-z]$)"));
    if (!slot.match(shape.slotSuffix).hasMatch()) {
        shape.slotSuffix.clear();
    }
    // An unrooted shell may not look inside /cache, but "No such file" still tells absence.
    const adb::ShellResult cache = adb::Shell(
        serial, {QStringLiteral("ls"), QStringLiteral("-d"), QStringLiteral("/cache/recovery")},
        shape.shellProtocol);
    // A time-out or a stopped run counts as no /cache/recovery, just as "No such file" does.
    shape.cacheRecovery = cache.outcome == RunOutcome::Exited &&
                          !cache.Text().contains(QLatin1String("No such file"));
    const adb::ShellResult screencap =
        adb::Shell(serial, {QStringLiteral("ls"), QStringLiteral("/system/bin/screencap")},
                   shape.shellProtocol);
    // On an unsure shape, screencap is kept on whatever ls says, so the capture still tries it.
    shape.screencap = shape.unsure || !screencap.Text().contains(QLatin1String("No such file"));
    if (suAsking) {
        suAsking();
    }
    shape.su = AskSu(serial, shape);
    shape.displayId = ProbeFirstDisplay(serial, shape);
    // Where the card really is: used only when readlink succeeded with one absolute path (an
    // old shell's "/system/bin/sh: readlink: not found" starts with '/' too).
    const QString card =
        answer({QStringLiteral("readlink"), QStringLiteral("-f"), QStringLiteral("/sdcard")});
    // For example, "/storage/emulated/0" is accepted. "/system/bin/sh: readlink: not found" is
    // refused by the ": " test, and a reply of several lines is refused by the '\n' test.
    if (card.startsWith(QLatin1Char('/')) && !card.contains(QLatin1Char('\n')) &&
        !card.contains(QLatin1String(": "))) {
        shape.sdcardPath = card;
    } else {
        Trace(QStringLiteral("probe: the card's mount is unknown, /sdcard is used"));
        shape.sdcardPath = QStringLiteral("/sdcard");
    }
    // TWRP keeps its settings and backups in TWRP/ on the card from its first start.
    const QString twrpFolder = shape.sdcardPath + QStringLiteral("/TWRP");
    // ls -d echoes the path only when the folder exists, and the path is quoted because the card's
    // path may hold spaces. When the folder is not found, recovery stays as ShapeForSdk left it.
    if (answer({QStringLiteral("ls"), QStringLiteral("-d"), QuoteForPhoneShell(twrpFolder)}) ==
        twrpFolder) {
        shape.recovery = RecoveryKind::twrp;
    }
    return shape;
}

namespace {

// The details of a phone that is not asked the old way: getprop values without line ends,
// root from the shape, storage from df of the mounts the phone really uses.
void ProbeToday(PhoneInfo& info, const std::function<bool()>& stopRequested) {
    const QString serial = info.strSerial;
    const PhoneShape& shape = info.shape;
    // This builds one step per property. The field and the property name are copied into the step,
    // while serial and shape are referenced, which holds because the steps run before this
    // function returns.
    auto getprop = [&serial, &shape](QString PhoneInfo::*field, const char* name) {
        return [=](PhoneInfo& p) { p.*field = GetpropValue(serial, shape, name); };
    };
    auto disk = [&serial, &shape](const QString& path, QString& total, QString& available) {
        total.clear();
        available.clear();
        if (const std::optional<parsers::DfMount> mount = DiskSpaceOfPath(serial, shape, path)) {
            total = QString::number(mount->totalKb);
            available = QString::number(mount->availableKb);
        }
    };
    // Each entry fills one or two fields. Their order is the order in which the fields appear
    // while a probe runs.
    const std::function<void(PhoneInfo&)> steps[] = {
        getprop(&PhoneInfo::strModel, "ro.product.model"),
        getprop(&PhoneInfo::strManufacturer, "ro.product.manufacturer"),
        getprop(&PhoneInfo::strCarrier, "ro.carrier"),
        getprop(&PhoneInfo::strBootloader, "ro.bootloader"),
        getprop(&PhoneInfo::strAndroidVersion, "ro.build.version.release"),
        getprop(&PhoneInfo::strSecurityPatch, "ro.build.version.security_patch"),
        getprop(&PhoneInfo::strBuildId, "ro.build.display.id"),
        [&](PhoneInfo& p) {
            p.strBuildDescription = GetpropValue(serial, shape, "ro.build.description");
        },
        getprop(&PhoneInfo::strFingerprint, "ro.build.fingerprint"),
        getprop(&PhoneInfo::strBaseband, "gsm.version.baseband"),
        [&](PhoneInfo& p) {
            p.strKernelVersion =
                Answer(serial, shape, {QStringLiteral("cat"), QStringLiteral("/proc/version")});
        },
        [&](PhoneInfo& p) {
            // The same yes/no texts are used as in the old-style branch, here taken from the su
            // flavour that ProbeShape found.
            p.strRooted = shape.Rooted() ? QStringLiteral("是") : QStringLiteral("否");
        },
        [&](PhoneInfo& p) {
            // The field is cleared first, so a phone without /cache/recovery shows nothing rather
            // than an earlier phone's log.
            p.strRecoveryLog.clear();
            if (shape.cacheRecovery) {
                p.strRecoveryLog =
                    Answer(serial, shape,
                           {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});
            }
        },
        [&](PhoneInfo& p) { disk(QStringLiteral("/data"), p.strDataTotal, p.strDataFree); },
        [&](PhoneInfo& p) { disk(shape.sdcardPath, p.strSdcardTotal, p.strSdcardFree); },
    };
    // Stop is checked before every step, so at most one query runs after a stop is requested.
    for (const auto& step : steps) {
        if (stopRequested && stopRequested()) {
            return;
        }
        step(info);
    }
}

}  // namespace

// The accepted form is letters, digits, '.', '_', ':' and '-'. A leading '.' is refused, so "."
// and ".." never become folder names. For example, "sh: getprop: not found" fails on its spaces,
// and "/data/x" fails on its slashes.
QString ProbeSerialNumber(const QString& serial) {
    const QString answer = parsers::ParseGetpropValue(
        adb::Shell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.serialno")}, false)
            .Out());
    static const QRegularExpression form(QStringLiteral(R"(^[A-Za-z0-9._:-]+$)"));
    if (!form.match(answer).hasMatch() || answer.startsWith(QLatin1Char('.'))) {
        Trace(QStringLiteral("probe: no serial number in %1").arg(answer));
        return {};
    }
    return answer;
}

// Phones below level 29 are skipped unless the shape is unsure. An id is returned only when more
// than one display is listed; with a single display the result is empty.
QString ProbeFirstDisplay(const QString& serial, const PhoneShape& shape) {
    constexpr int kSdkDisplayIds = 29;
    if (!shape.unsure && shape.sdk < kSdkDisplayIds) {
        return {};
    }
    const QStringList ids = parsers::ParseDisplayIds(
        Answer(serial, shape,
               {QStringLiteral("dumpsys"), QStringLiteral("SurfaceFlinger"),
                QStringLiteral("--display-id")}));
    return ids.size() > 1 ? ids.first() : QString();
}

// On toybox, df -k is tried first and df -h second. Any other shell kind, including unknown, gets
// one plain run, which the empty option stands for. For example, toybox first runs df -k '/data'.
// The first reply that parses as a mount wins.
std::optional<parsers::DfMount> DiskSpaceOfPath(const QString& serial, const PhoneShape& shape,
                                                const QString& phonePath) {
    if (phonePath.isEmpty()) {
        return std::nullopt;
    }
    // toybox: kilobytes, else its human sizes; toolbox takes no option (it reads one as a path).
    const QStringList options = shape.shell == ShellKind::toybox
                                    ? QStringList{QStringLiteral("-k"), QStringLiteral("-h")}
                                    : QStringList{QString()};
    for (const QString& option : options) {
        QStringList words{QStringLiteral("df")};
        if (!option.isEmpty()) {
            words << option;
        }
        words << QuoteForPhoneShell(phonePath);
        // df reports a mount it could not read and carries on: its status says nothing here.
        const adb::ShellResult run = adb::Shell(serial, words, shape.shellProtocol);
        if (std::optional<parsers::DfMount> mount = parsers::ParseDfOfPath(run.Out())) {
            return mount;
        }
        Trace(QStringLiteral("probe: no df figures for %1: %2").arg(phonePath, run.Text()));
    }
    return std::nullopt;
}

// The serial is copied before the record is changed. For an old-style shape, every step below asks
// the 2011 way, without the shell protocol.
void ProbePhone(PhoneInfo& info, const std::function<bool()>& stopRequested,
                const std::function<void()>& suAsking) {
    const QString serial = info.strSerial;
    info.shape = ProbeShape(serial, suAsking);
    if (!info.shape.OldStyle()) {
        ProbeToday(info, stopRequested);
        return;
    }
    auto getprop = [&serial](QString PhoneInfo::*field, const char* name) {
        return [=](PhoneInfo& p) { p.*field = Getprop(serial, name); };
    };
    const std::function<void(PhoneInfo&)> steps[] = {
        getprop(&PhoneInfo::strModel, "ro.product.model"),
        getprop(&PhoneInfo::strManufacturer, "ro.product.manufacturer"),
        getprop(&PhoneInfo::strCarrier, "ro.carrier"),
        getprop(&PhoneInfo::strBootloader, "ro.bootloader"),
        getprop(&PhoneInfo::strAndroidVersion, "ro.build.version.release"),
        getprop(&PhoneInfo::strBuildDescription, "ro.build.description"),
        getprop(&PhoneInfo::strFingerprint, "ro.build.fingerprint"),
        getprop(&PhoneInfo::strBaseband, "gsm.version.baseband"),
        [&](PhoneInfo& p) {
            p.strKernelVersion =
                Shell(serial, {QStringLiteral("cat"), QStringLiteral("/proc/version")});
        },
        [&](PhoneInfo& p) {
            // Only a daemon with root rights may remount /system, so success means rooted. Only
            // a phone that said it is older than Android 4.3 gets here: on a phone of today
            // remount would set up an overlay and turn verified boot off.
            const QString remount =
                p.shape.sdk > 0 && p.shape.sdk < kSdkFramebufferClosed
                    ? RunProcess(AdbToolPath(),
                                 {QStringLiteral("-s"), serial, QStringLiteral("remount")},
                                 ScaledAdbLimit(adb::kQuick.first))
                          .trimmed()
                    : QString();
            // Only "succeeded" in adb's reply counts as root. Outside levels 1 to 17 remount is
            // not run, and the empty text reads as not rooted.
            const bool rooted = remount.contains(QStringLiteral("succeeded"));
            p.strRooted = rooted ? QStringLiteral("是") : QStringLiteral("否");
            // The su flavour is set here because ProbeShape returned before AskSu for old-style
            // phones.
            p.shape.su = rooted ? SuFlavour::adbdRoot : SuFlavour::none;
        },
        [&](PhoneInfo& p) {
            p.strRecoveryLog =
                Shell(serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});
        },
        [&](PhoneInfo& p) {
            p.strDataTotal.clear();
            p.strDataFree.clear();
            // busybox df is tried first. The busybox flag depends on whether the command that gave
            // figures was the busybox one, not on a separate check.
            const char* found = FirstDiskSpace(serial, {"busybox df /data", "df /data"},
                                               p.strDataTotal, p.strDataFree);
            p.shape.busybox = found && QLatin1String(found).startsWith(QLatin1String("busybox"));
        },
        [&](PhoneInfo& p) {
            p.strSdcardTotal.clear();
            p.strSdcardFree.clear();
            const char* found = FirstDiskSpace(serial,
                                               {"busybox df /mnt/sdcard/", "df /mnt/sdcard/",
                                                "df /sdcard/", "busybox df /sdcard/"},
                                               p.strSdcardTotal, p.strSdcardFree);
            if (found) {
                // For example, "df /mnt/sdcard/" gives the last word "/mnt/sdcard/", and the chop
                // removes the trailing '/' to leave "/mnt/sdcard".
                p.shape.sdcardPath = QString::fromLatin1(found).section(QLatin1Char(' '), -1);
                p.shape.sdcardPath.chop(1);
            }
        },
    };
    for (const auto& step : steps) {
        if (stopRequested && stopRequested()) {
            return;
        }
        step(info);
    }
}

// The shape is rebuilt from defaults, so the shell protocol is off and the shell kind is unknown.
// That makes DiskSpaceOfPath run a plain df with no option.
void ProbeRecoveryPhone(PhoneInfo& info, bool twrp, const std::function<bool()>& stopRequested) {
    const QString serial = info.strSerial;
    PhoneShape& shape = info.shape;
    shape = PhoneShape{};
    shape.mode = twrp ? PhoneMode::twrp : PhoneMode::otherRecovery;
    shape.recovery = twrp ? RecoveryKind::twrp : RecoveryKind::unknown;
    // Neither the framebuffer nor screencap is the way in a recovery: nothing is captured.
    shape.fb0Readable = false;
    shape.screencap = false;
    // TWRP's adbd runs as root; what the phone's Android allows is not known from here.
    shape.su = twrp ? SuFlavour::adbdRoot : SuFlavour::none;
    const auto prop = [&](const char* name) { return GetpropValue(serial, shape, name); };
    // This returns the first property with a non-empty value, or empty when all are empty or a
    // stop is requested.
    const auto firstProp = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (stopRequested && stopRequested()) {
                return QString();
            }
            if (QString value = prop(name); !value.isEmpty()) {
                return value;
            }
        }
        return QString();
    };
    // Some TWRP builds set no ro.product.model, only the device's name.
    info.strModel = firstProp({"ro.product.model", "ro.product.device", "ro.omni.device"});
    info.strManufacturer = firstProp({"ro.product.manufacturer", "ro.product.brand"});
    // The bootloader's version comes from the bootloader itself, not the recovery's build.
    info.strBootloader = firstProp({"ro.boot.bootloader", "ro.bootloader"});
    // The slot suffix stays empty from the reset unless the recovery reports one in the "_a" form.
    shape.ab = prop("ro.build.ab_update") == QLatin1String("true");
    static const QRegularExpression slot(QStringLiteral(R"(^_[a-z]$)"));
    if (const QString suffix = prop("ro.boot.slot_suffix"); slot.match(suffix).hasMatch()) {
        shape.slotSuffix = suffix;
    }
    if (stopRequested && stopRequested()) {
        return;
    }
    const adb::ShellResult cache = adb::Shell(
        serial, {QStringLiteral("ls"), QStringLiteral("-d"), QStringLiteral("/cache/recovery")},
        false);
    shape.cacheRecovery = cache.outcome == RunOutcome::Exited &&
                          !cache.Text().contains(QLatin1String("No such file"));
    // No readlink is run in a recovery, so the card is taken at /sdcard as given.
    shape.sdcardPath = QStringLiteral("/sdcard");
    // Each tuple pairs a path with the two fields it fills. When df gives no figures, those fields
    // keep whatever the record already held; nothing here clears them.
    for (const auto& [path, total, available] :
         {std::tuple{QStringLiteral("/data"), &PhoneInfo::strDataTotal, &PhoneInfo::strDataFree},
          std::tuple{shape.sdcardPath, &PhoneInfo::strSdcardTotal, &PhoneInfo::strSdcardFree}}) {
        if (stopRequested && stopRequested()) {
            return;
        }
        if (const std::optional<parsers::DfMount> mount = DiskSpaceOfPath(serial, shape, path)) {
            info.*total = QString::number(mount->totalKb);
            info.*available = QString::number(mount->availableKb);
        }
    }
}

PhoneInfo SharedPhoneInfo::Snapshot() const {
    std::lock_guard guard(m_lock);
    return m_info;
}

// The screenshot and the ROM path are saved before the copy and put back after it, all under one
// lock, so a reader never sees them missing.
void SharedPhoneInfo::PublishProbe(const PhoneInfo& probed) {
    std::lock_guard guard(m_lock);
    const CAndroidRaw shot = m_info.screenshot;
    const QString romPath = m_info.strRomPath;
    m_info = probed;
    m_info.screenshot = shot;
    m_info.strRomPath = romPath;
}

void SharedPhoneInfo::SetRomPath(const QString& path) {
    std::lock_guard guard(m_lock);
    m_info.strRomPath = path;
}

void SharedPhoneInfo::SetScreenshot(const CAndroidRaw& shot) {
    SetScreenshot(shot, QImage());
}

void SharedPhoneInfo::SetScreenshot(const CAndroidRaw& shot, const QImage& preview) {
    // The old pictures are released outside the lock.
    CAndroidRaw oldShot;
    QImage oldPreview;
    std::lock_guard guard(m_lock);
    oldShot = std::exchange(m_info.screenshot, shot);
    oldPreview = std::exchange(m_preview, preview);
}

QImage SharedPhoneInfo::ScreenPreview() const {
    std::lock_guard guard(m_lock);
    return m_preview;
}

void SharedPhoneInfo::SetRootPromptShown(bool shown) {
    std::lock_guard guard(m_lock);
    m_rootPrompt = shown;
}

bool SharedPhoneInfo::RootPromptShown() const {
    std::lock_guard guard(m_lock);
    return m_rootPrompt;
}

CAndroidRaw SharedPhoneInfo::Screenshot() const {
    std::lock_guard guard(m_lock);
    return m_info.screenshot;
}

}  // namespace kf

#include "support/standin.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "devicelink/util.h"
#include "platform/knownfolders.h"

namespace kftest {
namespace {

const char* const kStandinEnv = "KF_STANDIN_DIR";

// Creates the parent folders and truncates any existing file. The result is true only when every
// byte was written and flushed.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// A failed write marks the test failed but lets it carry on, so later checks still report.
void MustWrite(const QString& path, const QByteArray& bytes) {
    if (!WriteBytes(path, bytes)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
}

// The log is a short header, then 120 filesystem-table rows that cycle over six block numbers,
// then the argument-processing lines.
QByteArray RecoveryLog() {
    // Long enough to span several reads of the process runner.
    QByteArray log =
        "Starting recovery on Tue Jul  5 12:13:41 2011\n"
        "framebuffer: fd 4 (480 x 800)\n"
        "ClockworkMod Recovery v5.0.2.0\n"
        "recovery filesystem table\n"
        "=========================\n";
    for (int i = 0; i < 120; ++i) {
        log += "  " + QByteArray::number(i) + " /dev/block/mtdblock" + QByteArray::number(i % 6) +
               " yaffs2 (null) 0\n";
    }
    log += "I:Processing arguments.\nI:Checking arguments.\nI:device_recovery_start()\n";
    return log;
}

}  // namespace

StandIn::StandIn() {
    // Whether the variable was set and its value are saved separately, so the destructor can tell
    // "unset" apart from "set".
    m_hadStandinDir = qEnvironmentVariableIsSet(kStandinEnv);
    m_savedStandinDir = qgetenv(kStandinEnv);
    // On failure nothing is linked and the environment is left as it was.
    if (!m_tmp.isValid()) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    QDir().mkpath(Folder() + QStringLiteral("phones"));
    QDir().mkpath(ProgramFolder() + QStringLiteral("adb"));
    const QString standin = QStringLiteral(KF_TEST_BIN_DIR "/adb-standin");
    if (!QFile::link(standin, ProgramFolder() + QStringLiteral("adb/adb"))) {
        ADD_FAILURE() << "cannot link the stand-in " << standin.toStdString();
    }
    qputenv(kStandinEnv, QFile::encodeName(m_tmp.path()));
    kf::SetProgramFolderForTesting(ProgramFolder());
    // adb's time limits are the phone's; a stand-in on a loaded machine (or under a sanitizer)
    // may start slower than a phone answers. Tests of the limits shrink them again.
    m_savedLimitScale = kf::AdbLimitScale();
    // Both the in-process scale and the environment variable are saved and changed. The
    // environment copy is what processes started from the test inherit.
    m_savedLimitEnv = qgetenv(kLimitScaleEnv);
    kf::SetAdbLimitScale(kRelaxedLimitScale);
    qputenv(kLimitScaleEnv, QByteArray::number(kRelaxedLimitScale));
}

StandIn::~StandIn() {
    kf::SetProgramFolderForTesting({});
    kf::SetAdbLimitScale(m_savedLimitScale);
    // An empty saved value is taken as "was unset", so a variable that was set but empty ends up
    // unset.
    if (m_savedLimitEnv.isEmpty()) {
        qunsetenv(kLimitScaleEnv);
    } else {
        qputenv(kLimitScaleEnv, m_savedLimitEnv);
    }
    if (m_hadStandinDir) {
        qputenv(kStandinEnv, m_savedStandinDir);
    } else {
        qunsetenv(kStandinEnv);
    }
}

QString StandIn::Folder() const {
    return m_tmp.path() + QLatin1Char('/');
}
QString StandIn::ProgramFolder() const {
    return Folder() + QStringLiteral("prog/");
}
QString StandIn::PhoneFolder(const QString& serial) const {
    return Folder() + QStringLiteral("phones/") + serial + QLatin1Char('/');
}

// ro.serialno is left empty here, and AddPhone fills it with each phone's serial.
QMap<QString, QString> StandIn::DefaultProps() {
    return {
        {QStringLiteral("ro.product.model"), QStringLiteral("Falcon X1")},
        {QStringLiteral("ro.product.manufacturer"), QStringLiteral("Heron")},
        {QStringLiteral("ro.product.brand"), QStringLiteral("heron")},
        {QStringLiteral("ro.product.device"), QStringLiteral("falcon")},
        {QStringLiteral("ro.carrier"), QStringLiteral("CN-CMCC")},
        {QStringLiteral("ro.bootloader"), QStringLiteral("0.35.2017")},
        {QStringLiteral("ro.build.version.release"), QStringLiteral("2.3.4")},
        {QStringLiteral("ro.build.version.sdk"), QStringLiteral("10")},
        {QStringLiteral("ro.build.description"),
         QStringLiteral("falcon_x1-user 2.3.4 GRJ22 eng.builder.20110705.121341 release-keys")},
        {QStringLiteral("ro.build.fingerprint"),
         QStringLiteral("heron/falcon_x1/falcon:2.3.4/GRJ22/121341:user/release-keys")},
        {QStringLiteral("gsm.version.baseband"), QStringLiteral("32.49.00.32U_5.14.05.17")},
        {QStringLiteral("ro.serialno"), QString()},
    };
}

// The props override the defaults that AddPhone merges in. The empty ro.carrier removes that prop,
// and keys such as ro.boot.slot_suffix are added. AddPhone reads config kind=today to lay out the
// A/B tree.
PhoneOptions TodayPhone(const QString& su) {
    PhoneOptions options;
    options.busybox = false;
    options.sdcard = QStringLiteral("/storage/emulated/0");
    options.rooted = false;
    options.crlf = false;
    options.props = {
        {QStringLiteral("ro.product.model"), QStringLiteral("Swift 7 Pro")},
        {QStringLiteral("ro.product.manufacturer"), QStringLiteral("Heron")},
        {QStringLiteral("ro.product.brand"), QStringLiteral("heron")},
        {QStringLiteral("ro.product.device"), QStringLiteral("swift")},
        {QStringLiteral("ro.carrier"), QString()},
        {QStringLiteral("ro.bootloader"), QStringLiteral("swift-1.4-10243189")},
        {QStringLiteral("ro.build.version.release"), QStringLiteral("13")},
        {QStringLiteral("ro.build.version.sdk"), QStringLiteral("33")},
        {QStringLiteral("ro.build.version.security_patch"), QStringLiteral("2024-05-05")},
        {QStringLiteral("ro.build.version.incremental"), QStringLiteral("10243189")},
        {QStringLiteral("ro.build.display.id"), QStringLiteral("TQ3A.230901.001")},
        {QStringLiteral("ro.build.description"),
         QStringLiteral("swift-user 13 TQ3A.230901.001 10243189 release-keys")},
        {QStringLiteral("ro.build.fingerprint"),
         QStringLiteral("heron/swift/swift:13/TQ3A.230901.001/10243189:user/release-keys")},
        {QStringLiteral("ro.build.date.utc"), QStringLiteral("1693526400")},
        {QStringLiteral("ro.build.ab_update"), QStringLiteral("true")},
        {QStringLiteral("ro.boot.slot_suffix"), QStringLiteral("_a")},
        {QStringLiteral("gsm.version.baseband"), QStringLiteral("g5300q-230626-230818-B-10707398")},
    };
    options.config = {{QStringLiteral("kind"), QStringLiteral("today")},
                      {QStringLiteral("su"), su},
                      {QStringLiteral("screen_width"), QStringLiteral("108")},
                      {QStringLiteral("screen_height"), QStringLiteral("240")}};
    return options;
}

void StandIn::AddPhone(const QString& serial, const PhoneOptions& options) {
    const QString folder = PhoneFolder(serial);
    // The phone's layout is chosen only by config kind; any other value or no value gives the
    // older layout with /cache/recovery.
    const bool today = options.config.value(QStringLiteral("kind")) == QLatin1String("today");
    QDir().mkpath(folder + QStringLiteral("root/data"));
    QDir().mkpath(folder + QStringLiteral("root/system"));
    // An sdcard of "none" leaves the phone without a card folder.
    if (options.sdcard != QLatin1String("none")) {
        QDir().mkpath(folder + QStringLiteral("root/sdcard"));
    }
    if (today) {
        // A/B: no /cache partition.
        MustWrite(folder + QStringLiteral("root/proc/version"),
                  "Linux version 5.10.157-android13-4-00001-g5c3b1e6 (build-user@build-host) "
                  "(Android (8508608, based on r450784e) clang version 14.0.7) #1 SMP PREEMPT "
                  "Fri Sep 1 00:00:00 UTC 2023\n");
        MustWrite(folder + QStringLiteral("root/system/bin/screencap"), "");
    } else {
        QDir().mkpath(folder + QStringLiteral("root/cache/recovery"));
        MustWrite(folder + QStringLiteral("root/proc/version"),
                  "Linux version 2.6.35.7-perf-g1d4bb9a (builder@build-host) (gcc version 4.4.0 "
                  "(GCC) ) #1 PREEMPT Tue Jul 5 12:13:41 CST 2011\n");
        MustWrite(folder + QStringLiteral("root/cache/recovery/last_log"), RecoveryLog());
    }

    // The config is built from the option fields first. The insert below then lets any key in
    // options.config override them, for example an explicit "rooted".
    QMap<QString, QString> config{
        {QStringLiteral("state"), options.state},
        {QStringLiteral("busybox"), options.busybox ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("sdcard"), options.sdcard},
        {QStringLiteral("rooted"), options.rooted ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("crlf"), options.crlf ? QStringLiteral("1") : QStringLiteral("0")},
    };
    config.insert(options.config);
    WriteConfig(serial, config);

    // The props start from the defaults, then take the serial, then the overrides in order. An
    // empty override value deletes the key instead of storing an empty prop.
    QMap<QString, QString> props = DefaultProps();
    props[QStringLiteral("ro.serialno")] = serial;
    for (auto it = options.props.cbegin(); it != options.props.cend(); ++it) {
        if (it.value().isEmpty()) {
            props.remove(it.key());
        } else {
            props.insert(it.key(), it.value());
        }
    }
    WriteKeyValues(folder + QStringLiteral("props"), props);
}

void StandIn::RemovePhone(const QString& serial) {
    QDir(PhoneFolder(serial)).removeRecursively();
}

// One serial per line, ending with a newline.
void StandIn::SetOrder(const QStringList& serials) {
    MustWrite(Folder() + QStringLiteral("order"),
              (serials.join(QLatin1Char('\n')) + '\n').toUtf8());
}

// The whole config file is read, changed and rewritten, so the other keys are kept and the lines
// come out sorted by key.
void StandIn::SetConfig(const QString& serial, const QString& key, const QString& value) {
    QMap<QString, QString> config = ReadKeyValues(PhoneFolder(serial) + QStringLiteral("config"));
    config.insert(key, value);
    WriteConfig(serial, config);
}

// Unlike AddPhone, an empty value here is stored rather than removing the prop.
void StandIn::SetProp(const QString& serial, const QString& name, const QString& value) {
    const QString path = PhoneFolder(serial) + QStringLiteral("props");
    QMap<QString, QString> props = ReadKeyValues(path);
    props.insert(name, value);
    WriteKeyValues(path, props);
}

// Only the marker file's presence counts; its content is empty.
void StandIn::StopServer() {
    MustWrite(Folder() + QStringLiteral("server-stopped"), {});
}

void StandIn::Hang(const QStringList& commands) {
    MustWrite(Folder() + QStringLiteral("hang"), commands.join(u'\n').toUtf8() + '\n');
}

// A missing file gives an empty list. Lines that do not parse to a positive number are skipped.
QList<pid_t> StandIn::Pids() const {
    QFile file(Folder() + QStringLiteral("pids"));
    QList<pid_t> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (const int pid = line.trimmed().toInt(); pid > 0) {
                pids << pid_t(pid);
            }
        }
    }
    return pids;
}

// The state letter comes two characters after the last ')', because the command name inside the
// parentheses may itself contain ')'. For example, "1234 (adb) S ..." gives 'S', which means still
// running. A missing stat file, a missing ')', 'Z' or 'X' all count as ended.
bool StandIn::ProcessGone(pid_t pid) {
    // A zombie whose parent has not reaped it yet has ended as well.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

QList<pid_t> StandIn::RunningPids() const {
    QList<pid_t> running;
    for (const pid_t pid : Pids()) {
        if (!ProcessGone(pid)) {
            running << pid;
        }
    }
    return running;
}

void StandIn::KillServer() {
    MustWrite(Folder() + QStringLiteral("server-killed"), {});
}

// The path is cleaned first, so ".." and doubled slashes cannot leave the phone's root. For
// example, "/mnt/sdcard/a.zip" drops its first four characters, "/mnt", and maps to
// <phone>/root/sdcard/a.zip.
QString StandIn::HostPath(const QString& serial, const QString& phonePath) const {
    QString path = QDir::cleanPath(phonePath);
    if (path.startsWith(QLatin1String("/mnt/sdcard"))) {
        path = path.mid(4);
    }
    return PhoneFolder(serial) + QStringLiteral("root") + path;
}

void StandIn::WriteFile(const QString& serial, const QString& phonePath, const QByteArray& bytes) {
    MustWrite(HostPath(serial, phonePath), bytes);
}

// An unreadable or missing file gives an empty array, the same as an empty file.
QByteArray StandIn::ReadFile(const QString& serial, const QString& phonePath) const {
    QFile file(HostPath(serial, phonePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the backup is hashed, including hidden ones and those in subfolders, except an
// existing nandroid.md5. A file that cannot be opened gets the MD5 of no data. The lines are
// sorted, so the result does not depend on the order the folder is walked in.
void StandIn::SealBackup(const QString& serial, const QString& name) {
    const QString folder = HostPath(serial, QStringLiteral("/sdcard/clockworkmod/backup/") + name);
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative == QLatin1String("nandroid.md5")) {
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(&file);
        }
        lines << QString::fromLatin1(hash.result().toHex()) + QStringLiteral("  ") + relative;
    }
    lines.sort();
    MustWrite(folder + QStringLiteral("/nandroid.md5"),
              (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool StandIn::Exists(const QString& serial, const QString& phonePath) const {
    return QFileInfo::exists(HostPath(serial, phonePath));
}

// Each log line is a JSON array of words. Empty lines are skipped, and a line that is not an array
// gives an empty entry.
QList<QStringList> StandIn::Calls() const {
    QList<QStringList> calls;
    QFile file(Folder() + QStringLiteral("log"));
    if (!file.open(QIODevice::ReadOnly)) {
        return calls;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QStringList words;
        for (const QJsonValue& v : QJsonDocument::fromJson(line).array()) {
            words << v.toString();
        }
        calls << words;
    }
    return calls;
}

void StandIn::ClearCalls() {
    QFile::remove(Folder() + QStringLiteral("log"));
}

// KF_TEST_BIN_DIR comes from the build. The old file is removed first because link() fails when
// the target already exists.
QString StandIn::InstallProgram(const QString& name) {
    const QString from = QStringLiteral(KF_TEST_BIN_DIR "/") + name;
    const QString to = ProgramFolder() + name;
    QFile::remove(to);
    // A hard link (or a copy) rather than a symbolic link: the program finds its folder from
    // /proc/self/exe, which resolves symbolic links back to the build folder.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
        !QFile::copy(from, to)) {
        ADD_FAILURE() << "cannot place " << from.toStdString() << " in the program folder";
    }
    return to;
}

void StandIn::WriteConfig(const QString& serial, const QMap<QString, QString>& config) {
    WriteKeyValues(PhoneFolder(serial) + QStringLiteral("config"), config);
}

// Each line is split at its first '=', so a value may itself contain '='. A line with no '=' or
// with an empty key is skipped, and a later duplicate key replaces an earlier one.
QMap<QString, QString> StandIn::ReadKeyValues(const QString& path) const {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype cut = line.indexOf(QLatin1Char('='));
        if (cut > 0) {
            values.insert(line.left(cut), line.mid(cut + 1));
        }
    }
    return values;
}

// QMap hands out its entries in key order, so the file is always sorted by key.
void StandIn::WriteKeyValues(const QString& path, const QMap<QString, QString>& values) {
    QByteArray text;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        text += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
    }
    MustWrite(path, text);
}

}  // namespace kftest

/*
 * Plays a recovery that runs a queued command file. Run reads /cache/recovery/extendedcommand from
 * the phone's root, deletes it, and executes its calls in order. Each call's output goes into a
 * buffer that then replaces /cache/recovery/last_log. The calls can back up /system and /data
 * under /sdcard/clockworkmod/backup/ with an md5 list, restore them after checking that list,
 * empty a formattable volume, or install a zip under the same assert and abort rules as sideload.
 * The first call that fails stops the script.
 */
#include "recovery.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "packageinstall.h"

namespace standin {
namespace {

// Folder names taken relative both to the phone root and to a backup folder.
const QStringList kBackedUp = {QStringLiteral("system"), QStringLiteral("data")};
const QStringList kFormattable = {QStringLiteral("/data"), QStringLiteral("/cache"),
                                  QStringLiteral("/sd-ext"), QStringLiteral("/system")};

// Recreates from below to, depth first, and stops at the first entry that fails. QFile::copy
// refuses to overwrite, so a file already at the target fails the copy. A missing source yields an
// empty target and still succeeds.
bool CopyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) {
        return false;
    }
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const bool ok = entry.isDir() ? CopyTree(entry.filePath(), target)
                                      : QFile::copy(entry.filePath(), target);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "md5  relative/path" lines for every file below the folder, as nandroid.md5 holds them.
QByteArray Checksums(const QString& folder) {
    QStringList lines;
    // Paths are relative to the folder. The list file itself is skipped so that it never has to
    // contain its own sum. A file that cannot be opened is listed with the md5 of no data.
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
    // Sorting makes the text independent of the directory walk's order, so a recomputed list can
    // be compared byte for byte.
    lines.sort();
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Removes everything inside the folder but keeps the folder itself. Links to folders are removed
// as links, not followed. It keeps going after a failure and reports false if any entry failed; a
// missing folder counts as already empty.
bool EmptyFolder(const QString& folder) {
    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        ok = (entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                  : QFile::remove(entry.filePath())) &&
             ok;
    }
    return ok;
}

class Recovery {
public:
    explicit Recovery(Phone& phone) : m_phone(phone) {}

    void Run() {
        Log(QStringLiteral("Starting recovery on %1")
                .arg(QDateTime::currentDateTime().toString(Qt::TextDate)));
        Log(QStringLiteral("ClockworkMod Recovery v5.0.2.0"));
        const QString script = Host(QStringLiteral("/cache/recovery/extendedcommand"));
        QFile file(script);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromLocal8Bit(file.readAll());
            file.close();
            // The command file is used up here: a later Run finds none and logs only the banner.
            QFile::remove(script);
            Log(QStringLiteral("Running extendedcommand..."));
            RunScript(text);
        }
        // The log replaces the previous last_log on every run, and its folder is made if it is
        // missing.
        const QString logPath = Host(QStringLiteral("/cache/recovery/last_log"));
        QDir().mkpath(QFileInfo(logPath).absolutePath());
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            log.write(m_log.toLocal8Bit());
        }
    }

private:
    void Log(const QString& line) { m_log += line + QLatin1Char('\n'); }
    QString Host(const QString& phonePath) const {
        return m_phone.HostPath(phonePath).value_or(QString());
    }

    void RunScript(const QString& text) {
        // One call after another: name("argument"); with nothing but blanks between them.
        static const QRegularExpression statement(
            QStringLiteral(R"re(\G\s*([a-z_]+)\("([^"\\]*)"\);)re"));
        qsizetype at = 0;
        while (true) {
            const QRegularExpressionMatch m = statement.match(text, at);
            if (!m.hasMatch()) {
                // Trailing blanks end the script quietly; anything else logs up to 40 characters
                // of where parsing stopped.
                if (!text.mid(at).trimmed().isEmpty()) {
                    Log(QStringLiteral("E:syntax error at '%1'").arg(text.mid(at, 40)));
                }
                return;
            }
            // The offset moves past the call before it runs, so the next match starts right after
            // this one.
            at = m.capturedEnd();
            if (!Execute(m.captured(1), m.captured(2))) {
                Log(QStringLiteral("E:Error in extendedcommand; stopped."));
                return;
            }
        }
    }

    bool Execute(const QString& name, const QString& arg) {
        if (name == QLatin1String("ui_print")) {
            Log(arg);
            return true;
        }
        if (name == QLatin1String("backup_rom")) {
            return Backup(arg);
        }
        if (name == QLatin1String("restore_rom")) {
            return Restore(arg);
        }
        if (name == QLatin1String("format")) {
            return Format(arg);
        }
        if (name == QLatin1String("install_zip")) {
            return Install(arg);
        }
        Log(QStringLiteral("E:Unknown command %1").arg(name));
        return false;
    }

    bool Backup(const QString& path) {
        const QString folder = Host(path);
        if (folder.isEmpty()) {
            Log(QStringLiteral("E:Can't mount /sdcard"));
        }
        // The cleaned path must lie strictly below /sdcard/clockworkmod/backup/. For example,
        // /sdcard/clockworkmod/backup/../x cleans to /sdcard/clockworkmod/x and is refused, as is
        // the backup folder itself. An unmapped card logs both lines.
        if (folder.isEmpty() ||
            !Phone::CleanPath(path).startsWith(QLatin1String("/sdcard/clockworkmod/backup/"))) {
            Log(QStringLiteral("E:Can't back up to %1").arg(path));
            return false;
        }
        Log(QStringLiteral("Backing up to %1...").arg(path));
        for (const QString& part : kBackedUp) {
            if (!CopyTree(Host(QLatin1Char('/') + part), folder + QLatin1Char('/') + part)) {
                Log(QStringLiteral("E:Error while backing up %1 image!").arg(part));
                return false;
            }
        }
        QFile sums(folder + QStringLiteral("/nandroid.md5"));
        // The sums are taken after both parts are copied, over everything in the backup folder.
        if (!sums.open(QIODevice::WriteOnly) || sums.write(Checksums(folder)) < 0) {
            Log(QStringLiteral("E:Error while generating md5 sum!"));
            return false;
        }
        Log(QStringLiteral("Backup complete!"));
        return true;
    }

    bool Restore(const QString& path) {
        const QString folder = Host(path);
        for (const QString& part : kBackedUp) {
            // Both parts are checked before anything on the phone is touched.
            if (folder.isEmpty() || !QFileInfo(folder + QLatin1Char('/') + part).isDir()) {
                Log(QStringLiteral("E:Can't find backup %1 in %2").arg(part, path));
                return false;
            }
        }
        Log(QStringLiteral("Restoring %1...").arg(path));
        Log(QStringLiteral("Checking MD5 sums..."));
        QFile sums(folder + QStringLiteral("/nandroid.md5"));
        // The list is recomputed and must match exactly, so any added, removed or changed file in
        // the backup fails the restore.
        if (!sums.open(QIODevice::ReadOnly) || sums.readAll() != Checksums(folder)) {
            Log(QStringLiteral("E:MD5 mismatch!"));
            return false;
        }
        for (const QString& part : kBackedUp) {
            const QString target = Host(QLatin1Char('/') + part);
            // Each part is emptied and then refilled in turn. If data fails after system is done,
            // system stays restored.
            if (!EmptyFolder(target) || !CopyTree(folder + QLatin1Char('/') + part, target)) {
                Log(QStringLiteral("E:Error while restoring %1!").arg(part));
                return false;
            }
        }
        Log(QStringLiteral("Restore complete!"));
        return true;
    }

    bool Format(const QString& volume) {
        // Only exact names match: "/data/" or "data" is an unknown volume.
        if (!kFormattable.contains(volume)) {
            Log(QStringLiteral("E:Unknown volume %1").arg(volume));
            return false;
        }
        const QString folder = Host(volume);
        // A volume with no folder on this phone is skipped and counts as success.
        if (!QFileInfo(folder).isDir()) {
            Log(QStringLiteral("No %1 found. Skipping format of %2.").arg(volume.mid(1), volume));
            return true;
        }
        Log(QStringLiteral("Formatting %1...").arg(volume));
        return EmptyFolder(folder);
    }

    // As recovery does: the package must open as a zip and hold an installer; its script
    // then runs, and abort("...") in it fails the install as a real one would (status 7).
    bool Install(const QString& path) {
        Log(QStringLiteral("-- Installing: %1").arg(path));
        Log(QStringLiteral("Finding update package..."));
        Log(QStringLiteral("I:Update location: %1").arg(path));
        Log(QStringLiteral("Opening update package..."));
        const QString host = Host(path);
        int error = 0;
        // An unmapped path (relative, or on a card that is not mounted) is handled like a file
        // that will not open.
        zip_t* archive = host.isEmpty()
                             ? nullptr
                             : zip_open(QFile::encodeName(host).constData(), ZIP_RDONLY, &error);
        if (!archive) {
            Log(QStringLiteral("E:Can't open %1\n(bad)\nInstallation aborted.").arg(path));
            return false;
        }
        const bool binary =
            zip_name_locate(archive, "META-INF/com/google/android/update-binary", 0) >= 0;
        const QByteArray script =
            ReadZipEntry(archive, "META-INF/com/google/android/updater-script");
        zip_discard(archive);
        // The test here is isNull, so it asks whether the script entry could be read at all, not
        // whether it holds text.
        if (!binary && script.isNull()) {
            Log(QStringLiteral("E:Can't find update script\nInstallation aborted."));
            return false;
        }
        Log(QStringLiteral("Installing update..."));
        // Asserts are checked before abort, so a device mismatch is reported even when the script
        // also aborts.
        if (const QString failed = FailedDeviceAssert(m_phone, QString::fromUtf8(script));
            !failed.isEmpty()) {
            Log(QStringLiteral("assert failed: %1").arg(failed));
            Log(QStringLiteral("E:Error in %1\n(Status 7)\nInstallation aborted.").arg(path));
            return false;
        }
        static const QRegularExpression abort(QStringLiteral(R"re(abort\("([^"]*)"\))re"));
        if (const QRegularExpressionMatch m = abort.match(QString::fromUtf8(script));
            m.hasMatch()) {
            Log(m.captured(1));
            Log(QStringLiteral("E:Error in %1\n(Status 7)\nInstallation aborted.").arg(path));
            return false;
        }
        // The path is recorded as the script gave it, not the host path.
        QFile record(m_phone.Folder() + QStringLiteral("installed"));
        if (record.open(QIODevice::Append)) {
            record.write((path + QLatin1Char('\n')).toUtf8());
        }
        Log(QStringLiteral("Install from sdcard complete."));
        return true;
    }

    Phone& m_phone;
    QString m_log;
};

}  // namespace

void RunRecovery(Phone& phone) {
    // Each call uses a fresh Recovery, so the log starts empty on every run.
    Recovery(phone).Run();
}

}  // namespace standin

#include "twrp.h"

#include <zlib.h>

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "packageinstall.h"

namespace standin {
namespace {

const QString kLog = QStringLiteral("/tmp/recovery.log");

// One partition of a backup: its letter, the phone folder it holds and its image file.
struct Partition {
    QChar letter;
    QString name;
    QString folder;
    QString image;
};
// Backup and restore walk this table in order, so partitions are handled System, Data, Boot, Cache
// whatever order the letters come in.
const Partition kPartitions[] = {
    {QLatin1Char('S'), QStringLiteral("System"), QStringLiteral("/system"),
     QStringLiteral("system.ext4.win")},
    {QLatin1Char('D'), QStringLiteral("Data"), QStringLiteral("/data"),
     QStringLiteral("data.ext4.win")},
    {QLatin1Char('B'), QStringLiteral("Boot"), QStringLiteral("/boot"),
     QStringLiteral("boot.emmc.win")},
    {QLatin1Char('C'), QStringLiteral("Cache"), QStringLiteral("/cache"),
     QStringLiteral("cache.ext4.win")},
};

QByteArray Gzip(const QByteArray& data) {
    z_stream stream{};
    // 16 + MAX_WBITS asks zlib to wrap the deflate stream in a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound sizes the buffer for the worst case, so one Z_FINISH call finishes the stream;
    // any failure gives an empty array.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok ? out : QByteArray();
}

// A partition image: every file below the folder (data/media, the card, aside) with its
// relative path, in one file.
bool PackFolder(const QString& folder, const QString& image) {
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QDataStream out(&file);
    // Folders are walked breadth first through this queue; only files produce records, so empty
    // folders leave nothing in the image.
    QList<QString> pending{folder};
    while (!pending.isEmpty()) {
        const QString dir = pending.takeFirst();
        for (const QFileInfo& entry :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString relative = QDir(folder).relativeFilePath(entry.filePath());
            // Only the top-level media entry is skipped, since a nested media has a longer
            // relative path; symbolic links are left out at every level.
            if (relative == QLatin1String("media") || entry.isSymLink()) {
                continue;
            }
            if (entry.isDir()) {
                pending << entry.filePath();
                continue;
            }
            QFile part(entry.filePath());
            if (!part.open(QIODevice::ReadOnly)) {
                return false;
            }
            // Each record is the relative path followed by the bytes in QDataStream's form;
            // UnpackFolder reads them back in the same order.
            out << relative << part.readAll();
        }
    }
    return out.status() == QDataStream::Ok;
}

bool UnpackFolder(const QString& image, const QString& folder) {
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The folder is emptied first, keeping data/media (the card's files on phones of today).
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String("media")) {
            continue;
        }
        // Links are removed as files so their targets are not touched; the emptying happens before
        // any record is read, so a damaged image still leaves the folder emptied.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
    QDataStream in(&file);
    while (!in.atEnd()) {
        QString relative;
        QByteArray bytes;
        in >> relative >> bytes;
        // A stream error or a path holding .. ends the restore with false; records written before
        // it stay.
        if (in.status() != QDataStream::Ok || relative.contains(QLatin1String(".."))) {
            return false;
        }
        const QString target = folder + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            return false;
        }
    }
    return true;
}

class Twrp {
public:
    explicit Twrp(Phone& phone) : m_phone(phone) {}

    // Runs one script line; false when it failed.
    bool Run(const QString& line) {
        // The first word is the command and the trimmed rest its value, so "install /sdcard/a.zip"
        // gives install and /sdcard/a.zip; a blank line succeeds with no log line, and an unknown
        // command fails, which stops RunTwrp's script.
        const QString trimmed = line.trimmed();
        const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
        const QString command = blank < 0 ? trimmed : trimmed.left(blank);
        const QString value = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
        if (command.isEmpty()) {
            return true;
        }
        Log(QStringLiteral("I:Script: %1").arg(trimmed));
        if (command == QLatin1String("install")) {
            return Install(value);
        }
        if (command == QLatin1String("wipe")) {
            return Wipe(value);
        }
        if (command == QLatin1String("backup")) {
            return Backup(value);
        }
        if (command == QLatin1String("restore")) {
            return Restore(value);
        }
        if (command == QLatin1String("print")) {
            Log(value);
            return true;
        }
        if (command == QLatin1String("mkdir") || command == QLatin1String("set") ||
            command == QLatin1String("reboot")) {
            return true;
        }
        Log(QStringLiteral("E:Unrecognized script command: '%1'").arg(command));
        return false;
    }

    void Log(const QString& line) {
        // The file is appended to, so it keeps lines from earlier runs until RunTwrp removes it.
        m_printed += line + QLatin1Char('\n');
        AppendPhoneFile(m_phone, kLog, (line + QLatin1Char('\n')).toUtf8());
    }
    const QString& Printed() const { return m_printed; }

private:
    QString Host(const QString& phonePath) const {
        return m_phone.HostPath(phonePath).value_or(QString());
    }
    QString Serial() const {
        // ro.serialno wins when set; otherwise the phone's own serial names the backup folder.
        const QString serial = m_phone.Prop(QStringLiteral("ro.serialno"));
        return serial.isEmpty() ? m_phone.Serial() : serial;
    }
    QString BackupsFolder() const { return QStringLiteral("/sdcard/TWRP/BACKUPS/") + Serial(); }
    // Where a partition lives on the stand-in: boot is one file, the others folders.
    QString PartitionHost(const Partition& p) const { return Host(p.folder); }

    // twrp_noise=1: the harmless complaints a working TWRP prints on real phones.
    void Noise() {
        // Off unless the twrp_noise flag is set; the lines only go to the log and never fail the
        // command.
        if (m_phone.Flag(QStringLiteral("twrp_noise"), false)) {
            Log(QStringLiteral("Failed to unmount '/system_root' (Device or resource busy)"));
            Log(QStringLiteral("E:Unable to mount '/usb_otg'"));
        }
    }

    bool Install(const QString& path) {
        Log(QStringLiteral("Installing zip file '%1'").arg(path));
        Noise();
        const QString host = Host(path);
        if (host.isEmpty() || !QFileInfo(host).isFile()) {
            Log(QStringLiteral("E:Zip file '%1' not found").arg(path));
            Log(QStringLiteral("Error installing zip file '%1'").arg(path));
            return false;
        }
        const PackageInstall result = InstallPackage(m_phone, host, path);
        for (const QString& line : result.lines) {
            Log(line);
        }
        // InstallPackage's status 2 adds only the error line; any other nonzero status also logs
        // the updater's ERROR: 7 line.
        if (result.status == 2) {
            Log(QStringLiteral("Error installing zip file '%1'").arg(path));
            return false;
        }
        if (result.status != 0) {
            Log(QStringLiteral("Updater process ended with ERROR: 7"));
            Log(QStringLiteral("Error installing zip file '%1'").arg(path));
            return false;
        }
        Log(QStringLiteral("I:Updater process ended with RC=0"));
        return true;
    }

    bool Wipe(const QString& what) {
        QString folder;
        // Only data, cache and dalvik are known; anything else fails the line.
        if (what == QLatin1String("data")) {
            folder = QStringLiteral("/data");
        } else if (what == QLatin1String("cache")) {
            folder = QStringLiteral("/cache");
        } else if (what == QLatin1String("dalvik")) {
            folder = QStringLiteral("/data/dalvik-cache");
        } else {
            Log(QStringLiteral("E:Unrecognized wipe command '%1'").arg(what));
            return false;
        }
        Log(QStringLiteral("Wiping %1...").arg(folder));
        const QString host = Host(folder);
        // A folder with no host folder is left alone and still logs Done, so the wipe succeeds.
        if (QFileInfo(host).isDir()) {
            for (const QFileInfo& entry :
                 QDir(host).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                // Wiping data keeps data/media, where the card's files are.
                if (folder == QLatin1String("/data") &&
                    entry.fileName() == QLatin1String("media")) {
                    continue;
                }
                // The script that is running and the log stay until TWRP is done with them.
                if (entry.fileName() == QLatin1String("recovery") ||
                    (folder == QLatin1String("/data") &&
                     entry.fileName() == QLatin1String("cache"))) {
                    continue;
                }
                if (entry.isDir() && !entry.isSymLink()) {
                    QDir(entry.filePath()).removeRecursively();
                } else {
                    QFile::remove(entry.filePath());
                }
            }
        }
        Log(QStringLiteral("Done."));
        return true;
    }

    bool Backup(const QString& value) {
        // The value is letters then an optional name: "SDB mine" backs up System, Data and Boot
        // into the folder mine, and letters matching no partition are ignored.
        const qsizetype blank = value.indexOf(QLatin1Char(' '));
        const QString letters = blank < 0 ? value : value.left(blank);
        QString name = blank < 0 ? QString() : value.mid(blank + 1).trimmed();
        if (name.isEmpty()) {
            name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd--HH-mm-ss"));
        }
        Log(QStringLiteral("[BACKUP STARTED]"));
        Noise();
        const QString phoneFolder = BackupsFolder() + QLatin1Char('/') + name;
        Log(QStringLiteral(" * Backup Folder: %1").arg(phoneFolder));
        const QString folder = Host(phoneFolder);
        // A name with / is refused, so the backup stays one folder below the serial's folder.
        if (folder.isEmpty() || name.contains(QLatin1Char('/')) || !QDir().mkpath(folder)) {
            Log(QStringLiteral("E:Failed to make backup folder."));
            Log(QStringLiteral("Backup Failed"));
            return false;
        }
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        for (const Partition& p : kPartitions) {
            if (!letters.contains(p.letter)) {
                continue;
            }
            Log(QStringLiteral("Backing up %1...").arg(p.name));
            const QString source = PartitionHost(p);
            const QString image = folder + QLatin1Char('/') + p.image;
            if (p.letter == QLatin1Char('B') && !QFileInfo::exists(source)) {
                // The stand-in's boot partition: a boot image header, made on first use.
                QFile boot(source);
                if (boot.open(QIODevice::WriteOnly)) {
                    boot.write(QByteArray("ANDROID!").leftJustified(4096, '\0'));
                }
            }
            // Folders are packed into the image; a boot file is copied whole.
            const bool ok =
                QFileInfo(source).isDir() ? PackFolder(source, image) : QFile::copy(source, image);
            if (!ok) {
                Log(QStringLiteral("E:Unable to back up %1").arg(p.name));
                Log(QStringLiteral("Backup Failed"));
                return false;
            }
        }
        // The time is counted in whole seconds from the start of the first partition.
        Log(QStringLiteral("[BACKUP COMPLETED IN %1 SECONDS]")
                .arg(QDateTime::currentSecsSinceEpoch() - started));
        return true;
    }

    bool Restore(const QString& value) {
        // The folder is the text before the last blank when letters follow.
        QString name = value;
        QString letters = QStringLiteral("SDBC");
        const qsizetype blank = value.lastIndexOf(QLatin1Char(' '));
        // Splitting at the last blank: "mine SD" restores only System and Data from mine, and
        // "mine" alone restores all four; a value starting with its only blank keeps all of it as
        // the name.
        if (blank > 0) {
            name = value.left(blank);
            letters = value.mid(blank + 1);
        }
        Log(QStringLiteral("[RESTORE STARTED]"));
        Noise();
        // An absolute folder is used as given; any other name is looked up under the serial's
        // backup folder.
        const QString phoneFolder =
            name.startsWith(QLatin1Char('/')) ? name : BackupsFolder() + QLatin1Char('/') + name;
        Log(QStringLiteral("Restore folder: '%1'").arg(phoneFolder));
        const QString folder = Host(phoneFolder);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Log(QStringLiteral("E:Unable to locate backup folder '%1'").arg(phoneFolder));
            return false;
        }
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        for (const Partition& p : kPartitions) {
            const QString image = folder + QLatin1Char('/') + p.image;
            // A letter whose image is not in the folder is skipped without a log line.
            if (!letters.contains(p.letter) || !QFileInfo::exists(image)) {
                continue;
            }
            Log(QStringLiteral("Restoring %1...").arg(p.name));
            const QString target = PartitionHost(p);
            // A folder target is emptied and refilled from its image; a file target is removed
            // first because QFile::copy will not overwrite, and the comma operator discards the
            // remove's result.
            const bool ok = QFileInfo(target).isDir()
                                ? UnpackFolder(image, target)
                                : (QFile::remove(target), QFile::copy(image, target));
            if (!ok) {
                Log(QStringLiteral("E:Unable to restore %1").arg(p.name));
                return false;
            }
        }
        Log(QStringLiteral("[RESTORE COMPLETED IN %1 SECONDS]")
                .arg(QDateTime::currentSecsSinceEpoch() - started));
        return true;
    }

    Phone& m_phone;
    QString m_printed;
};

// Whether the phone has a /cache folder decides where the script is read and where the log is
// kept.
bool HasCache(const Phone& phone) {
    return QFileInfo(phone.HostPath(QStringLiteral("/cache")).value_or(QString())).isDir();
}

// `twrp CMD...` in the shell of a phone in TWRP runs one command live; it always exits 0.
int TwrpTool(ShellSession& shell, const QStringList& words) {
    // Both the recovery kind and the phone's state must match; otherwise the shell answers as if
    // there were no such command.
    if (RecoveryKind(shell.phone) != QLatin1String("twrp") ||
        shell.phone.State() != QLatin1String("recovery")) {
        shell.Print(QStringLiteral("/system/bin/sh: twrp: inaccessible or not found\n"));
        return 127;
    }
    Twrp twrp(shell.phone);
    // The words after twrp form one script line; its result is not used, so the exit status is 0
    // even when it fails.
    twrp.Run(words.mid(1).join(QLatin1Char(' ')));
    // TWRP's command ends every run with the line its script processing ends with.
    twrp.Log(QStringLiteral("Done processing script file"));
    shell.Print(twrp.Printed());
    return 0;
}

const RegisterShellTool registerTwrp("twrp", TwrpTool);

}  // namespace

QString RecoveryKind(const Phone& phone) {
    // A recovery booted once from the bootloader runs until the phone restarts.
    const QString booted = phone.Config(QStringLiteral("booted_recovery"));
    // booted_recovery overrides the recovery setting; with neither set the kind is cwm.
    if (!booted.isEmpty()) {
        return booted;
    }
    return phone.Config(QStringLiteral("recovery"), QStringLiteral("cwm"));
}

bool RunTwrp(Phone& phone) {
    const QString tmpLog = phone.HostPath(kLog).value_or(QString());
    // Log appends, so the old log is removed first and each run's log begins with its own start
    // line.
    QFile::remove(tmpLog);
    Twrp twrp(phone);
    twrp.Log(QStringLiteral("Starting TWRP 3.7.0_12-0 on %1")
                 .arg(QDateTime::currentDateTime().toString(Qt::TextDate)));
    const bool cache = HasCache(phone);
    const QString scriptPath = cache ? QStringLiteral("/cache/recovery/openrecoveryscript")
                                     : QStringLiteral("/data/cache/recovery/openrecoveryscript");
    const QString script = phone.HostPath(scriptPath).value_or(QString());
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;  // nothing to do: TWRP waits for the user
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The script is removed before its lines run, so it is not run again on the next start.
    QFile::remove(script);
    twrp.Log(QStringLiteral("Processing OpenRecoveryScript..."));
    bool ok = true;
    // Lines are split on newlines only; a trailing carriage return is dropped by Run's trim.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!twrp.Run(line)) {
            ok = false;
            break;
        }
    }
    twrp.Log(QStringLiteral("Done processing script file"));
    // A failed script returns false before the log is moved, so /tmp/recovery.log stays in place.
    if (!ok) {
        return false;
    }
    // Rebooting: /tmp goes, the log is kept gzipped where TWRP keeps it.
    QFile log(tmpLog);
    const QByteArray bytes = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    log.close();
    QFile::remove(tmpLog);
    const QString kept =
        cache ? QStringLiteral("/cache/recovery/log.gz") : QStringLiteral("/data/recovery/log.gz");
    const QString keptHost = phone.HostPath(kept).value_or(QString());
    // The log's folder is made if missing; if Gzip fails an empty log.gz is written, and the
    // result stays true as long as the script succeeded.
    QDir().mkpath(QFileInfo(keptHost).absolutePath());
    QFile gz(keptHost);
    if (gz.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        gz.write(Gzip(bytes));
    }
    return true;
}

}  // namespace standin

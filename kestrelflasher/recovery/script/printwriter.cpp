/*
 * Builds the recovery command scripts for flash, backup and restore, and writes them through
 * CPrintWriter, a locked, append-only file writer. Each Write*Script screens the names it places
 * inside quoted statements with ScriptNameProblem or BackupNameProblem, then builds its statements
 * from fixed templates. It hands them to WriteScript, which removes the old file and writes the
 * statements back to back. The path helpers give the phone locations that these templates use.
 */
#include "recovery/script/printwriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

#include "devicelink/util.h"
#include "platform/fileio.h"
#include "platform/trace.h"

namespace kf {
namespace {

const QString kWelcome = QStringLiteral("ui_print(\"Welcome to use KestrelFlasher.\");");
// %1 goes inside double quotes without escaping, which is why names are screened for quotes and
// backslashes.
const QString kBackupRom = QStringLiteral("backup_rom(\"/sdcard/clockworkmod/backup/%1\");");
const QString kRestoreRom = QStringLiteral("restore_rom(\"/sdcard/clockworkmod/backup/%1\");");
const QString kInstallZip = QStringLiteral("install_zip(\"/sdcard/KestrelFlasher/%1\");");
const QString kFormatData = QStringLiteral("format(\"/data\");");
const QString kFormatCache = QStringLiteral("format(\"/cache\");");
const QString kFormatSdExt = QStringLiteral("format(\"/sd-ext\");");

void SetError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// Encodes in the system locale, with *ok false when a character has no encoding, so the name check
// and the write refuse the same texts.
QByteArray ToLocale(const QString& text, bool* ok) {
    QStringEncoder encoder(QStringEncoder::System);
    QByteArray bytes = encoder.encode(text);
    *ok = !encoder.hasError();
    return bytes;
}

// Replaces whatever is at the path with the given statements.
bool WriteScript(const QString& path, const QStringList& statements, QString* error) {
    const QFileInfo old(path);
    // A dangling symlink reports exists() as false, hence the isSymLink test. Removing first
    // matters because the writer appends and would otherwise add to the old content.
    if ((old.exists() || old.isSymLink()) && !QFile::remove(path)) {
        SetError(error, QStringLiteral("cannot remove the old script %1").arg(path));
        return false;
    }
    CPrintWriter writer(path);
    if (!writer.IsOpen()) {
        SetError(error, QStringLiteral("cannot create the script %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    bool whole = true;
    for (const QString& statement : statements) {
        // An overlong statement is skipped by PrintText, but the loop still writes the rest,
        // leaving an incomplete file and a false result.
        if (statement.size() >= kPrintBufferChars) {
            SetError(error, QStringLiteral("a statement of %1 characters is too long for recovery")
                                .arg(statement.size()));
            whole = false;
        }
        // The `whole` test keeps the first error's message, so a too-long statement is not
        // reported again as a write failure.
        if (writer.PrintText(statement) == 0 && whole) {
            SetError(error, QStringLiteral("cannot write the script %1").arg(path));
            whole = false;
        }
    }
    return whole;
}

}  // namespace

CPrintWriter::CPrintWriter(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND with mode 0600: an existing file keeps its content, which is why WriteScript
    // removes it first.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Another writer holding the file keeps this one out, as the script must not mix.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is kept across close so that WriteScript's strerror reports the lock failure.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return;
    }
    m_fd = fd;
}

CPrintWriter::~CPrintWriter() {
    Close();
}

int CPrintWriter::PrintText(const QString& text) {
    // The same bound as WriteScript uses: 999 characters are written, 1000 are refused.
    if (text.size() >= kPrintBufferChars) {
        return 0;
    }
    // Traced before writing, so the trace also shows text whose write then fails.
    Trace(QStringLiteral("App Log: %1\n").arg(text));
    return WriteText(text) ? 1 : 0;
}

bool CPrintWriter::WriteText(const QString& text) {
    if (m_fd < 0) {
        return false;
    }
    bool ok = false;
    const QByteArray bytes = ToLocale(text, &ok);
    if (!ok) {
        return false;
    }
    // A partial write counts as failure.
    return WriteAll(m_fd, bytes.constData(), bytes.size()) == bytes.size();
}

void CPrintWriter::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString BackupNameForTime(const QDateTime& localTime) {
    // Zero-padded, 24-hour fields, so names contain only digits, '-' and '_'.
    return localTime.isValid() ? localTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
                               : QString();
}

QString PackagePhonePath(const QString& localPath) {
    // Only the file name is kept, so two local files with the same name map to the same phone
    // path.
    return QStringLiteral("/sdcard/KestrelFlasher/%1").arg(FileNameFromPath(localPath));
}

QString BackupPhonePath(const QString& backupName) {
    return QStringLiteral("/sdcard/clockworkmod/backup/%1").arg(backupName);
}

QString ScriptNameProblem(const QString& name) {
    if (name.isEmpty()) {
        return QStringLiteral("the name is empty");
    }
    for (const QChar c : name) {
        switch (c.unicode()) {
            case '"':
            case '\\':
                // Inside a quoted string only these end it early or escape out of it; blanks,
                // parentheses and semicolons stay part of the name.
                return QStringLiteral(
                           "the name holds '%1', which would change the recovery "
                           "script; rename it without \" or \\")
                    .arg(c);
            default:
                break;
        }
        // Below 0x20 covers newline and tab, which would break the one-line script; 0x7f is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return QStringLiteral("the name holds a control character");
        }
    }
    bool ok = false;
    // Checked here so an unencodable name is refused before any statement reaches the file.
    ToLocale(name, &ok);
    if (!ok) {
        return QStringLiteral("the name cannot be written in the system's encoding");
    }
    return {};
}

QString BackupNameProblem(const QString& name) {
    if (QString problem = ScriptNameProblem(name); !problem.isEmpty()) {
        return problem;
    }
    // A '/' would place the folder somewhere other than directly below the backup folder, and "."
    // or ".." name the backup folder itself or its parent.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        return QStringLiteral("the name must be one folder inside the backup folder");
    }
    return {};
}

bool WriteFlashScript(const QString& path, const QString& romPath, bool backupFirst, bool wipe,
                      const QDateTime& localTime, QString* error) {
    const QString file = FileNameFromPath(romPath);
    // Only the file name is checked, as only that goes into install_zip.
    if (const QString problem = ScriptNameProblem(file); !problem.isEmpty()) {
        SetError(error, QStringLiteral("cannot flash \"%1\": %2").arg(file, problem));
        return false;
    }
    QStringList statements{kWelcome};
    if (backupFirst) {
        statements << kBackupRom.arg(BackupNameForTime(localTime));
    }
    if (wipe) {
        // The statements run in a fixed order: welcome, the optional backup, the wipes, and the
        // install last, so the backup is taken before anything is formatted.
        statements << kFormatData << kFormatCache << kFormatSdExt;
    }
    statements << kInstallZip.arg(file);
    return WriteScript(path, statements, error);
}

bool WriteBackupScript(const QString& path, const QDateTime& localTime, QString* error) {
    // No name check is made here, because the generated name holds only digits, '-' and '_'.
    return WriteScript(path, {kWelcome, kBackupRom.arg(BackupNameForTime(localTime))}, error);
}

bool WriteRestoreScript(const QString& path, const QString& backupName, QString* error) {
    if (const QString problem = BackupNameProblem(backupName); !problem.isEmpty()) {
        SetError(error, QStringLiteral("cannot restore \"%1\": %2").arg(backupName, problem));
        return false;
    }
    return WriteScript(path, {kWelcome, kRestoreRom.arg(backupName)}, error);
}

}  // namespace kf

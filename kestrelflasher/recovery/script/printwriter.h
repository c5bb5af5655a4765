#pragma once

#include <QDateTime>
#include <QString>

namespace kf {

// Room of the statement buffer in UTF-16 units, the terminator included: a statement must be
// shorter than this to be written.
constexpr int kPrintBufferChars = 1000;

// Appends statements of a recovery command script to a file, in the locale encoding, with
// nothing between them. Other writers are kept out while it is open.
class CPrintWriter {
public:
    explicit CPrintWriter(const QString& path);
    ~CPrintWriter();
    CPrintWriter(const CPrintWriter&) = delete;
    CPrintWriter& operator=(const CPrintWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Formats with QString::arg and writes the result. 0 when the text does not fit the
    // statement buffer (nothing is written) or could not be written, 1 when written.
    template <typename... Args>
    int Print(const QString& format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return PrintText(format);
        } else {
            return PrintText(format.arg(args...));
        }
    }
    int PrintText(const QString& text);

    // True when every byte of the text reached the file.
    bool WriteText(const QString& text);
    void Close();

private:
    int m_fd = -1;
};

// The name of a backup folder made at the given local time, "%Y-%m-%d_%H-%M-%S"; empty for an
// invalid time.
QString BackupNameForTime(const QDateTime& localTime);

// Where the flash script looks for a package: /sdcard/KestrelFlasher/<file name>.
QString PackagePhonePath(const QString& localPath);
// Where recovery keeps the backup of that name.
QString BackupPhonePath(const QString& backupName);

// Why a name cannot stand inside a recovery statement (a character that could end the
// statement early, add one, or break the one-line script), or empty when it can.
QString ScriptNameProblem(const QString& name);
// The same for the name of a backup folder, which must also be one folder directly below the
// backup folder.
QString BackupNameProblem(const QString& name);

// The three scripts. Each deletes an old file at the path first and writes its statements on
// one line. False, with the reason in *error, when a name is refused (nothing is written), the
// file cannot be replaced or written, or a statement was too long and left out (the script is
// then incomplete and must not reach the phone).
bool WriteFlashScript(const QString& path, const QString& romPath, bool backupFirst, bool wipe,
                      const QDateTime& localTime, QString* error = nullptr);
bool WriteBackupScript(const QString& path, const QDateTime& localTime, QString* error = nullptr);
bool WriteRestoreScript(const QString& path, const QString& backupName, QString* error = nullptr);

}  // namespace kf

#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kf {

// OpenRecoveryScript: the one-command-a-line script TWRP runs when it starts. A statement is
// built only from names that cannot change what its line does; each builder gives an empty
// string and the reason in *error otherwise.

// The partitions of a backup or restore, as TWRP's letters: S system, D data, B boot, C cache,
// R recovery, A android secure, E sd-ext, M skip the digest.
QString OrsBackupLettersProblem(const QString& letters);
// A path or name inside a statement: no line break or other control character; where TWRP
// splits the line at blanks (backup and restore names), no blank either.
QString OrsWordProblem(const QString& word, bool blanksAllowed);

enum class OrsWipe { Data, Cache, Dalvik };

QString OrsInstall(const QString& phonePath, QString* error = nullptr);
QString OrsWipeStatement(OrsWipe what);
QString OrsBackup(const QString& letters, const QString& name, QString* error = nullptr);
QString OrsRestore(const QString& name, const QString& letters, QString* error = nullptr);

// TWRP's own form of a backup's name, "yyyy-MM-dd--HH-mm-ss" at the given local time, so that
// the job knows the folder it asked for; empty for an invalid time.
QString TwrpBackupNameForTime(const QDateTime& localTime);

// Where the script must go: /cache/recovery/openrecoveryscript, or below /data/cache on phones
// without a /cache partition.
QString OpenRecoveryScriptPath(bool cachePresent);

// Writes the statements one a line (replacing the file). False, with the reason in *error,
// when a statement is empty (a refused one) or the file cannot be written whole.
bool WriteOpenRecoveryScript(const QString& path, const QStringList& statements,
                             QString* error = nullptr);

}  // namespace kf

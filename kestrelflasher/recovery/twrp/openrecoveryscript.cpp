/*
 * Builds and writes TWRP OpenRecoveryScript lines. Each builder checks its inputs first; on any
 * problem it returns an empty string and fills *error through Refuse. A refused statement
 * therefore shows up later as an empty element, which WriteOpenRecoveryScript rejects before it
 * writes anything. The writer puts the whole text together in memory and commits it through
 * QSaveFile, so the file is either fully replaced or left as it was.
 */
#include "recovery/twrp/openrecoveryscript.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace kf {
namespace {

// Returns an empty QString so that callers can write `return Refuse(...)`; with a null error
// pointer the reason is simply dropped.
QString Refuse(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return {};
}

}  // namespace

QString OrsBackupLettersProblem(const QString& letters) {
    // Accepts one or more of the eight uppercase letters; repeats such as "SS" pass.
    static const QRegularExpression valid(QStringLiteral("^[SDBCRAEM]+$"));
    if (!valid.match(letters).hasMatch()) {
        return QStringLiteral("the partitions must be letters of SDBCRAEM");
    }
    return {};
}

QString OrsWordProblem(const QString& word, bool blanksAllowed) {
    if (word.trimmed().isEmpty()) {
        return QStringLiteral("the name is empty");
    }
    for (const QChar c : word) {
        // Code points below 0x20 include tab, CR and LF, and 0x7f is DEL; the two Unicode
        // separators are refused as line breaks too.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            return QStringLiteral("the name holds a line break or control character");
        }
        // QChar::isSpace also covers tab, but tab was already refused above, so this check catches
        // spaces and Unicode blanks such as U+00A0.
        if (!blanksAllowed && c.isSpace()) {
            return QStringLiteral("the name holds a blank, which TWRP reads as a separator");
        }
    }
    // This check matters only when blanks are allowed, since otherwise every blank was refused
    // above; with blanksAllowed true, a name like " a" is refused here.
    if (word != word.trimmed()) {
        return QStringLiteral("the name starts or ends with a blank");
    }
    return {};
}

QString OrsInstall(const QString& phonePath, QString* error) {
    // TWRP takes the rest of the line as the path, so blanks inside it are safe.
    if (const QString problem = OrsWordProblem(phonePath, true); !problem.isEmpty()) {
        return Refuse(error, QStringLiteral("cannot install \"%1\": %2").arg(phonePath, problem));
    }
    if (!phonePath.startsWith(QLatin1Char('/'))) {
        return Refuse(
            error,
            QStringLiteral("cannot install \"%1\": the path is not absolute").arg(phonePath));
    }
    return QStringLiteral("install ") + phonePath;
}

QString OrsWipeStatement(OrsWipe what) {
    switch (what) {
        case OrsWipe::Data:
            return QStringLiteral("wipe data");
        case OrsWipe::Cache:
            return QStringLiteral("wipe cache");
        case OrsWipe::Dalvik:
            return QStringLiteral("wipe dalvik");
    }
    // Reached only for a value outside the three enumerators; the empty result is later refused by
    // the writer.
    return {};
}

QString OrsBackup(const QString& letters, const QString& name, QString* error) {
    if (const QString problem = OrsBackupLettersProblem(letters); !problem.isEmpty()) {
        return Refuse(error, QStringLiteral("cannot back up: %1").arg(problem));
    }
    QString problem = OrsWordProblem(name, false);
    // A "/" would reach outside the backup folder, and "." and ".." name the folder itself or its
    // parent.
    if (problem.isEmpty() && (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
                              name == QLatin1String(".."))) {
        problem = QStringLiteral("the name must be one folder inside the backup folder");
    }
    if (!problem.isEmpty()) {
        return Refuse(error, QStringLiteral("cannot back up to \"%1\": %2").arg(name, problem));
    }
    return QStringLiteral("backup %1 %2").arg(letters, name);
}

QString OrsRestore(const QString& name, const QString& letters, QString* error) {
    if (const QString problem = OrsBackupLettersProblem(letters); !problem.isEmpty()) {
        return Refuse(error, QStringLiteral("cannot restore: %1").arg(problem));
    }
    // TWRP takes the folder as the text before the last blank; the letters always follow,
    // so blanks inside a listed backup's name stay in the name.
    QString problem = OrsWordProblem(name, true);
    if (problem.isEmpty() && (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
                              name == QLatin1String(".."))) {
        problem = QStringLiteral("the name must be one folder inside the backup folder");
    }
    if (!problem.isEmpty()) {
        return Refuse(error, QStringLiteral("cannot restore \"%1\": %2").arg(name, problem));
    }
    return QStringLiteral("restore %1 %2").arg(name, letters);
}

QString TwrpBackupNameForTime(const QDateTime& localTime) {
    // Hours are on a 24-hour clock and fields are zero-padded, so names sort by time when compared
    // as text.
    return localTime.isValid() ? localTime.toString(QStringLiteral("yyyy-MM-dd--HH-mm-ss"))
                               : QString();
}

QString OpenRecoveryScriptPath(bool cachePresent) {
    return cachePresent ? QStringLiteral("/cache/recovery/openrecoveryscript")
                        : QStringLiteral("/data/cache/recovery/openrecoveryscript");
}

bool WriteOpenRecoveryScript(const QString& path, const QStringList& statements, QString* error) {
    QByteArray text;
    for (const QString& statement : statements) {
        // Every statement is checked before anything is written, so one bad statement leaves the
        // existing file untouched.
        if (statement.isEmpty() || statement.contains(QLatin1Char('\n')) ||
            statement.contains(QLatin1Char('\r'))) {
            Refuse(error, QStringLiteral("a statement of the script was refused"));
            return false;
        }
        text += statement.toUtf8() + '\n';
    }
    QSaveFile file(path);
    // A short write or a failed commit leaves the target as it was, and errorString gives the
    // reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Refuse(error,
               QStringLiteral("cannot write the script %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace kf

#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kf::parsers {

// One entry line of `ls -l`.
struct LsEntry {
    QChar type;    // '-' file, 'd' folder, 'l' link, 'c', 'b', 'p', 's'
    QString mode;  // "drwxrwx---", with GNU's '.' or '+' if printed
    QString owner;
    QString group;
    qint64 size = -1;    // bytes; -1 where the listing prints none (toolbox folders and links)
    QString name;        // without a link's " -> target"
    QString linkTarget;  // empty unless a link
};

// Every entry line of an `ls -l` answer, whatever tool printed it: toolbox (no link count, no
// size for folders, ISO date), toybox (link count, ISO date, a "total" line), busybox and GNU
// (link count, "Mon DD HH:MM" or "Mon DD  YYYY"). Fields are split on blanks, never on
// columns: a long owner shifts them. Complaint lines ("lstat ... failed", "opendir failed"),
// "total" lines and recursive headers are left out.
QList<LsEntry> ParseLsLong(const QString& output);

// The entries of one file's `ls -l`: its first entry, when the answer held one.
std::optional<LsEntry> ParseLsLongOne(const QString& output);

// The first line of an answer that is not an entry, a "total" line or a header: the phone's
// or adb's complaint. Empty when there is none.
QString LsComplaint(const QString& output);

}  // namespace kf::parsers

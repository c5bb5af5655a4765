#pragma once

#include <QString>

#include "downloads/downloaditem.h"

namespace kf {

// The page names a download by its URL in three commands: the flash and pause commands carry
// the URL alone, the download command "URL@title@description@version@filetime". A URL may hold
// "@" (a page sends it encoded, and the command's text arrives decoded), the four texts never do
// (pages write "＠" in them). So the download command's four texts are counted from its end and
// the URL is all that precedes them, the same text the other two commands carry whole.

// The URL of a flash or pause command: its whole text, without surrounding blanks.
QString CommandUrl(const QString& text);

// The fields of a download command. With five fields or more the last four are the texts and
// the URL is everything before them; a shorter text (an older page) is read from the left:
// URL, then whichever texts follow, the missing ones empty.
CDownloadItem ParseDownloadDescriptor(const QString& text);

}  // namespace kf

#pragma once

#include <QString>

namespace kf {

// The local file name for a download URL: its last path segment, decoded and reduced to a plain
// name (no folders, no control characters, not "." or ".."), so a URL can never place the
// file outside the download folder. Empty when the URL names no file.
QString DownloadFileName(const QString& url);

}  // namespace kf

#pragma once

#include <QString>
#include <functional>

namespace kf {

// The local file name for a download URL: its last path segment, decoded and reduced to a plain
// name (no folders, no control characters, not "." or ".."), so a URL can never place the
// file outside the download folder. Empty when the URL names no file.
QString DownloadFileName(const QString& url);

// path itself when it is free, else "name (2).zip", "name (3).zip", ... in the same folder: the
// first that taken() refuses. Two resources never share a file.
QString UniqueDownloadPath(const QString& path, const std::function<bool(const QString&)>& taken);

// The URL as it is sent: without its fragment.
QString RequestUrl(const QString& url);

// The SHA-256 a URL's "#sha256=<64 hex digits>" fragment asks for, in lower case; empty when
// the URL asks for none. *malformed is set when the fragment names sha256 with a bad value.
QString ExpectedSha256(const QString& url, bool* malformed);

}  // namespace kf

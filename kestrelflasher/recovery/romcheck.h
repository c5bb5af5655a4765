#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kf {

// Whether a file is a package recovery can install. Checked before a flash starts, so that a
// half-downloaded file or a wrong one never costs the user a reboot into recovery.
enum class RomPackageProblem {
    None,
    Missing,     // no such file, or not a plain file
    Unreadable,  // the file cannot be opened
    NotZip,      // not a zip archive, or a damaged or incomplete one
    // a zip without META-INF/com/google/android/update-binary or updater-script, and no A/B
    // package either (payload.bin with metadata saying ota-type=AB)
    NoInstaller,
};

// Opens the archive's directory only (not the packed data), so it is quick even for large
// packages.
RomPackageProblem CheckRomPackage(const QString& path);

// Where a package says what it is for and what the build becomes.
extern const char* const kMetadataEntry;

// One entry of a zip, read whole; nothing when the archive or the entry cannot be read or the
// entry is larger than maxBytes.
std::optional<QByteArray> ReadZipEntry(const QString& path, const char* entry, qint64 maxBytes);

// The package's updater-script as text; empty when it has none (or it cannot be read).
QString ReadUpdaterScript(const QString& path);

// Why the package was refused, for the user: in the window's language (Chinese) or in English
// for the command-line tool. Empty for None.
QString RomPackageProblemText(RomPackageProblem problem, bool chinese);

}  // namespace kf

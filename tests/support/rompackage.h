#pragma once

#include <QByteArray>
#include <QString>

namespace kftest {

// A ROM package for tests: a real zip archive, made with the same library the program reads
// it with.
struct RomPackage {
    // The installer: update-binary and updater-script in this folder. Without either (or in
    // another folder) the archive is a plain zip that recovery refuses.
    QByteArray installerFolder = "META-INF/com/google/android/";
    bool updateBinary = true;
    bool updaterScriptEntry = true;
    // The installer script; the stand-in's recovery fails an install whose script holds
    // abort("...").
    QByteArray updaterScript = "ui_print(\"Installing the test ROM\");\n";
    // When set, payload.bin with these bytes (an A/B package has it and no installer).
    QByteArray payload;
    // When set, META-INF/com/android/metadata with these lines ("post-build-incremental=...").
    QByteArray metadata;
    // When set, a stored filler entry makes the file exactly this many bytes long.
    qint64 exactSize = 0;
};

// Writes the package (replacing the file); false when it could not be written.
bool WriteRomPackage(const QString& path, const RomPackage& package = {});

}  // namespace kftest

/*
 * Builds ROM zip archives for tests with libzip. Write adds the installer entries, then the
 * optional payload and metadata, then a filler entry, each stored uncompressed with the same
 * timestamp. WriteRomPackage hits an exact file size by writing the archive twice. The first write
 * uses an empty filler to measure the overhead. The second uses a filler that makes up the
 * difference. The filler's zeros come from a sparse temporary file, which is deleted once the
 * archive has been written.
 */
#include "support/rompackage.h"

#include <zip.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kftest {
namespace {

constexpr char kFillerName[] = "system/filler.img";

// The filler is read from a file of zeros (sparse, so making it costs nothing) and stored
// uncompressed, so the archive's length is the filler's plus a fixed overhead.
bool Write(const QString& path, const RomPackage& package, qint64 filler) {
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    bool ok = true;
    // libzip takes ownership of a source only when the add succeeds, so a failed add frees the
    // source here. A null source, from a filler file that could not be made, also counts as a
    // failure and makes Write discard the archive.
    auto add = [&](const char* name, zip_source_t* source) {
        const zip_int64_t index =
            source ? zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source) {
                zip_source_free(source);
            }
            ok = false;
            return;
        }
        // Entries are stored rather than compressed, so each one takes its data's length in the
        // archive, which WriteRomPackage's size arithmetic needs. The fixed timestamp keeps the
        // headers the same on every write.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        zip_file_set_mtime(archive, zip_uint64_t(index), 1300000000, 0);
    };
    // The sizeof minus one leaves out the string's terminating NUL.
    static const char binary[] = "#!/sbin/sh\n# test installer\n";
    const QByteArray binaryName = package.installerFolder + "update-binary";
    const QByteArray scriptName = package.installerFolder + "updater-script";
    if (package.updateBinary) {
        add(binaryName.constData(), zip_source_buffer(archive, binary, sizeof binary - 1, 0));
    }
    if (package.updaterScriptEntry) {
        add(scriptName.constData(),
            zip_source_buffer(archive, package.updaterScript.constData(),
                              zip_uint64_t(package.updaterScript.size()), 0));
    }
    if (!package.payload.isEmpty()) {
        add("payload.bin", zip_source_buffer(archive, package.payload.constData(),
                                             zip_uint64_t(package.payload.size()), 0));
    }
    if (!package.metadata.isEmpty()) {
        add("META-INF/com/android/metadata",
            zip_source_buffer(archive, package.metadata.constData(),
                              zip_uint64_t(package.metadata.size()), 0));
    }
    const QString fillerPath = path + QStringLiteral(".filler");
    if (filler > 0) {
        QFile zeros(fillerPath);
        // Resizing a new, empty file extends it with zeros without writing them. libzip reads the
        // file only during zip_close, so the file is removed after that point.
        ok = ok && zeros.open(QIODevice::WriteOnly) && zeros.resize(filler);
        zeros.close();
        add(kFillerName,
            ok ? zip_source_file(archive, QFile::encodeName(fillerPath).constData(), 0, -1)
               : nullptr);
    } else {
        // An empty filler entry keeps the entry list the same as in the sized write, so the
        // measured overhead already includes the filler's headers.
        add(kFillerName, zip_source_buffer(archive, "", 0, 0));
    }
    if (!ok) {
        zip_discard(archive);
        QFile::remove(fillerPath);
        return false;
    }
    // A failed zip_close leaves the archive open, and zip_discard then releases it.
    ok = zip_close(archive) == 0;
    if (!ok) {
        zip_discard(archive);
    }
    QFile::remove(fillerPath);
    return ok;
}

}  // namespace

bool WriteRomPackage(const QString& path, const RomPackage& package) {
    if (package.exactSize <= 0) {
        return Write(path, package, 0);
    }
    if (!Write(path, package, 0)) {
        return false;
    }
    // For example, an exactSize of 10000 with a 900-byte first archive gives a 9100-byte filler.
    // The final size check catches any case where the headers grow with the filler. An exactSize
    // below the overhead fails at once.
    const qint64 overhead = QFileInfo(path).size();
    if (overhead > package.exactSize) {
        return false;
    }
    return Write(path, package, package.exactSize - overhead) &&
           QFileInfo(path).size() == package.exactSize;
}

}  // namespace kftest

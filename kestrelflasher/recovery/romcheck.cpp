/*
 * Checks before a flash that a local file is a zip that recovery can install, and reads single
 * entries out of zips with libzip. CheckRomPackage goes from the file existing, to the file
 * opening, to a consistency-checked zip_open, and then looks for an installer entry. Failing that,
 * it accepts payload.bin together with AB metadata read through ReadZipEntry. ReadUpdaterScript
 * reuses ReadZipEntry for the updater-script, and RomPackageProblemText words each problem in
 * Chinese or English.
 */
#include "recovery/romcheck.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kf {
namespace {

// Either entry alone counts as an installer; index 1 is also the script that ReadUpdaterScript
// reads.
const char* const kInstallers[] = {
    "META-INF/com/google/android/update-binary",
    "META-INF/com/google/android/updater-script",
};

}  // namespace

const char* const kMetadataEntry = "META-INF/com/android/metadata";

RomPackageProblem CheckRomPackage(const QString& path) {
    const QFileInfo info(path);
    // An empty path, a folder or a missing file all give Missing.
    if (path.isEmpty() || !info.isFile()) {
        return RomPackageProblem::Missing;
    }
    // Opening with QFile first tells a permission problem (Unreadable) apart from a broken
    // archive.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        return RomPackageProblem::Unreadable;
    }
    probe.close();
    int error = 0;
    // The consistency check compares each entry's local header with the directory, which is
    // where a truncated or patched-together archive shows.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // Only libzip's open and read errors mean the file itself could not be read; any other
        // code, such as a bad or inconsistent directory, gives NotZip.
        return error == ZIP_ER_OPEN || error == ZIP_ER_READ ? RomPackageProblem::Unreadable
                                                            : RomPackageProblem::NotZip;
    }
    bool installer = false;
    for (const char* name : kInstallers) {
        // Once one entry is found, the short-circuit skips the remaining lookups.
        installer = installer || zip_name_locate(archive, name, 0) >= 0;
    }
    const bool payload = zip_name_locate(archive, "payload.bin", 0) >= 0;
    // zip_discard closes the archive without writing anything back, which fits the read-only open.
    zip_discard(archive);
    if (installer) {
        return RomPackageProblem::None;
    }
    // An A/B package has no installer: update_engine applies its payload.
    if (payload) {
        // Metadata that is missing, unreadable or over 256 KiB counts as empty, so such a package
        // ends up as NoInstaller.
        const QByteArray metadata =
            ReadZipEntry(path, kMetadataEntry, 256 * 1024).value_or(QByteArray());
        // Matches a whole line "ota-type=AB", with blanks allowed around the parts;
        // "ota-type=BLOCK" does not match.
        static const QRegularExpression ab(QStringLiteral(R"(^ota-type\s*=\s*AB\s*$)"),
                                           QRegularExpression::MultilineOption);
        if (ab.match(QString::fromUtf8(metadata)).hasMatch()) {
            return RomPackageProblem::None;
        }
    }
    return RomPackageProblem::NoInstaller;
}

std::optional<QByteArray> ReadZipEntry(const QString& path, const char* entry, qint64 maxBytes) {
    int error = 0;
    // Opened without the consistency check, since only one entry is needed.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    zip_stat_t stat;
    // The size must be known from the directory and must be within maxBytes before anything is
    // allocated.
    if (zip_stat(archive, entry, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size <= zip_uint64_t(maxBytes)) {
        if (zip_file_t* file = zip_fopen(archive, entry, 0)) {
            QByteArray read(qsizetype(stat.size), Qt::Uninitialized);
            // A short read yields nothing rather than part of the entry.
            if (zip_fread(file, read.data(), stat.size) == zip_int64_t(stat.size)) {
                bytes = read;
            }
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return bytes;
}

QString ReadUpdaterScript(const QString& path) {
    // Scripts are a few kilobytes; a huge entry is not one we would parse anyway.
    return QString::fromUtf8(ReadZipEntry(path, kInstallers[1], 1 << 20).value_or(QByteArray()));
}

QString RomPackageProblemText(RomPackageProblem problem, bool chinese) {
    switch (problem) {
        case RomPackageProblem::None:
            return {};
        case RomPackageProblem::Missing:
            return chinese ? QStringLiteral("找不到这个刷机包文件")
                           : QStringLiteral("the package file does not exist");
        case RomPackageProblem::Unreadable:
            return chinese ? QStringLiteral("无法读取这个刷机包文件")
                           : QStringLiteral("the package file cannot be read");
        case RomPackageProblem::NotZip:
            return chinese ? QStringLiteral("这不是完整的zip刷机包（文件损坏或没有下载完）")
                           : QStringLiteral(
                                 "it is not a complete zip archive (damaged or not "
                                 "fully downloaded)");
        case RomPackageProblem::NoInstaller:
            return chinese ? QStringLiteral("这个zip文件不是刷机包：里面没有刷机脚本")
                           : QStringLiteral(
                                 "the zip archive holds no installer "
                                 "(META-INF/com/google/android/update-binary or "
                                 "updater-script) and is no A/B package (payload.bin with "
                                 "ota-type=AB metadata), so recovery cannot flash it");
    }
    // Reached only for a value outside the enum.
    return {};
}

}  // namespace kf

#include "recovery/romcheck.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>

namespace kf {
namespace {

const char* const kInstallers[] = {
    "META-INF/com/google/android/update-binary",
    "META-INF/com/google/android/updater-script",
};

}  // namespace

RomPackageProblem CheckRomPackage(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        return RomPackageProblem::Missing;
    }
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
        return error == ZIP_ER_OPEN || error == ZIP_ER_READ ? RomPackageProblem::Unreadable
                                                            : RomPackageProblem::NotZip;
    }
    bool installer = false;
    for (const char* name : kInstallers) {
        installer = installer || zip_name_locate(archive, name, 0) >= 0;
    }
    zip_discard(archive);
    return installer ? RomPackageProblem::None : RomPackageProblem::NoInstaller;
}

QString ReadUpdaterScript(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        return {};
    }
    QByteArray bytes;
    zip_stat_t stat;
    // Scripts are a few kilobytes; a huge entry is not one we would parse anyway.
    constexpr zip_uint64_t kMaxScript = 1u << 20;
    if (zip_stat(archive, kInstallers[1], 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size <= kMaxScript) {
        if (zip_file_t* file = zip_fopen(archive, kInstallers[1], 0)) {
            bytes.resize(qsizetype(stat.size));
            if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size)) {
                bytes.clear();
            }
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return QString::fromUtf8(bytes);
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
                                 "updater-script), so recovery cannot flash it");
    }
    return {};
}

}  // namespace kf

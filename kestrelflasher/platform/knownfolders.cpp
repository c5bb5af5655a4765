/*
 * Builds the program's fixed paths: tools beside the executable, a per-user private temp folder,
 * and user data under the documents folder. Every folder comes back ending in '/', and while a
 * test override is set, GetProgramFolder, which the tool paths are built on, returns it instead.
 */
#include "platform/knownfolders.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

#include <cerrno>

namespace kf {
namespace {

// Guards the override, since SetProgramFolderForTesting and GetProgramFolder may run on different
// threads.
std::mutex g_overrideLock;
QString g_programFolderOverride;

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

QString ExecutablePath() {
    // /proc/self/exe names the binary even when it was started through a link or from a
    // folder with blanks.
    QByteArray buffer(4096, '\0');
    // readlink adds no NUL, so the buffer is cut to the n bytes it returned; a failure gives an
    // empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), size_t(buffer.size()) - 1);
    if (n <= 0) {
        return {};
    }
    buffer.truncate(n);
    return QFile::decodeName(buffer);
}

bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        return false;
    }
    // lstat does not follow a link, so a link to a folder fails S_ISDIR; the 077 mask rejects any
    // group or other permission.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString Documents() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) {
        docs = QDir::homePath();
    }
    return WithSlash(docs);
}

}  // namespace

QString GetProgramFolder() {
    {
        std::lock_guard guard(g_overrideLock);
        if (!g_programFolderOverride.isEmpty()) {
            return g_programFolderOverride;
        }
    }
    const QString exe = ExecutablePath();
    const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
    // With no readable path this gives just "/", since WithSlash adds a slash to the empty string.
    return WithSlash(slash < 0 ? QString() : exe.left(slash));
}

void SetProgramFolderForTesting(const QString& folder) {
    std::lock_guard guard(g_overrideLock);
    g_programFolderOverride = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString AdbToolPath() {
    return QStringLiteral("%1%2").arg(GetProgramFolder(), QStringLiteral("adb/adb"));
}

QString FastbootToolPath() {
    return GetProgramFolder() + QStringLiteral("fastboot/fastboot");
}

QString OfflineMarketPagePath() {
    return GetProgramFolder() + QStringLiteral("download/404.html");
}

QString PrivateTempFolder() {
    const QString base = WithSlash(QDir::tempPath());
    const QString folder =
        base + QStringLiteral("KestrelFlasher-%1/").arg(static_cast<unsigned>(::geteuid()));
    // chopped(1) drops the trailing slash for the system calls; for uid 1000 and a temp path of
    // /tmp, the folder is /tmp/KestrelFlasher-1000.
    const QByteArray path = QFile::encodeName(folder.chopped(1));
    // EEXIST is accepted because the check below decides whether an existing folder may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // The name is predictable, so someone else may have made it first: use it only when it is
    // ours and closed to others.
    return IsPrivateFolder(path) ? folder : QString();
}

QString UserDataFolder() {
    return Documents() + QStringLiteral("KestrelFlasher/");
}
QString DownloadFolder() {
    return UserDataFolder() + QStringLiteral("Download/");
}
QString RomDownloadFolder() {
    return DownloadFolder() + QStringLiteral("Rom/");
}
QString DownloadDatabasePath() {
    return UserDataFolder() + QStringLiteral("Download.db");
}

}  // namespace kf

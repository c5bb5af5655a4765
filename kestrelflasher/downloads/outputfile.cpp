/*
 * Opens a download's target with plain POSIX calls and wraps the descriptor. OpenForAppend refuses
 * directories and, for regular files, a second writer holding a non-blocking exclusive lock. The
 * object starts its length at the file's size when opened and adds every byte written, so Length
 * is the resume point; destroying it closes the descriptor.
 */
#include "downloads/outputfile.h"

#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace kf {

std::unique_ptr<COutputFile> COutputFile::OpenForAppend(const QString& path, int* error) {
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND sends every write to the current end, which is why the length starts at st_size;
    // O_CLOEXEC keeps the descriptor out of processes this one starts.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = errno ? errno : EISDIR;
        ::close(fd);
        return nullptr;
    }
    // Two writers appending to one file (this program and the command-line tool, say) would
    // interleave their bytes: the second one is refused.
    if (S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<COutputFile>(
        new COutputFile(fd, qint64(st.st_size), path, S_ISREG(st.st_mode)));
}

COutputFile::COutputFile(int fd, qint64 length, QString path, bool regular)
    : m_fd(fd), m_nLength(length), m_strPath(std::move(path)), m_bRegular(regular) {}

void COutputFile::Remove() {
    if (m_bRegular) {
        ::unlink(QFile::encodeName(m_strPath).constData());
    }
}

COutputFile::~COutputFile() {
    ::close(m_fd);
}

bool COutputFile::Truncate() {
    if (m_bRegular && ::ftruncate(m_fd, 0) != 0) {
        m_nError = errno;
        return false;
    }
    // For a device or pipe nothing is cut, yet the length still restarts at 0.
    m_nLength = 0;  // appends now land at the start
    return true;
}

bool COutputFile::Write(const QByteArray& bytes) {
    const qint64 written = WriteAll(m_fd, bytes.constData(), bytes.size(), &m_nError);
    // Partial writes still count, so the length matches the file even when false is returned.
    m_nLength += written;
    return written == bytes.size();
}

}  // namespace kf

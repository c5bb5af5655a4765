#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace kf {

// The file a download writes. Writes go straight to the file descriptor (no buffer in the
// process), so whatever was written survives the process ending at any moment, and every write
// is checked: a full disk is an error, never a silent loss.
class COutputFile {
public:
    // Opens the file for appending, creating it when missing, and locks it for this writer;
    // nullptr with errno in *error (EBUSY: another download writes it).
    static std::unique_ptr<COutputFile> OpenForAppend(const QString& path, int* error);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    qint64 Length() const { return m_nLength; }
    const QString& Path() const { return m_strPath; }
    // All bytes or an error (errno kept in Error()).
    bool Write(const QByteArray& bytes);
    // Empties the file: the download starts over from its first byte.
    bool Truncate();
    // Removes a regular file from its folder (a device or pipe is left alone).
    void Remove();
    int Error() const { return m_nError; }

private:
    COutputFile(int fd, qint64 length, QString path, bool regular);
    int m_fd;
    qint64 m_nLength;
    QString m_strPath;
    int m_nError = 0;
    bool m_bRegular;
};

}  // namespace kf

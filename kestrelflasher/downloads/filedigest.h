#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>

struct evp_md_ctx_st;

namespace kf {

// The SHA-256 of a download's file, taken as the bytes are written so that checking a finished
// download needs no second pass over it. A resumed download first hashes the bytes the file
// already holds (Prime), which any thread may do while no lock of the job is held.
class CDownloadDigest {
public:
    CDownloadDigest(QString path, qint64 prefixLength);
    ~CDownloadDigest();
    CDownloadDigest(const CDownloadDigest&) = delete;
    CDownloadDigest& operator=(const CDownloadDigest&) = delete;

    // Hashes the file's first prefixLength bytes, once. False when they cannot be read.
    bool Prime();
    // Bytes appended after the prefix.
    void Add(const QByteArray& bytes);
    // The file starts over empty.
    void Restart();
    // Lower-case hex of all bytes so far; empty when the prefix could not be read.
    QByteArray HexResult();

private:
    bool PrimeLocked();

    std::mutex m_lock;
    QString m_strPath;
    qint64 m_nPrefix;
    bool m_bPrimed = false;
    bool m_bFailed = false;
    evp_md_ctx_st* m_ctx;
};

}  // namespace kf

#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct evp_md_ctx_st;

namespace kf {

// The SHA-256 of a download's file, taken on a thread of its own that follows the file: it reads
// back what the file holds (a resumed download's kept bytes first, then each write), so that no
// writer and no lock of the download ever waits for a hash, however large the kept part is.
class CDownloadDigest {
public:
    CDownloadDigest(QString path, qint64 prefixLength);
    ~CDownloadDigest();
    CDownloadDigest(const CDownloadDigest&) = delete;
    CDownloadDigest& operator=(const CDownloadDigest&) = delete;

    // Bytes appended to the file; only counted here (the digest's thread reads them back).
    void Add(qint64 size);
    // The file starts over empty.
    void Restart();
    // Every byte written so far is hashed (or the file could not be read back).
    bool Ready();
    // Runs f once Ready holds: at once on this thread, or later on the digest's thread.
    void WhenReady(std::function<void()> f);
    // Lower-case hex of all bytes so far, once Ready (it waits otherwise); empty when the file
    // could not be read back.
    QByteArray HexResult();

    // Tests: called on the digest's thread before each piece it reads.
    static void SetPieceHookForTesting(std::function<void()> hook);

private:
    bool ReadyLocked() const;
    void Run();

    const QString m_strPath;
    std::mutex m_lock;
    std::condition_variable m_wake;
    qint64 m_nWritten;  // bytes the file holds
    qint64 m_nHashed = 0;
    unsigned m_nGeneration = 0;  // a restart makes pieces read before it worthless
    bool m_bResetWanted = false;
    bool m_bBusy = false;  // the thread works on the context outside the lock
    bool m_bFailed = false;
    bool m_bStop = false;
    std::function<void()> m_onReady;
    evp_md_ctx_st* m_ctx;
    std::thread m_thread;
};

}  // namespace kf

#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "downloads/outputfile.h"
#include "wininetwrap/http_request_manager.h"

namespace kf {

// Runs the ROM downloads: each into its local file, resuming from the file's length. Reports to
// the window in registry slot 0: 0x50D progress every 500 ms (from the polling thread), 0x50B
// failed and 0x50C completed (from the owner's thread), each with the address of a string.
//
// The owner's thread is the one that constructs it; it must run an event loop. Body bytes are
// written by the polling thread, which also wakes early whenever a buffer fills up, so the
// receive buffers stay small however fast the link is.
class CDownloadThread : public FCHttpRequestManager {
public:
    CDownloadThread();
    ~CDownloadThread() override;

    // Opens (or creates) the local file and starts the request, with a Range from the file's
    // length when it has one. False when the file cannot be written; the failure is then
    // reported with 0x50B on the owner's thread.
    bool BeginDownload(const QString& url, const QString& localPath);

    // The status text of the last finished attempt of this URL ("Success", "404 error : Not
    // Found", ...); empty when none finished yet.
    QString LastStatusText(const QString& url) const;

    // The outcome of a finished request as the table of texts gives it.
    static QString StatusText(int statusCode, qint64 contentLength, qint64 totalReceived,
                              bool readResult, qint64 rangeStart);
    static QString StatusText(const FCHttpRequest& request);
    static bool IsSuccess(const QString& statusText);

    // The Referer sent with every download (a build setting by default).
    void SetReferer(const QString& address);

protected:
    void OnHeadersReceived(FCHttpRequest& request) override;
    void OnRequestFinished(FCHttpRequest& request) override;
    void OnBodyPending() override;

private:
    struct Download {
        std::unique_ptr<COutputFile> file;
        QString url;
    };

    void PollLoop();
    void PollPass(bool report);
    // One download: progress (when reporting) and its new bytes into the file.
    void PollDownload(int id, bool report);
    // Under the lock. Moves the request's bytes into the file when they are the requested data
    // and drops them otherwise. False when the file refused them.
    bool DrainToFile(FCHttpRequest& request, COutputFile& file);
    // Reused for every drain so that the receive buffers keep their memory.
    QByteArray m_drainBuffer;
    // Under the lock: stops a download whose file cannot take its bytes; returns its URL.
    QString FailOnWriteError(int id, FCHttpRequest& request, const COutputFile& file);
    void CloseDownloadFile(int id);
    void SendToMarket(unsigned message, const QString& text);

    std::map<int, Download> m_files;  // request id -> its output
    std::map<QString, QString> m_lastStatus;
    FCRequestHeader m_template{FCRequestHeader::verbGet};

    std::atomic<bool> m_bRunning{true};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_bFlushWanted = false;
    std::thread m_poller;
};

}  // namespace kf

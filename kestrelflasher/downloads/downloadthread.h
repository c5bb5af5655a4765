#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "downloads/downloaditem.h"
#include "downloads/filedigest.h"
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
    // length when it has one (and If-Range with the kept validator). False when the file cannot
    // be written or the URL's checksum is malformed; the failure is then reported with 0x50B on
    // the owner's thread. A "#sha256=" fragment is checked when the download completes.
    bool BeginDownload(const QString& url, const QString& localPath,
                       const CResourceValidator& kept = {});

    // Told (on the owner's thread, under the job's lock) whenever a download learns the
    // validator of the resource it holds, or drops it (empty) because its file starts over.
    using ValidatorSink = std::function<void(const QString& url, const CResourceValidator&)>;
    void SetValidatorSink(ValidatorSink sink);

    // Limits for every later download, in ms (0: none): connecting (30 s by default), nothing
    // received (60 s by default), the whole request (none by default).
    void SetTimeLimits(int connectMs, int idleMs, int totalMs);
    // A download that receives fewer than bytesPerSec per second over timeMs fails and keeps
    // its partial file (1 KiB/s over 60 s by default; 0: no limit).
    void SetLowSpeedLimit(qint64 bytesPerSec, int timeMs);

    // Stops a running download of this URL and keeps what arrived, so that the next start
    // resumes after it. Reports nothing; false when the URL was not running.
    bool StopDownload(const QString& url);
    // Whether any download runs.
    bool AnyRunning() const;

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
    void OnRequestTimeout(FCHttpRequest& request) override;
    void OnBodyPending() override;

private:
    struct Download {
        std::unique_ptr<COutputFile> file;
        QString url;  // the store's key, fragment and all
        qint64 rangeStart = 0;
        CResourceValidator kept;
        QString expectedSha256;                   // empty: no check
        std::shared_ptr<CDownloadDigest> digest;  // with a check only
        bool headersChecked = false;              // the answer's headers were judged
        bool accepted = false;                    // its body is the requested data
        bool restarted = false;                   // a whole file came for a range: starts over
        bool awaitingDigest = false;              // ended; its checksum is not known yet
        QString pendingStatus;                    // the end's text while awaiting the digest
    };

    // Under the lock: the answer's headers decide whether its body may reach the file. An
    // empty result accepts (or leaves the status to the finish); else the failure's text.
    QString CheckHeaders(FCHttpRequest& request, Download& download, bool* complete,
                         bool* startOver, bool* askWhole);
    // Under the lock: the partial file cannot be a part of the resource as the server has it
    // now; the same file starts over with a request for the whole resource.
    QString RestartWhole(int id);
    void LearnValidator(Download& download, const CResourceValidator& validator);
    // Under the lock: ends a download with its text, 0x50B or 0x50C. When the download completed,
    // its checksum decides. startOver removes the file (its bytes are not the resource's). The URL
    // is a copy: the download that holds it is gone before the report.
    void EndDownload(int id, QString url, QString status, bool startOver = false);

    void PollLoop();
    void PollPass(bool report);
    // One download: progress (when reporting) and its new bytes into the file.
    void PollDownload(int id, bool report);
    // Under the lock. Moves the request's bytes into the file when they are the requested data
    // and drops them otherwise. False when the file refused them.
    bool DrainToFile(FCHttpRequest& request, Download& download);
    // Reused for every drain so that the receive buffers keep their memory.
    QByteArray m_drainBuffer;
    // Under the lock: stops a download whose file cannot take its bytes; returns its URL.
    QString FailOnWriteError(int id, Download& download);
    // Closes the file; a failed download that holds no byte leaves no empty file behind.
    void CloseDownloadFile(int id, bool failed = false);
    void SendToMarket(unsigned message, const QString& text);

    std::map<int, Download> m_files;  // request id -> its output
    std::map<QString, QString> m_lastStatus;
    FCRequestHeader m_template{FCRequestHeader::verbGet};
    ValidatorSink m_validatorSink;

    std::atomic<bool> m_bRunning{true};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_bFlushWanted = false;
    std::thread m_poller;
};

}  // namespace kf

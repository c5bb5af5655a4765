#pragma once

// Asynchronous HTTP requests on libcurl. Every blocking call runs on a worker thread of the
// request; the owner (a class derived from FCHttpRequestManager) gets its callbacks on the
// thread that constructed the manager, in stage order: headers, then finished.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class FCHttpRequestManager;

enum : uint32_t {
    INTERNET_FLAG_RELOAD = 0x80000000u,
    INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u,
    INTERNET_FLAG_SECURE = 0x00800000u,
};

// What the owner asks for; copied into the request when it starts.
struct FCRequestHeader {
    enum Verb { verbGet = 0, verbPost = 1, verbPostForm = 2, verbDelete = 3 };

    explicit FCRequestHeader(int verb = verbGet) : m_nVerb(verb) {}

    // The verb text sent on the request line.
    QByteArray VerbText() const;
    static QString DefaultUserAgent();

    QByteArray m_strPostData;  // sent only when not empty
    int m_nVerb;
    QString m_strUrl;  // http or https
    // When not 0 a "Range: bytes=N-" line follows the extra headers. A server that answers it
    // with a part that ends before the resource does is asked for the next parts, on the same
    // connection where it keeps it open; the owner sees one 206 for the whole range, and a part
    // that is not the asked one (another start, total or length) fails the request.
    qint64 m_nRangeStart = 0;
    QString m_strUserAgent = DefaultUserAgent();
    QString m_strHeader;  // extra header lines, each ending in CR LF
    uint32_t m_dwFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    int m_nTimeoutMs = 0;  // 0: no time limit
    // 0: libcurl's own limit for connecting.
    int m_nConnectTimeoutMs = 0;
    // Fails the transfer when nothing arrives for this long (a paused transfer is not idle);
    // 0: waits for ever.
    int m_nIdleTimeoutMs = 0;
    // Fails the transfer when fewer than m_nLowSpeedBytesPerSec arrive per second over any
    // m_nLowSpeedTimeMs (time spent paused on a full buffer does not count); 0: no such limit.
    qint64 m_nLowSpeedBytesPerSec = 0;
    int m_nLowSpeedTimeMs = 0;
    // A file of certificate authorities to trust instead of the system's; empty: the system's.
    QString m_strCaFile;
    QString m_strProxyHost;
    int m_nProxyPort = 80;
    QString m_strProxyUser;
    QString m_strProxyPassword;
    // Body bytes the worker may hold before it pauses the transfer until the owner takes them.
    qint64 m_nMaxBuffered = 8 * 1024 * 1024;
};

struct FCResponseInfo {
    int m_nStatusCode = 0;        // 0 until the headers are known, and when no response came
    qint64 m_nContentLength = 0;  // 0 when absent
    QString m_strLastModified;
    QString m_strServer;
    bool m_bContentLengthKnown = false;  // a Content-Length header came (0 is a length then)
    QString m_strETag;
    QString m_strContentRange;
    QString m_strContentEncoding;
    bool m_bReadResult = false;  // true when the body ended cleanly
    // Why the transfer failed; known with the headers when no response came, else at the end.
    QString m_strError;
};

namespace inner {

class FCAutoCSec {
public:
    virtual ~FCAutoCSec() = default;
    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }

protected:
    std::mutex m_cs;
};

// Body bytes handed from the worker to the owner. Bounded: when full, the worker pauses the
// transfer (the server then waits on TCP flow control) until the owner takes the bytes.
class CReceiveBuffer : public FCAutoCSec {
public:
    enum class Append { stored, full };
    Append Add(const char* data, size_t size, qint64 limit, bool* crossedFlushMark);
    // Hands over all bytes not yet taken in out (whose old content is dropped and whose memory
    // becomes the next buffer). Returns true when the worker had stalled on a full buffer and
    // must be woken.
    bool Pop(QByteArray& out);
    qint64 Pending();
    bool Stalled();
    qint64 Total() const { return m_nTotal.load(std::memory_order_relaxed); }

    static constexpr qint64 kFlushMark = 2 * 1024 * 1024;

private:
    QByteArray m_data;
    bool m_bStalled = false;
    std::atomic<qint64> m_nTotal{0};
};

struct CStageSink;
struct CTransfer;

}  // namespace inner

class FCHttpRequest {
public:
    virtual ~FCHttpRequest();
    FCHttpRequest(const FCHttpRequest&) = delete;
    FCHttpRequest& operator=(const FCHttpRequest&) = delete;

    int GetId() const { return m_nId; }
    QString GetUrl() const { return m_header.m_strUrl; }
    const FCRequestHeader& GetHeader() const { return m_header; }
    const FCResponseInfo& GetResponse() const { return m_response; }
    qint64 GetTotalReceived() const { return m_buffer.Total(); }
    // Bytes received and not yet taken, handed over and cleared.
    void PopReceived(QByteArray& out);
    qint64 GetPendingBytes() { return m_buffer.Pending(); }
    qint64 GetElapsedMs() const;

    QString GetScheme() const { return m_strScheme; }
    QString GetHostName() const { return m_strHost; }
    int GetPort() const { return m_nPort; }
    QString GetUrlPath() const { return m_strPath; }

private:
    friend class FCHttpRequestManager;
    friend struct inner::CTransfer;
    FCHttpRequest(int id, const FCRequestHeader& header, std::shared_ptr<inner::CStageSink> sink);

    void Start();
    void Unblock();
    bool WorkerEnded() const { return m_bWorkerDone.load(std::memory_order_acquire); }
    bool JoinFor(std::chrono::milliseconds limit);
    void WorkerMain();
    // Asks for the next part of a range answered in capped parts, on the same handle.
    bool AskNextPart();

    int m_nId;
    FCRequestHeader m_header;
    std::chrono::steady_clock::time_point m_start;
    QString m_strScheme, m_strHost, m_strPath;
    int m_nPort = 0;
    FCResponseInfo m_response;
    inner::CReceiveBuffer m_buffer;
    int m_nTimerId = 0;

    std::shared_ptr<inner::CStageSink> m_sink;
    std::unique_ptr<inner::CTransfer> m_transfer;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bWorkerDone{false};
    std::thread m_worker;
};

class FCHttpRequestManager : public QObject {
public:
    FCHttpRequestManager();
    ~FCHttpRequestManager() override;

    int StartRequest(const FCRequestHeader& header);
    // Unblocks the transfer at once and retires the request; an id that is not live is ignored.
    void CancelRequest(int id);
    // Live requests only.
    FCHttpRequest* LookupRequest(int id) const;

    size_t LiveCount() const;
    size_t RetiredCount() const;

protected:
    virtual void OnHeadersReceived(FCHttpRequest& request) { (void)request; }
    virtual void OnRequestFinished(FCHttpRequest& request) { (void)request; }
    virtual void OnRequestTimeout(FCHttpRequest& request) { (void)request; }
    // Called on a worker thread when a request's buffer passes its flush mark. Must not block
    // and must not touch the manager; the owner usually wakes whoever drains the buffers.
    virtual void OnBodyPending() {}

    // Held around the manager's own work (stages, timers, lists) and its callbacks. Owners use
    // it to keep their work on other threads from overlapping the manager's.
    std::recursive_mutex& ManagerLock() const { return m_lock; }

    // Unblocks every worker, waits up to m_waitLimit for them and frees every request. After it
    // no callback and no OnBodyPending follow. Derived destructors call it before their own
    // members go; the base destructor calls it again (harmless).
    void ShutdownRequests();

    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    friend struct inner::CStageSink;
    void OnStage(int id, int stage);
    // Runs f on the owner's thread: at once when called there, else queued.
    void RunOnOwner(std::function<void()> f);
    void Housekeeping();

    mutable std::recursive_mutex m_lock;
    std::deque<FCHttpRequest*> m_live;
    std::deque<FCHttpRequest*> m_retired;
    std::shared_ptr<inner::CStageSink> m_sink;
    std::chrono::milliseconds m_waitLimit{3000};
    int m_nNextId = 100;
    int m_nHousekeepingTimer = 0;
    std::map<int, int> m_timeLimitTimers;  // Qt timer id -> request id
};

#include "downloads/downloadthread.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <vector>

#include "market/marketurls.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"

namespace kf {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(500);

QString TemplateHeaders(const QString& referer) {
    return QStringLiteral("Referer: %1\r\nAccept: */*\r\n").arg(referer);
}

// Bytes count as the requested data only from a 206, or from a 200 to a request without a
// range; anything else (an error page, a whole file for a resume) must not reach the file.
bool IsRequestedData(const FCHttpRequest& request) {
    const int status = request.GetResponse().m_nStatusCode;
    return status == 206 || (status == 200 && request.GetHeader().m_nRangeStart == 0);
}

}  // namespace

CDownloadThread::CDownloadThread() {
    m_template.m_strHeader = TemplateHeaders(DownloadReferer());
    m_poller = std::thread([this] { PollLoop(); });
}

CDownloadThread::~CDownloadThread() {
    {
        std::lock_guard guard(m_wakeLock);
        m_bRunning = false;
    }
    m_wake.notify_all();
    m_poller.join();
    {
        // Keep what already arrived: the next start resumes after it.
        std::lock_guard guard(ManagerLock());
        for (auto& [id, download] : m_files) {
            if (FCHttpRequest* r = LookupRequest(id)) {
                DrainToFile(*r, *download.file);
                CancelRequest(id);
            }
        }
        m_files.clear();
    }
    ShutdownRequests();
}

void CDownloadThread::SetReferer(const QString& address) {
    std::lock_guard guard(ManagerLock());
    m_template.m_strHeader = TemplateHeaders(address);
}

bool CDownloadThread::BeginDownload(const QString& url, const QString& localPath) {
    std::lock_guard guard(ManagerLock());
    int error = 0;
    std::unique_ptr<COutputFile> file = COutputFile::OpenForAppend(localPath, &error);
    if (!file) {
        Trace(QStringLiteral("File could not be opened %1\n").arg(error));
        m_lastStatus[url] = error == EBUSY
                                ? QStringLiteral("File is being written by another download")
                                : QStringLiteral("File could not be opened: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(error)));
        // Reported like any failed download, but only once the caller has returned, so that
        // the receiver never sees it in the middle of starting the download.
        QMetaObject::invokeMethod(
            this, [this, url] { SendToMarket(WM_DOWNLOAD_FAILED, url); }, Qt::QueuedConnection);
        return false;
    }
    FCRequestHeader header = m_template;
    header.m_strUrl = url;
    header.m_nRangeStart = file->Length();
    const int id = StartRequest(header);
    m_files[id] = Download{std::move(file), url};
    m_lastStatus.erase(url);
    return true;
}

QString CDownloadThread::LastStatusText(const QString& url) const {
    std::lock_guard guard(ManagerLock());
    auto it = m_lastStatus.find(url);
    return it == m_lastStatus.end() ? QString() : it->second;
}

QString CDownloadThread::StatusText(int statusCode, qint64 contentLength, qint64 totalReceived,
                                    bool readResult, qint64 rangeStart) {
    QString text;
    switch (statusCode) {
        case 200:
        case 206: {
            const bool complete = contentLength != 0 ? totalReceived == contentLength : readResult;
            text = complete ? QStringLiteral("Success") : QStringLiteral("Read Error");
            if (statusCode == 200 && rangeStart != 0) {
                text += QStringLiteral(" ( not support range )");
            }
            return text;
        }
        case 403:
            return QStringLiteral("403 error : Forbidden");
        case 404:
            return QStringLiteral("404 error : Not Found");
        case 407:
            return QStringLiteral("407 error : Proxy Authentication Required");
        default:
            return QStringLiteral("Download Error, status code : %1").arg(statusCode);
    }
}

QString CDownloadThread::StatusText(const FCHttpRequest& request) {
    const FCResponseInfo& response = request.GetResponse();
    return StatusText(response.m_nStatusCode, response.m_nContentLength, request.GetTotalReceived(),
                      response.m_bReadResult, request.GetHeader().m_nRangeStart);
}

bool CDownloadThread::IsSuccess(const QString& statusText) {
    return statusText.compare(QLatin1String("Success"), Qt::CaseInsensitive) == 0;
}

void CDownloadThread::OnHeadersReceived(FCHttpRequest& request) {
    if (request.GetResponse().m_nStatusCode != 0) {
        return;
    }
    // No answer at all: the host could not be reached or the request could not be sent.
    const int id = request.GetId();
    const QString url = request.GetUrl();
    m_lastStatus[url] = QStringLiteral("No response: %1").arg(request.GetResponse().m_strError);
    CancelRequest(id);
    CloseDownloadFile(id);
    SendToMarket(WM_DOWNLOAD_FAILED, url);
}

void CDownloadThread::OnRequestFinished(FCHttpRequest& request) {
    const int id = request.GetId();
    const QString url = request.GetUrl();
    QString status = StatusText(request);
    // The requested bytes that arrived are kept even when the download failed: the next start
    // resumes after them. DrainToFile drops anything else.
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        status = QStringLiteral("File was closed before the download ended");
    } else if (!DrainToFile(request, *it->second.file)) {
        status = QStringLiteral("Write Error: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(it->second.file->Error())));
    }
    m_lastStatus[url] = status;
    Trace(QStringLiteral("Download %1: %2").arg(url, status));
    // Closed now rather than at the next poll, so the receiver finds the file complete.
    CloseDownloadFile(id);
    SendToMarket(IsSuccess(status) ? WM_DOWNLOAD_COMPLETED : WM_DOWNLOAD_FAILED, url);
}

void CDownloadThread::OnBodyPending() {
    {
        std::lock_guard guard(m_wakeLock);
        m_bFlushWanted = true;
    }
    m_wake.notify_one();
}

void CDownloadThread::PollLoop() {
    auto next = std::chrono::steady_clock::now() + kPollPeriod;
    while (true) {
        bool flush = false;
        {
            std::unique_lock lock(m_wakeLock);
            m_wake.wait_until(lock, next, [this] { return !m_bRunning || m_bFlushWanted; });
            if (!m_bRunning) {
                return;
            }
            flush = m_bFlushWanted;
            m_bFlushWanted = false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            PollPass(true);
            next += kPollPeriod;
            if (next < now) {
                next = now + kPollPeriod;
            }
        } else if (flush) {
            PollPass(false);
        }
    }
}

void CDownloadThread::PollPass(bool report) {
    std::vector<int> ids;
    {
        std::lock_guard guard(ManagerLock());
        for (const auto& entry : m_files) {
            ids.push_back(entry.first);
        }
    }
    for (int id : ids) {
        if (!m_bRunning) {
            return;
        }
        PollDownload(id, report);
    }
}

void CDownloadThread::PollDownload(int id, bool report) {
    QString progress;
    {
        std::lock_guard guard(ManagerLock());
        auto it = m_files.find(id);
        if (it == m_files.end()) {
            return;
        }
        FCHttpRequest* r = LookupRequest(id);
        if (!r) {
            CloseDownloadFile(id);
            return;
        }
        if (report) {
            qint64 elapsed = r->GetElapsedMs();
            if (elapsed == 0) {
                elapsed = 100;
            }
            const auto rate = qint64(double(r->GetTotalReceived()) * 1000.0 / double(elapsed));
            progress = QStringLiteral("%1@%2@%3@%4")
                           .arg(r->GetUrl())
                           .arg(it->second.file->Length())
                           .arg(r->GetResponse().m_nContentLength)
                           .arg(rate);
        }
    }
    // Not under the lock: the receiver runs on the owner's thread, which may need it.
    if (report) {
        SendToMarket(WM_DOWNLOAD_PROGRESS, progress);
    }
    QString failedUrl;
    {
        std::lock_guard guard(ManagerLock());
        auto it = m_files.find(id);
        FCHttpRequest* r = LookupRequest(id);
        if (it != m_files.end() && r && !DrainToFile(*r, *it->second.file)) {
            failedUrl = FailOnWriteError(id, *r, *it->second.file);
        }
    }
    if (!failedUrl.isEmpty()) {
        SendToMarket(WM_DOWNLOAD_FAILED, failedUrl);
    }
}

bool CDownloadThread::DrainToFile(FCHttpRequest& request, COutputFile& file) {
    if (request.GetResponse().m_nStatusCode == 0) {
        return true;  // headers not handled yet: whether the bytes are wanted is still open
    }
    request.PopReceived(m_drainBuffer);
    if (m_drainBuffer.isEmpty() || !IsRequestedData(request)) {
        return true;
    }
    return file.Write(m_drainBuffer);
}

QString CDownloadThread::FailOnWriteError(int id, FCHttpRequest& request, const COutputFile& file) {
    const QString url = request.GetUrl();
    m_lastStatus[url] =
        QStringLiteral("Write Error: %1").arg(QString::fromLocal8Bit(std::strerror(file.Error())));
    Trace(QStringLiteral("Download %1: %2").arg(url, m_lastStatus[url]));
    CancelRequest(id);
    CloseDownloadFile(id);
    return url;
}

void CDownloadThread::CloseDownloadFile(int id) {
    m_files.erase(id);
}

void CDownloadThread::SendToMarket(unsigned message, const QString& text) {
    if (QThread::currentThread() == thread()) {
        g_windowRegistry.Send(slotMarket, message, 0, reinterpret_cast<qintptr>(&text));
        return;
    }
    // From the polling thread: wait for the receiver like a sent message, but give up when the
    // job stops, so that shutting down never waits on the thread that is shutting it down.
    QObject* receiver = g_windowRegistry.Get(slotMarket);
    if (!receiver) {
        return;
    }
    auto done = std::make_shared<QSemaphore>();
    // Released when the call has run or was dropped because the receiver went away.
    std::shared_ptr<void> token(nullptr, [done](void*) { done->release(); });
    QMetaObject::invokeMethod(
        receiver,
        [receiver, message, text, token = std::move(token)] {
            SendAppMessage(receiver, message, 0, reinterpret_cast<qintptr>(&text));
        },
        Qt::QueuedConnection);
    while (!done->tryAcquire(1, 50)) {
        if (!m_bRunning) {
            return;
        }
    }
}

}  // namespace kf

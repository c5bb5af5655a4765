#include "downloads/downloadthread.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "downloads/downloadname.h"
#include "market/marketurls.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"
#include "wininetwrap/contentrange.h"

namespace kf {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(500);

QString TemplateHeaders(const QString& referer) {
    // An encoded body would be saved as the package: ask for the file itself.
    return QStringLiteral("Referer: %1\r\nAccept: */*\r\nAccept-Encoding: identity\r\n")
        .arg(referer);
}

// If-Range needs a strong validator: an ETag unless it is weak, else the date.
QString IfRangeValue(const CResourceValidator& kept) {
    if (!kept.etag.isEmpty() && !kept.etag.startsWith(QLatin1String("W/"))) {
        return kept.etag;
    }
    return kept.lastModified;
}

QString Seconds(int ms) {
    return QString::number(double(ms) / 1000.0);
}

}  // namespace

CDownloadThread::CDownloadThread() {
    m_template.m_strHeader = TemplateHeaders(DownloadReferer());
    m_template.m_nConnectTimeoutMs = 30000;
    m_template.m_nIdleTimeoutMs = 60000;
    m_template.m_nLowSpeedBytesPerSec = 1024;
    m_template.m_nLowSpeedTimeMs = 60000;
    // The poller drains a buffer every 2 MiB (the flush mark); twice that keeps a fast link
    // flowing while it writes, and the download's memory small (this buffer and the drained one).
    m_template.m_nMaxBuffered = 4 * 1024 * 1024;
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
                DrainToFile(*r, download);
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

void CDownloadThread::SetValidatorSink(ValidatorSink sink) {
    std::lock_guard guard(ManagerLock());
    m_validatorSink = std::move(sink);
}

void CDownloadThread::SetTimeLimits(int connectMs, int idleMs, int totalMs) {
    std::lock_guard guard(ManagerLock());
    m_template.m_nConnectTimeoutMs = connectMs;
    m_template.m_nIdleTimeoutMs = idleMs;
    m_template.m_nTimeoutMs = totalMs;
}

void CDownloadThread::SetLowSpeedLimit(qint64 bytesPerSec, int timeMs) {
    std::lock_guard guard(ManagerLock());
    m_template.m_nLowSpeedBytesPerSec = bytesPerSec;
    m_template.m_nLowSpeedTimeMs = timeMs;
}

bool CDownloadThread::StopDownload(const QString& url) {
    std::lock_guard guard(ManagerLock());
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (it->second.url != url) {
            continue;
        }
        const int id = it->first;
        bool kept = true;
        if (FCHttpRequest* r = LookupRequest(id)) {
            kept = DrainToFile(*r, it->second);
        }
        m_lastStatus[url] =
            kept ? QStringLiteral("Stopped")
                 : QStringLiteral("Write Error: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(it->second.file->Error())));
        Trace(QStringLiteral("Download %1: %2\n").arg(url, m_lastStatus[url]));
        CancelRequest(id);
        CloseDownloadFile(id);
        return true;
    }
    return false;
}

bool CDownloadThread::AnyRunning() const {
    std::lock_guard guard(ManagerLock());
    return !m_files.empty();
}

bool CDownloadThread::BeginDownload(const QString& url, const QString& localPath,
                                    const CResourceValidator& kept) {
    std::lock_guard guard(ManagerLock());
    auto failLater = [this, &url](const QString& status) {
        m_lastStatus[url] = status;
        // Reported like any failed download, but only once the caller has returned, so that
        // the receiver never sees it in the middle of starting the download.
        QMetaObject::invokeMethod(
            this, [this, url] { SendToMarket(WM_DOWNLOAD_FAILED, url); }, Qt::QueuedConnection);
        return false;
    };
    bool malformed = false;
    const QString sha256 = ExpectedSha256(url, &malformed);
    if (malformed) {
        return failLater(
            QStringLiteral("Bad checksum in the URL: #sha256= needs 64 hexadecimal digits"));
    }
    int error = 0;
    std::unique_ptr<COutputFile> file = COutputFile::OpenForAppend(localPath, &error);
    if (!file) {
        Trace(QStringLiteral("File could not be opened %1\n").arg(error));
        return failLater(error == EBUSY
                             ? QStringLiteral("File is being written by another download")
                             : QStringLiteral("File could not be opened: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    Download download;
    download.url = url;
    download.rangeStart = file->Length();
    if (download.rangeStart > 0) {
        download.kept = kept;  // a fresh file starts a fresh resource
    }
    download.expectedSha256 = sha256;
    if (!sha256.isEmpty()) {
        download.digest = std::make_shared<CDownloadDigest>(localPath, download.rangeStart);
    }
    download.file = std::move(file);

    FCRequestHeader header = m_template;
    header.m_strUrl = RequestUrl(url);
    header.m_nRangeStart = download.rangeStart;
    const QString ifRange = download.rangeStart > 0 ? IfRangeValue(download.kept) : QString();
    if (!ifRange.isEmpty()) {
        // A changed resource then comes whole (200) instead of as a tail of something else.
        header.m_strHeader += QStringLiteral("If-Range: %1\r\n").arg(ifRange);
    }
    const int id = StartRequest(header);
    m_files[id] = std::move(download);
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
    const int id = request.GetId();
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        CancelRequest(id);
        return;
    }
    Download& download = it->second;
    const FCResponseInfo& response = request.GetResponse();
    if (response.m_nStatusCode == 0) {
        // No answer at all: the host could not be reached or the request could not be sent.
        const QString reason = response.m_strError.isEmpty()
                                   ? QStringLiteral("the server could not be reached")
                                   : response.m_strError;
        EndDownload(id, download.url, QStringLiteral("No response: %1").arg(reason));
        return;
    }
    bool complete = false;
    bool startOver = false;
    bool askWhole = false;
    QString failure = CheckHeaders(request, download, &complete, &startOver, &askWhole);
    if (askWhole) {
        const QString url = download.url;  // the record moves to the new request
        failure = RestartWhole(id);
        if (!failure.isEmpty()) {
            EndDownload(id, url, failure);
        }
        return;
    }
    if (!failure.isEmpty()) {
        EndDownload(id, download.url, failure, startOver);
    } else if (complete) {
        EndDownload(id, download.url, QStringLiteral("Success"));
    }
}

QString CDownloadThread::CheckHeaders(FCHttpRequest& request, Download& download, bool* complete,
                                      bool* startOver, bool* askWhole) {
    const FCResponseInfo& r = request.GetResponse();
    const int status = r.m_nStatusCode;
    download.headersChecked = true;
    if ((status == 200 || status == 206) && !r.m_strContentEncoding.isEmpty() &&
        r.m_strContentEncoding.compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0) {
        return QStringLiteral(
                   "Encoded answer: the server sent the file as Content-Encoding %1, "
                   "not the file itself")
            .arg(r.m_strContentEncoding);
    }
    if (status == 206) {
        if (download.rangeStart == 0) {
            return QStringLiteral("Bad partial answer: 206 to a request for the whole file");
        }
        const FCContentRange range = ParseContentRange(r.m_strContentRange);
        if (!range.valid || range.unsatisfied) {
            return QStringLiteral(
                       "Bad partial answer: Content-Range \"%1\" is missing or malformed")
                .arg(r.m_strContentRange);
        }
        if (range.first != download.rangeStart) {
            return QStringLiteral(
                       "Bad partial answer: it starts at byte %1, not at the asked byte %2")
                .arg(range.first)
                .arg(download.rangeStart);
        }
        if (r.m_bContentLengthKnown && r.m_nContentLength != range.last - range.first + 1) {
            return QStringLiteral(
                       "Bad partial answer: Content-Length %1 does not match "
                       "Content-Range \"%2\"")
                .arg(r.m_nContentLength)
                .arg(r.m_strContentRange);
        }
        const CResourceValidator& kept = download.kept;
        const bool lengthChanged =
            kept.totalLength > 0 && range.total >= 0 && range.total != kept.totalLength;
        const bool tagChanged =
            !kept.etag.isEmpty() && !r.m_strETag.isEmpty() && r.m_strETag != kept.etag;
        const bool dateChanged = !kept.lastModified.isEmpty() && !r.m_strLastModified.isEmpty() &&
                                 r.m_strLastModified != kept.lastModified;
        if (lengthChanged || tagChanged || dateChanged) {
            // The partial file holds bytes of an older version: they are not the resource's.
            *startOver = true;
            return QStringLiteral(
                       "Resource changed on the server (length %1, was %2); the next "
                       "start downloads it anew")
                .arg(range.total)
                .arg(kept.totalLength);
        }
        download.accepted = true;
        if (kept.IsEmpty()) {
            LearnValidator(download,
                           {r.m_strETag, r.m_strLastModified, std::max<qint64>(range.total, 0)});
        }
        return {};
    }
    if (status == 200) {
        if (download.rangeStart > 0) {
            if (r.m_bContentLengthKnown && r.m_nContentLength == 0) {
                return QStringLiteral("Empty answer to a range request; the file is kept as it is");
            }
            // No resume for this file (no range support, or If-Range saw a changed resource):
            // the whole resource comes, so the same file starts over from its first byte.
            if (!download.file->Truncate()) {
                return QStringLiteral("Write Error: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(download.file->Error())));
            }
            if (download.digest) {
                download.digest->Restart();
            }
            download.restarted = true;
        } else if (r.m_bContentLengthKnown && r.m_nContentLength == 0) {
            // No ROM is empty: an empty file would be offered for flashing.
            return QStringLiteral("Download Error: the server sent an empty file");
        }
        download.accepted = true;
        LearnValidator(download, {r.m_strETag, r.m_strLastModified,
                                  r.m_bContentLengthKnown ? r.m_nContentLength : 0});
        return {};
    }
    if (status == 416 && download.rangeStart > 0) {
        // Nothing left after the file's end: complete when the resource is exactly that long.
        const FCContentRange range = ParseContentRange(r.m_strContentRange);
        const qint64 length = download.file->Length();
        *complete = range.valid && range.unsatisfied && range.total == length &&
                    (download.kept.totalLength == 0 || download.kept.totalLength == length);
        // Otherwise the resource is shorter than the file or the answer disagrees with it: the
        // file's bytes cannot be trusted as its beginning, so it all comes again.
        *askWhole = !*complete;
    }
    return {};  // the status table speaks when the request ends
}

QString CDownloadThread::RestartWhole(int id) {
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        return {};
    }
    Download download = std::move(it->second);
    m_files.erase(it);
    CancelRequest(id);
    if (!download.file->Truncate()) {
        const QString failure =
            QStringLiteral("Write Error: %1")
                .arg(QString::fromLocal8Bit(std::strerror(download.file->Error())));
        m_files[id] = std::move(download);
        return failure;
    }
    Trace(QStringLiteral("Download %1: the partial file does not fit the resource; starting "
                         "over\n")
              .arg(download.url));
    if (download.digest) {
        download.digest->Restart();
    }
    LearnValidator(download, {});
    download.rangeStart = 0;
    download.headersChecked = false;
    download.accepted = false;
    download.restarted = false;
    FCRequestHeader header = m_template;
    header.m_strUrl = RequestUrl(download.url);
    header.m_nRangeStart = 0;
    m_files[StartRequest(header)] = std::move(download);
    return {};
}

void CDownloadThread::LearnValidator(Download& download, const CResourceValidator& validator) {
    if (download.kept == validator) {
        return;
    }
    download.kept = validator;
    if (m_validatorSink) {
        m_validatorSink(download.url, validator);
    }
}

void CDownloadThread::OnRequestFinished(FCHttpRequest& request) {
    const int id = request.GetId();
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        EndDownload(id, request.GetUrl(),
                    QStringLiteral("File was closed before the download ended"));
        return;
    }
    Download& download = it->second;
    const FCResponseInfo& r = request.GetResponse();
    // A restarted download asked for the whole file in effect.
    QString status = StatusText(r.m_nStatusCode, r.m_nContentLength, request.GetTotalReceived(),
                                r.m_bReadResult, download.restarted ? 0 : download.rangeStart);
    if (!IsSuccess(status) && !r.m_strError.isEmpty()) {
        status += QStringLiteral(" (%1)").arg(r.m_strError);
    }
    // The requested bytes that arrived are kept even when the download failed: the next start
    // resumes after them. DrainToFile drops anything else.
    if (!DrainToFile(request, download)) {
        status = QStringLiteral("Write Error: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(download.file->Error())));
    }
    EndDownload(id, download.url, status);
}

void CDownloadThread::OnRequestTimeout(FCHttpRequest& request) {
    const int id = request.GetId();
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        return;
    }
    Download& download = it->second;
    QString status = QStringLiteral("Timed out: the download took longer than %1 s")
                         .arg(Seconds(request.GetHeader().m_nTimeoutMs));
    if (!DrainToFile(request, download)) {
        status = QStringLiteral("Write Error: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(download.file->Error())));
    }
    EndDownload(id, download.url, status);
}

void CDownloadThread::EndDownload(int id, QString url, QString status, bool startOver) {
    auto it = m_files.find(id);
    Download* download = it == m_files.end() ? nullptr : &it->second;
    bool ok = IsSuccess(status);
    if (ok && download && download->digest && !download->digest->Ready()) {
        // The request is over but the file is still being hashed (a large kept part, or the
        // last bytes): the end waits on the digest's thread, never on this one.
        download->awaitingDigest = true;
        download->pendingStatus = status;
        CancelRequest(id);
        download->digest->WhenReady([this, id] {
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    std::lock_guard guard(ManagerLock());
                    auto found = m_files.find(id);
                    if (found != m_files.end() && found->second.awaitingDigest) {
                        EndDownload(id, found->second.url, found->second.pendingStatus);
                    }
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (ok && download && !download->expectedSha256.isEmpty()) {
        const QByteArray actual = download->digest->HexResult();
        if (actual != download->expectedSha256.toLatin1()) {
            status = actual.isEmpty()
                         ? QStringLiteral("Checksum Error (the file could not be read back)")
                         : QStringLiteral(
                               "Checksum Error (the file's SHA-256 is %1, the URL asks "
                               "for %2)")
                               .arg(QString::fromLatin1(actual), download->expectedSha256);
            ok = false;
            startOver = true;
        }
    }
    if (startOver && download) {
        // Its bytes are not the resource's: the next start begins clean.
        download->file->Remove();
        LearnValidator(*download, {});
    }
    m_lastStatus[url] = status;
    Trace(QStringLiteral("Download %1: %2").arg(url, status));
    CancelRequest(id);
    // Closed now rather than at the next poll, so the receiver finds the file complete.
    CloseDownloadFile(id, !ok);
    SendToMarket(ok ? WM_DOWNLOAD_COMPLETED : WM_DOWNLOAD_FAILED, url);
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
        if (it->second.awaitingDigest) {
            return;  // its request is over; the checksum decides soon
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
                           .arg(it->second.url)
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
        if (it != m_files.end() && r && !DrainToFile(*r, it->second)) {
            failedUrl = FailOnWriteError(id, it->second);
        }
    }
    if (!failedUrl.isEmpty()) {
        SendToMarket(WM_DOWNLOAD_FAILED, failedUrl);
    }
}

bool CDownloadThread::DrainToFile(FCHttpRequest& request, Download& download) {
    if (!download.headersChecked) {
        return true;  // whether the bytes are wanted is still open
    }
    request.PopReceived(m_drainBuffer);
    // Only an answer whose headers were accepted is the requested data; an error page or a
    // tail of something else never reaches the file.
    if (m_drainBuffer.isEmpty() || !download.accepted) {
        return true;
    }
    if (!download.file->Write(m_drainBuffer)) {
        return false;
    }
    if (download.digest) {
        download.digest->Add(m_drainBuffer.size());
    }
    return true;
}

QString CDownloadThread::FailOnWriteError(int id, Download& download) {
    const QString url = download.url;
    m_lastStatus[url] = QStringLiteral("Write Error: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(download.file->Error())));
    Trace(QStringLiteral("Download %1: %2").arg(url, m_lastStatus[url]));
    CancelRequest(id);
    CloseDownloadFile(id, true);
    return url;
}

void CDownloadThread::CloseDownloadFile(int id, bool failed) {
    auto it = m_files.find(id);
    if (it == m_files.end()) {
        return;
    }
    if (failed && it->second.file->Length() == 0) {
        it->second.file->Remove();  // failed before its first byte
    }
    m_files.erase(it);
}

void CDownloadThread::SendToMarket(unsigned message, const QString& text) {
    if (QThread::currentThread() == thread()) {
        g_windowRegistry.Send(slotMarket, message, 0, PayloadParam(&text));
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
            SendAppMessage(receiver, message, 0, PayloadParam(&text));
        },
        Qt::QueuedConnection);
    while (!done->tryAcquire(1, 50)) {
        if (!m_bRunning) {
            return;
        }
    }
}

}  // namespace kf

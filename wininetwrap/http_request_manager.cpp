/*
 * Runs each HTTP request on its own worker thread, which drives one libcurl easy handle through a
 * private multi handle and reports back to a manager on the manager's thread. The worker's header
 * and body callbacks fill a CTransfer and a CReceiveBuffer, then post a headers stage and a
 * finished stage through a shared CStageSink. When each stage event arrives, the manager copies
 * the transfer's fields into the request's response. The owner drains body bytes with PopReceived,
 * and a full buffer pauses the transfer until it does. Requests that finish, time out or are
 * cancelled are retired, and a housekeeping timer deletes them once their worker has ended.
 */
#include "wininetwrap/http_request_manager.h"

#include "wininetwrap/contentrange.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>

namespace {

// libcurl's global set-up is not thread-safe; do it once before the first handle.
void EnsureCurlGlobal() {
    // A function-local static is initialised once even when several threads arrive together, so
    // concurrent first requests do not race into curl_global_init.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// Carries a request id and a stage from a worker thread into the manager's event loop, where
// event() recognises it by its type.
class StageEvent : public QEvent {
public:
    StageEvent(int id, int stage) : QEvent(Type()), id(id), stage(stage) {}
    static QEvent::Type Type() {
        // Registered only once, so every StageEvent shares the single type that event() compares
        // against.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const int id;
    const int stage;
};

// Each request posts stageHeaders at most once and always before stageFinished, and a cancelled
// request posts neither.
enum Stage { stageHeaders = 1, stageFinished = 2 };

// A final status among these that also carries a Location header is skipped by OnHeaderLine, since
// libcurl follows it and another answer comes after it.
bool IsFollowedRedirect(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// For example " 42 " gives 42, while "-5" and "abc" both give 0, so a bad field never yields a
// negative length.
qint64 NumberOrZero(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : 0;
}

// The request's header lines, with a Range from rangeStart when it is not 0. Lines are split at
// line ends so that no value can smuggle in a line of its own.
curl_slist* HeaderList(const FCRequestHeader& header, qint64 rangeStart) {
    curl_slist* list = nullptr;
    bool hasCacheControl = false;
    const QStringList lines = header.m_strHeader.split(
        QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Each line is passed on as written, so the caller supplies the whole "Name: value" text.
        list = curl_slist_append(list, line.toUtf8().constData());
        // A Cache-Control line from the caller suppresses the no-cache pair added below for the
        // reload flag.
        hasCacheControl |= line.startsWith(QLatin1String("Cache-Control:"), Qt::CaseInsensitive);
    }
    // An open-ended range, for example 1000 gives "Range: bytes=1000-", so the server decides how
    // much it sends; 0 means the whole resource.
    if (rangeStart > 0) {
        list = curl_slist_append(
            list, QByteArray("Range: bytes=" + QByteArray::number(rangeStart) + '-').constData());
    }
    if ((header.m_dwFlags & INTERNET_FLAG_RELOAD) && !hasCacheControl) {
        list = curl_slist_append(list, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
    }
    return list;
}

}  // namespace

namespace inner {

// The workers' only way back to the manager. Closed before the manager goes, so a worker that
// outlives it (or is still finishing) reaches nothing.
struct CStageSink {
    // Every request holds a copy of the shared pointer, so the sink outlives the manager and Close
    // is what cuts the link.
    explicit CStageSink(FCHttpRequestManager* manager) : m_manager(manager) {}

    void Post(int id, int stage) {
        // The lock spans both the check and the post, so Close cannot null the pointer between
        // them.
        std::lock_guard guard(m_lock);
        if (m_manager) {
            QCoreApplication::postEvent(m_manager, new StageEvent(id, stage));
        }
    }
    void BodyPending() {
        std::lock_guard guard(m_lock);
        if (m_manager) {
            // Runs on the worker's thread, not the manager's, because OnBody calls it from inside
            // curl_multi_perform.
            m_manager->OnBodyPending();
        }
    }
    void Close() {
        std::lock_guard guard(m_lock);
        m_manager = nullptr;
    }

private:
    std::mutex m_lock;
    FCHttpRequestManager* m_manager;
};

// The header fields of one answer that the owner is told about.
struct ResponseHead {
    int status = 0;
    qint64 contentLength = 0;
    bool contentLengthKnown = false;
    bool sawLocation = false;
    QByteArray lastModified, server, etag, contentRange, contentEncoding;

    // The caller lower-cases the name. A repeated field overwrites the earlier value, and Location
    // is only noted, never stored.
    void Field(const QByteArray& name, const QByteArray& value) {
        if (name == "content-length") {
            contentLength = NumberOrZero(value);
            // Counts as known even when the number fails to parse; the length is then 0.
            contentLengthKnown = true;
        } else if (name == "etag") {
            etag = value;
        } else if (name == "content-range") {
            contentRange = value;
        } else if (name == "content-encoding") {
            contentEncoding = value;
        } else if (name == "last-modified") {
            lastModified = value;
        } else if (name == "server") {
            server = value;
        } else if (name == "location") {
            sawLocation = true;
        }
    }
};

// The libcurl side of one request; touched only by its worker once the worker runs.
struct CTransfer {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    bool usable = false;  // false: the URL could not be used; the request fails at once

    // Filled by the worker before it posts the stage that publishes them.
    bool finalHeadersPosted = false;
    // Tells OnStage to copy errorText with the headers, because the failure reason is already
    // final.
    bool headersPostedAtEnd = false;  // no response: posted only once the transfer ended
    ResponseHead head;
    // True only when libcurl reported success for the whole transfer and the request was not
    // cancelled.
    bool readResult = false;
    // A range answered in capped parts: each next part is asked on this handle (so on the same
    // connection when the server keeps it open) until the range is whole. The owner sees one
    // answer for the whole range; the later parts' heads are the worker's alone.
    qint64 nextStart = 0;  // 0: no part follows
    // Set, together with the part fields below, only by PlanParts and AcceptLaterPart.
    qint64 rangeTotal = -1;
    qint64 partLength = 0;     // bytes the current part announced
    qint64 partBodyStart = 0;  // bytes received before the current part's body
    // inLaterPart is true from the first follow-on request onward; partAccepted is true once that
    // part's head has passed AcceptLaterPart.
    bool inLaterPart = false;
    bool partAccepted = false;
    ResponseHead part;
    QString errorText;
    bool paused = false;
    // Updated by both callbacks and read by WorkerMain for the idle limit.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();

    // Back-pointer set by the FCHttpRequest constructor, which owns this transfer.
    FCHttpRequest* request = nullptr;

    // The easy handle leaves the multi before either is cleaned up, and the header list is freed
    // last, once no handle can still use it.
    ~CTransfer() {
        if (multi && easy) {
            curl_multi_remove_handle(multi, easy);
        }
        if (easy) {
            curl_easy_cleanup(easy);
        }
        if (multi) {
            curl_multi_cleanup(multi);
        }
        curl_slist_free_all(headers);
    }

    // libcurl calls this once per header line, including each status line and the blank line that
    // ends a head. Returning anything but length aborts the transfer.
    static size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<CTransfer*>(user);
        const size_t length = size * count;
        t->lastActivity = std::chrono::steady_clock::now();
        // True while a follow-on part's head is being read and has not yet been accepted; its
        // fields go to part, not to the head the owner sees.
        const bool laterPart = t->inLaterPart && !t->partAccepted;
        // Once the final head has been posted, any further line that is not a later part's head is
        // a trailer and is ignored.
        if (t->finalHeadersPosted && !laterPart) {
            return length;  // trailers
        }
        ResponseHead& head = laterPart ? t->part : t->head;
        const QByteArray line(data, qsizetype(length));
        // libcurl takes a status line in any letter case; so do we.
        if (line.size() >= 5 && qstrnicmp(line.constData(), "HTTP/", 5) == 0) {
            // A new response (after an interim answer or a redirect) starts afresh.
            const QList<QByteArray> parts = line.simplified().split(' ');
            // The reset keeps fields of an interim or redirect answer, such as its Content-Length,
            // out of the final head.
            head = ResponseHead();
            head.status = parts.size() > 1 ? int(NumberOrZero(parts[1])) : 0;
            return length;
        }
        if (line.trimmed().isEmpty()) {
            // Our own reading of the status line counts: libcurl reads a lower-case one as an
            // old-style answer with code 200, whatever its code says.
            long code = 0;
            // libcurl's code is taken only when our own parse gave nothing.
            if (head.status == 0 &&
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
                head.status = int(code);
            }
            const bool interim = head.status >= 100 && head.status < 200;
            const bool redirected = IsFollowedRedirect(head.status) && head.sawLocation;
            if (interim || redirected) {
                // The blank line of a skipped answer does not end the headers; the next answer's
                // status line starts a fresh head.
                return length;
            }
            if (laterPart) {
                // A part that is not the asked one would put wrong bytes after the right ones.
                t->errorText = t->AcceptLaterPart();
                // Returning 0 makes libcurl stop with a write error, and errorText is already set,
                // so WorkerMain keeps this text rather than libcurl's message.
                return t->errorText.isEmpty() ? length : 0;
            }
            // Runs before the post, so the owner receives the rewritten whole-range head, not the
            // first part's own.
            t->PlanParts();
            // Set before the post, so every body byte after this is stored and the manager reads a
            // head that no longer changes.
            t->finalHeadersPosted = true;
            t->request->m_sink->Post(t->request->m_nId, stageHeaders);
            return length;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            head.Field(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        return length;
    }

    // The first answer to a range request is a part that ends before the resource does: the
    // owner is shown the whole range it asked for, and the worker asks for the rest.
    void PlanParts() {
        const qint64 asked = request->m_header.m_nRangeStart;
        // Applies only when a range start was asked for and the answer is 206.
        if (asked <= 0 || head.status != 206) {
            return;
        }
        const FCContentRange range = ParseContentRange(QString::fromLatin1(head.contentRange));
        // For example, asked 1000 and answered "bytes 1000-1999/5000" with Content-Length 1000:
        // nextStart becomes 2000, partLength 1000, and the owner sees length 4000 and "bytes
        // 1000-4999/5000".
        if (!range.EndsBeforeTotal() || range.first != asked ||
            (head.contentLengthKnown && head.contentLength != range.Length())) {
            return;  // not a part (or not the asked one): the owner judges it as it is
        }
        nextStart = range.last + 1;
        rangeTotal = range.total;
        partLength = range.Length();
        // Total counts every byte ever stored, even bytes already popped, so this marks where the
        // part's body begins in that count.
        partBodyStart = request->m_buffer.Total();
        head.contentLength = range.total - range.first;
        head.contentLengthKnown = true;
        head.contentRange = "bytes " + QByteArray::number(range.first) + '-' +
                            QByteArray::number(range.total - 1) + '/' +
                            QByteArray::number(range.total);
    }

    // The head of a later part; an empty result accepts it.
    QString AcceptLaterPart() {
        // The checks run in order: status, a usable Content-Range, the start byte, then total,
        // length and ETag. The first failure's text is returned.
        const QString asked = QStringLiteral("the part from byte %1").arg(nextStart);
        if (part.status != 206) {
            return QStringLiteral("Bad partial answer: status %1 to %2")
                .arg(part.status)
                .arg(asked);
        }
        const FCContentRange range = ParseContentRange(QString::fromLatin1(part.contentRange));
        if (!range.valid || range.unsatisfied) {
            return QStringLiteral("Bad partial answer: Content-Range \"%1\" to %2")
                .arg(QString::fromLatin1(part.contentRange), asked);
        }
        if (range.first != nextStart) {
            return QStringLiteral(
                       "Bad partial answer: it starts at byte %1, not at the asked byte %2")
                .arg(range.first)
                .arg(nextStart);
        }
        // An ETag mismatch counts only when both answers carry one.
        if (range.total != rangeTotal ||
            (part.contentLengthKnown && part.contentLength != range.Length()) ||
            (!head.etag.isEmpty() && !part.etag.isEmpty() && part.etag != head.etag)) {
            return QStringLiteral(
                       "Bad partial answer: Content-Range \"%1\" (Content-Length %2) to %3 of "
                       "%4 bytes")
                .arg(QString::fromLatin1(part.contentRange))
                .arg(part.contentLengthKnown ? QString::number(part.contentLength)
                                             : QStringLiteral("none"))
                .arg(asked)
                .arg(rangeTotal);
        }
        partAccepted = true;
        partLength = range.Length();
        partBodyStart = request->m_buffer.Total();
        // For example, an accepted "bytes 2000-2999/5000" moves nextStart to 3000.
        nextStart = range.last + 1;
        return {};
    }

    // libcurl hands over body bytes here. Returning length takes them, 0 aborts the transfer, and
    // CURL_WRITEFUNC_PAUSE pauses the transfer, with libcurl delivering the same bytes again after
    // it resumes.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<CTransfer*>(user);
        FCHttpRequest* r = t->request;
        const size_t length = size * count;
        t->lastActivity = std::chrono::steady_clock::now();
        // The check only needs to see the cancel eventually; Unblock also wakes the worker's poll.
        if (r->m_bCancelled.load(std::memory_order_relaxed)) {
            return 0;  // aborts the transfer
        }
        // This also swallows the body of a later part whose head has not been accepted.
        if (!t->finalHeadersPosted || (t->inLaterPart && !t->partAccepted)) {
            return length;  // body of a redirect we follow
        }
        bool crossed = false;
        if (r->m_buffer.Add(data, length, r->m_header.m_nMaxBuffered, &crossed) ==
            CReceiveBuffer::Append::full) {
            // Marked paused before the owner is told, so WorkerMain resumes the transfer only
            // after the owner has cleared the stall.
            t->paused = true;
            r->m_sink->BodyPending();
            return CURL_WRITEFUNC_PAUSE;
        }
        if (crossed) {
            // Passing the flush mark asks the owner to drain early, before the buffer fills and
            // the transfer has to pause.
            r->m_sink->BodyPending();
        }
        return length;
    }
};

CReceiveBuffer::Append CReceiveBuffer::Add(const char* data, size_t size, qint64 limit,
                                           bool* crossedFlushMark) {
    // Add runs on the worker while Pop, Stalled and Pending run on other threads; m_cs guards the
    // data and the stall flag for all of them.
    std::lock_guard guard(m_cs);
    const qint64 before = m_data.size();
    // One piece larger than the limit is still taken into an empty buffer, or it would never
    // get through.
    if (before > 0 && before + qint64(size) > limit) {
        m_bStalled = true;
        return Append::full;
    }
    if (before == 0 && m_data.capacity() < qsizetype(size)) {
        // Room for a few pieces at once, so the buffer does not grow by copying itself.
        m_data.reserve(qsizetype(std::min<qint64>(limit, 4 * kFlushMark)));
    }
    m_data.append(data, qsizetype(size));
    // Never reduced by Pop, so it is the running byte count used for the part checks and the speed
    // windows.
    m_nTotal.fetch_add(qint64(size), std::memory_order_relaxed);
    // For example, limit 100 gives a mark of 50 when kFlushMark is larger, and limit 0 or 1 gives
    // 1.
    const qint64 mark = std::min(kFlushMark, std::max<qint64>(limit / 2, 1));
    *crossedFlushMark = before < mark && m_data.size() >= mark;
    return Append::stored;
}

bool CReceiveBuffer::Pop(QByteArray& out) {
    // The caller's buffer comes back as the next one to fill: its memory is reused, not freed.
    out.resize(0);
    std::lock_guard guard(m_cs);
    // The swap gives the owner all pending bytes in one move and leaves the emptied array to be
    // filled next.
    out.swap(m_data);
    const bool wasStalled = m_bStalled;
    m_bStalled = false;
    // Returning the old stall tells the caller that the worker is paused and needs waking.
    return wasStalled;
}

bool CReceiveBuffer::Stalled() {
    std::lock_guard guard(m_cs);
    return m_bStalled;
}

qint64 CReceiveBuffer::Pending() {
    std::lock_guard guard(m_cs);
    return m_data.size();
}

}  // namespace inner

// ---------------------------------------------------------------------------------------------

QByteArray FCRequestHeader::VerbText() const {
    // verbPostForm also sends POST, and any verb not listed falls back to GET.
    switch (m_nVerb) {
        case verbPost:
        case verbPostForm:
            return "POST";
        case verbDelete:
            return "DELETE";
        default:
            return "GET";
    }
}

QString FCRequestHeader::DefaultUserAgent() {
    // Built once, with the version string of the libcurl in use at run time.
    static const QString agent =
        QStringLiteral("KestrelFlasher/%1 (X11; Linux) libcurl/%2")
            .arg(QStringLiteral("1.0"),
                 QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version));
    return agent;
}

FCHttpRequest::FCHttpRequest(int id, const FCRequestHeader& header,
                             std::shared_ptr<inner::CStageSink> sink)
    : m_nId(id),
      m_header(header),
      m_start(std::chrono::steady_clock::now()),
      m_sink(std::move(sink)),
      m_transfer(std::make_unique<inner::CTransfer>()) {
    // Global set-up must come before curl_url and curl_easy_init below.
    EnsureCurlGlobal();
    inner::CTransfer& t = *m_transfer;
    t.request = this;
    // The secure flag follows the URL's scheme, whatever flags the caller passed.
    if (m_header.m_strUrl.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        m_header.m_dwFlags |= INTERNET_FLAG_SECURE;
    }

    const QByteArray url = m_header.m_strUrl.trimmed().toUtf8();
    CURLU* parsed = curl_url();
    // A null parser or a rejected URL leaves m_strScheme empty, which the scheme check below turns
    // into a failure.
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        auto part = [parsed](CURLUPart which, unsigned flags = 0) {
            char* text = nullptr;
            QString value;
            if (curl_url_get(parsed, which, &text, flags) == CURLUE_OK && text) {
                value = QString::fromUtf8(text);
            }
            curl_free(text);
            return value;
        };
        m_strScheme = part(CURLUPART_SCHEME).toLower();
        m_strHost = part(CURLUPART_HOST);
        // The URL's own port is used when it names one.
        m_nPort = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt();
        m_strPath = part(CURLUPART_PATH);
        const QString query = part(CURLUPART_QUERY);
        if (!query.isEmpty()) {
            // For example the path "/a" and the query "b=1" give "/a?b=1".
            m_strPath += QLatin1Char('?') + query;
        }
    }
    curl_url_cleanup(parsed);
    if (m_strScheme != QLatin1String("http") && m_strScheme != QLatin1String("https")) {
        // Returning here leaves usable false, so WorkerMain skips its loop and reports this text
        // as the failure.
        t.errorText = QStringLiteral("unsupported or malformed URL");
        return;
    }

    t.easy = curl_easy_init();
    t.multi = curl_multi_init();
    if (!t.easy || !t.multi) {
        t.errorText = QStringLiteral("out of memory");
        return;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    // Redirects are limited to the same two schemes as the first request.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Without this, libcurl could use signals for its timeouts, which does not suit a process
    // running transfers on several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // libcurl writes its detailed message here on failure; WorkerMain prefers it to the generic
    // text for the error code.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_header.m_strCaFile.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, m_header.m_strCaFile.toUtf8().constData());
    }
    if (m_header.m_nConnectTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_header.m_nConnectTimeoutMs));
    }
    const QByteArray agent = m_header.m_strUserAgent.toUtf8();
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.constData());  // libcurl copies strings

    const QByteArray verb = m_header.VerbText();
    if (!m_header.m_strPostData.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_header.m_strPostData.size()));
        // libcurl uses this pointer without copying the data, so it points into this request's own
        // m_header, which lives as long as the transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_header.m_strPostData.constData());
        if (verb != "POST") {
            // A body with a verb other than POST, such as DELETE, is sent under that verb.
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.constData());
        }
    } else if (verb == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // A POST without data sends an empty body with Content-Length 0.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (verb != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    // The list stays in t.headers while libcurl uses it; AskNextPart replaces it and the
    // destructor frees it.
    t.headers = HeaderList(m_header, m_header.m_nRangeStart);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (!m_header.m_strProxyHost.isEmpty()) {
        const QByteArray host = m_header.m_strProxyHost.toUtf8();
        curl_easy_setopt(e, CURLOPT_PROXY, host.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, long(m_header.m_nProxyPort));
        // The proxy's answer to CONNECT is not the server's answer: keep it out of the headers.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!m_header.m_strProxyUser.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME,
                             m_header.m_strProxyUser.toUtf8().constData());
        }
        if (!m_header.m_strProxyPassword.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD,
                             m_header.m_strProxyPassword.toUtf8().constData());
        }
    }

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &inner::CTransfer::OnHeaderLine);
    // Both callbacks get &t, which lives in m_transfer's heap object, so its address stays fixed
    // for the request's whole life.
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &inner::CTransfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // usable becomes true only here, once every step before has succeeded.
    t.usable = curl_multi_add_handle(t.multi, e) == CURLM_OK;
}

FCHttpRequest::~FCHttpRequest() {
    // Joining first keeps the worker from running into members that are destroyed after this body.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void FCHttpRequest::Start() {
    // The worker uses this object until it ends, so the manager frees a request only after
    // WorkerEnded or a join.
    m_worker = std::thread([this] { WorkerMain(); });
}

void FCHttpRequest::WorkerMain() {
    inner::CTransfer& t = *m_transfer;
    bool finished = false;
    CURLcode result = CURLE_FAILED_INIT;
    // A limit of 0 turns that check off.
    const auto idleLimit = std::chrono::milliseconds(m_header.m_nIdleTimeoutMs);
    const auto slowLimit = std::chrono::milliseconds(m_header.m_nLowSpeedTimeMs);
    const bool checkSpeed = slowLimit.count() > 0 && m_header.m_nLowSpeedBytesPerSec > 0;
    // For example, an idle limit of 2000 ms gives 501 and a low-speed time of 10000 ms gives 2501,
    // so the poll waits 501 ms and each limit is checked several times within its span.
    qint64 shortest = 1000;
    if (idleLimit.count() > 0) {
        shortest = std::min<qint64>(shortest, idleLimit.count() / 4 + 1);
    }
    if (checkSpeed) {
        shortest = std::min<qint64>(shortest, slowLimit.count() / 4 + 1);
    }
    const int pollMs = int(shortest);
    // The speed is judged over windows of slowLimit; a window starts again after a pause.
    auto windowStart = std::chrono::steady_clock::now();
    qint64 windowBytes = m_buffer.Total();
    while (t.usable && !m_bCancelled.load()) {
        const auto now = std::chrono::steady_clock::now();
        // The owner's Pop cleared the stall, so the transfer can continue.
        if (t.paused && !m_buffer.Stalled()) {
            t.paused = false;
            t.lastActivity = now;  // waiting for the owner is not idling
            windowStart = now;
            windowBytes = m_buffer.Total();
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
        }
        // Waiting while paused does not count as idle.
        if (idleLimit.count() > 0 && !t.paused && now - t.lastActivity > idleLimit) {
            t.errorText =
                QStringLiteral("nothing received for %1 s").arg(double(idleLimit.count()) / 1000.0);
            break;
        }
        if (checkSpeed && t.paused) {
            windowStart = now;
            windowBytes = m_buffer.Total();
        } else if (checkSpeed && now - windowStart >= slowLimit) {
            const qint64 arrived = m_buffer.Total() - windowBytes;
            // Compares without dividing: at 100 bytes/s over 5000 ms at least 500 bytes are
            // needed, so 499 arrived gives 499000 < 500000 and the request fails.
            if (arrived * 1000 < m_header.m_nLowSpeedBytesPerSec * slowLimit.count()) {
                t.errorText = QStringLiteral(
                                  "the server sends almost nothing (less than %1 bytes/s "
                                  "for %2 s)")
                                  .arg(m_header.m_nLowSpeedBytesPerSec)
                                  .arg(double(slowLimit.count()) / 1000.0);
                break;
            }
            windowStart = now;
            windowBytes = m_buffer.Total();
        }
        int running = 0;
        // The easy callbacks run inside this call, on this thread.
        if (curl_multi_perform(t.multi, &running) != CURLM_OK) {
            break;
        }
        int left = 0;
        // Reads every queued message; a DONE message carries the transfer's final result.
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished && result == CURLE_OK && t.nextStart > 0) {
            // For example, partBodyStart 1000, partLength 1000 and Total 1900 give got 900, so the
            // part fails as short.
            const qint64 got = m_buffer.Total() - t.partBodyStart;
            if (got != t.partLength) {
                t.errorText = QStringLiteral("a part ended after %1 of its %2 bytes")
                                  .arg(got)
                                  .arg(t.partLength);
                result = CURLE_PARTIAL_FILE;
                break;
            }
            // When nextStart reaches rangeTotal the range is whole, and the loop ends through the
            // normal finish below.
            if (t.nextStart < t.rangeTotal && AskNextPart()) {
                finished = false;
                continue;
            }
        }
        if (finished || running == 0) {
            break;
        }
        // A paused transfer wakes when the owner drains the buffer; a cancel wakes it too.
        curl_multi_poll(t.multi, nullptr, 0, pollMs, nullptr);
    }
    // A cancelled request posts nothing, since the manager has already dropped it from the live
    // list.
    if (!m_bCancelled.load()) {
        t.readResult = finished && result == CURLE_OK;
        if (!t.readResult && t.errorText.isEmpty()) {
            t.errorText = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(result));
        }
        // A failure before any final head still gets a headers stage, so the owner always sees
        // both stages in order.
        if (!t.finalHeadersPosted) {
            long connectCode = 0;
            if (t.easy) {
                curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
            }
            // A proxy that wants credentials reads as the table's 407; any other failure is no
            // response, with libcurl's reason.
            t.head = inner::ResponseHead();
            t.head.status = connectCode == 407 ? 407 : 0;
            t.finalHeadersPosted = true;
            t.headersPostedAtEnd = true;
            m_sink->Post(m_nId, stageHeaders);
        }
        m_sink->Post(m_nId, stageFinished);
    }
    // Stored last, with release order, after the worker's final use of the request; JoinFor and
    // Housekeeping act only once they see it.
    m_bWorkerDone.store(true, std::memory_order_release);
}

bool FCHttpRequest::AskNextPart() {
    inner::CTransfer& t = *m_transfer;
    // An easy handle has to leave the multi and rejoin it before it starts a new request with the
    // changed options.
    curl_multi_remove_handle(t.multi, t.easy);
    curl_slist* next = HeaderList(m_header, t.nextStart);
    // The new list is installed before the old one is freed, so the handle never points at freed
    // memory.
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, next);
    curl_slist_free_all(t.headers);
    t.headers = next;
    t.inLaterPart = true;
    t.partAccepted = false;
    // The next part's head starts empty, and the body is swallowed until that head is accepted.
    t.part = inner::ResponseHead();
    if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK) {
        t.errorText =
            QStringLiteral("the part from byte %1 could not be asked for").arg(t.nextStart);
        return false;
    }
    return true;
}

void FCHttpRequest::Unblock() {
    // The flag stops the worker loop and makes OnBody abort on its next chunk; the wakeup cuts
    // short a poll that is waiting.
    m_bCancelled.store(true);
    if (m_transfer->multi) {
        curl_multi_wakeup(m_transfer->multi);
    }
}

bool FCHttpRequest::JoinFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Checks every 2 ms until the worker ends or the limit passes; a limit of 0 checks once.
    while (!WorkerEnded() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WorkerEnded()) {
        return false;
    }
    // Joins only a worker that has ended, so the call never blocks past the limit.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    return true;
}

void FCHttpRequest::PopReceived(QByteArray& out) {
    // Wakes the worker only when the buffer had stalled, so a paused transfer resumes without
    // waiting out pollMs.
    if (m_buffer.Pop(out) && m_transfer->multi) {
        curl_multi_wakeup(m_transfer->multi);
    }
}

qint64 FCHttpRequest::GetElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_start)
        .count();
}

// ---------------------------------------------------------------------------------------------

FCHttpRequestManager::FCHttpRequestManager() : m_sink(std::make_shared<inner::CStageSink>(this)) {}

FCHttpRequestManager::~FCHttpRequestManager() {
    // Stops and frees the requests before the manager's members go away.
    ShutdownRequests();
}

void FCHttpRequestManager::RunOnOwner(std::function<void()> f) {
    // Timers must be started and killed on the object's own thread, so calls from elsewhere are
    // queued to its event loop.
    if (QThread::currentThread() == thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }
}

int FCHttpRequestManager::StartRequest(const FCRequestHeader& header) {
    std::lock_guard guard(m_lock);
    const int id = m_nNextId++;
    auto* request = new FCHttpRequest(id, header, m_sink);
    // Added to the live list before its worker starts, so any stage event it posts finds it.
    m_live.push_back(request);
    const int timeLimit = header.m_nTimeoutMs;
    // The timers may start after the worker has begun, so the request is looked up by id in case
    // it has already gone.
    RunOnOwner([this, id, timeLimit] {
        std::lock_guard inner(m_lock);
        if (m_nHousekeepingTimer == 0) {
            // A 100 ms housekeeping timer starts with the first request, and Housekeeping stops it
            // once both lists are empty.
            m_nHousekeepingTimer = startTimer(100);
        }
        FCHttpRequest* r = LookupRequest(id);
        if (r && timeLimit > 0) {
            // Acts as a one-shot timer: timerEvent kills it the first time it fires.
            r->m_nTimerId = startTimer(timeLimit);
            m_timeLimitTimers[r->m_nTimerId] = id;
        }
    });
    request->Start();
    return id;
}

void FCHttpRequestManager::CancelRequest(int id) {
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_live.begin(), m_live.end(),
                           [id](FCHttpRequest* r) { return r->GetId() == id; });
    // An unknown or already retired id does nothing, so finishing, timing out and cancelling can
    // all reach here without harm.
    if (it == m_live.end()) {
        return;
    }
    FCHttpRequest* request = *it;
    request->Unblock();
    m_live.erase(it);
    // Retired rather than deleted, because the worker may still be running; Housekeeping frees it
    // once the worker has ended.
    m_retired.push_back(request);
    if (request->m_nTimerId != 0) {
        const int timerId = request->m_nTimerId;
        request->m_nTimerId = 0;
        RunOnOwner([this, timerId] {
            std::lock_guard inner(m_lock);
            killTimer(timerId);
            m_timeLimitTimers.erase(timerId);
        });
    }
}

FCHttpRequest* FCHttpRequestManager::LookupRequest(int id) const {
    std::lock_guard guard(m_lock);
    // Only live requests are found, which is how events from a retired request get dropped.
    for (FCHttpRequest* r : m_live) {
        if (r->GetId() == id) {
            return r;
        }
    }
    return nullptr;
}

size_t FCHttpRequestManager::LiveCount() const {
    std::lock_guard guard(m_lock);
    return m_live.size();
}

size_t FCHttpRequestManager::RetiredCount() const {
    std::lock_guard guard(m_lock);
    return m_retired.size();
}

bool FCHttpRequestManager::event(QEvent* e) {
    // Every stage event is consumed here; any other event goes to QObject.
    if (e->type() == StageEvent::Type()) {
        auto* stage = static_cast<StageEvent*>(e);
        OnStage(stage->id, stage->stage);
        return true;
    }
    return QObject::event(e);
}

void FCHttpRequestManager::OnStage(int id, int stage) {
    std::lock_guard guard(m_lock);
    FCHttpRequest* r = LookupRequest(id);
    if (!r) {
        return;  // cancelled meanwhile
    }
    // The worker filled t.head before it posted, and it does not change that head afterwards, so
    // the copy below is complete.
    const inner::CTransfer& t = *r->m_transfer;
    if (stage == stageHeaders) {
        r->m_response.m_nStatusCode = t.head.status;
        r->m_response.m_nContentLength = t.head.contentLength;
        r->m_response.m_strLastModified = QString::fromLatin1(t.head.lastModified);
        r->m_response.m_strServer = QString::fromLatin1(t.head.server);
        r->m_response.m_bContentLengthKnown = t.head.contentLengthKnown;
        r->m_response.m_strETag = QString::fromLatin1(t.head.etag);
        r->m_response.m_strContentRange = QString::fromLatin1(t.head.contentRange);
        r->m_response.m_strContentEncoding = QString::fromLatin1(t.head.contentEncoding);
        if (t.headersPostedAtEnd) {
            // Posted by the worker after the transfer ended: its reason is known already.
            r->m_response.m_strError = t.errorText;
        }
        OnHeadersReceived(*r);
    } else if (stage == stageFinished) {
        r->m_response.m_bReadResult = t.readResult;
        r->m_response.m_strError = t.errorText;
        OnRequestFinished(*r);
        // The owner's callback runs first; the request is then retired.
        CancelRequest(id);
    }
}

void FCHttpRequestManager::timerEvent(QTimerEvent* e) {
    std::lock_guard guard(m_lock);
    if (e->timerId() == m_nHousekeepingTimer) {
        Housekeeping();
        return;
    }
    auto it = m_timeLimitTimers.find(e->timerId());
    if (it == m_timeLimitTimers.end()) {
        return;
    }
    const int id = it->second;
    killTimer(e->timerId());
    m_timeLimitTimers.erase(it);
    // A request that ended before its time limit is no longer live, so nothing happens.
    if (FCHttpRequest* r = LookupRequest(id)) {
        r->m_nTimerId = 0;
        OnRequestTimeout(*r);
        CancelRequest(id);
    }
}

void FCHttpRequestManager::Housekeeping() {
    if (m_live.empty() && m_retired.empty()) {
        // Stops itself when nothing is left; StartRequest starts it again.
        killTimer(m_nHousekeepingTimer);
        m_nHousekeepingTimer = 0;
        return;
    }
    // Memory of a request is freed only once its worker has ended.
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->WorkerEnded()) {
            delete *it;
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void FCHttpRequestManager::ShutdownRequests() {
    // Closed first, so no worker can post an event or call OnBodyPending into a manager that is
    // going away.
    m_sink->Close();
    std::lock_guard guard(m_lock);
    std::deque<FCHttpRequest*> all;
    all.insert(all.end(), m_live.begin(), m_live.end());
    all.insert(all.end(), m_retired.begin(), m_retired.end());
    m_live.clear();
    m_retired.clear();
    for (FCHttpRequest* r : all) {
        // Every request is unblocked before any wait, so all of them wind down together.
        r->Unblock();
    }
    // One deadline is shared by all requests: with m_waitLimit at 500 ms and the first taking 300
    // ms, the rest share the remaining 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
    for (FCHttpRequest* r : all) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, left is clamped to 0, so each remaining worker gets a
        // single check.
        if (r->JoinFor(std::max(left, std::chrono::milliseconds(0)))) {
            delete r;
        } else {
            // Still inside libcurl: its memory must outlive it, so it is left behind.
            r->m_worker.detach();
        }
    }
    // killTimer is called only on the owner's thread; elsewhere the timer records are just
    // cleared.
    if (QThread::currentThread() == thread()) {
        for (const auto& [timerId, id] : m_timeLimitTimers) {
            killTimer(timerId);
        }
        if (m_nHousekeepingTimer != 0) {
            killTimer(m_nHousekeepingTimer);
        }
    }
    m_timeLimitTimers.clear();
    m_nHousekeepingTimer = 0;
}

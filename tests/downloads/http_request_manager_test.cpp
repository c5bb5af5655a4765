/*
 * Tests FCHttpRequestManager against a local nginx and a FaultServer that echoes, stalls or
 * answers oddly on certain paths. Recorder subclasses the manager and logs each callback (headers,
 * finished, timeout) with a copy of the response and the calling thread. It also drains received
 * body bytes into bodies for each request id. StartRequest returns an id, and LookupRequest finds
 * the request while it is live. After it finishes, is cancelled or times out, the request is
 * retired and later freed, which LiveCount and RetiredCount show. The tests wait for these states
 * with WaitFor.
 */
#include "wininetwrap/http_request_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "support/testservers.h"

namespace {

using namespace kftest;

struct Seen {
    // 'H' for headers, 'F' for finished, 'T' for timeout.
    char kind;  // H headers, F finished, T timeout
    int id;
    // A copy of the response as it stood when the callback ran; later changes to the request do
    // not alter it.
    FCResponseInfo response;
    // Lets a test check which thread delivered the callback.
    Qt::HANDLE thread;
};

class Recorder : public FCHttpRequestManager {
public:
    std::vector<Seen> seen;
    bool cancelInHeaders = false;
    std::map<int, QByteArray> bodies;

    // A request has ended once a finish or a timeout has been seen; headers alone do not end it.
    bool Ended(int id) const {
        return std::any_of(seen.begin(), seen.end(),
                           [id](const Seen& s) { return s.id == id && s.kind != 'H'; });
    }
    // For example "HF" for a normal request, "T" for a timeout and "H" for one cancelled in its
    // headers callback.
    std::string Kinds(int id) const {
        std::string kinds;
        for (const Seen& s : seen) {
            if (s.id == id) {
                kinds += s.kind;
            }
        }
        return kinds;
    }
    // The pointer points into seen and becomes invalid if seen grows and reallocates.
    const Seen* Find(int id, char kind) const {
        for (const Seen& s : seen) {
            if (s.id == id && s.kind == kind) {
                return &s;
            }
        }
        return nullptr;
    }
    // Works only while the request is live. Each call appends whatever has arrived since the last
    // call, so repeated calls build up the whole body in order.
    void Take(int id) {
        if (FCHttpRequest* r = LookupRequest(id)) {
            QByteArray bytes;
            r->PopReceived(bytes);
            bodies[id] += bytes;
        }
    }

protected:
    void OnHeadersReceived(FCHttpRequest& r) override {
        seen.push_back({'H', r.GetId(), r.GetResponse(), QThread::currentThreadId()});
        // Cancelling from inside the first callback tests that nothing more is delivered for that
        // id.
        if (cancelInHeaders) {
            CancelRequest(r.GetId());
        }
    }
    void OnRequestFinished(FCHttpRequest& r) override {
        // Taking the bytes before logging the finish collects anything still buffered when the
        // transfer ends.
        Take(r.GetId());
        seen.push_back({'F', r.GetId(), r.GetResponse(), QThread::currentThreadId()});
    }
    void OnRequestTimeout(FCHttpRequest& r) override {
        seen.push_back({'T', r.GetId(), r.GetResponse(), QThread::currentThreadId()});
    }
};

// A header with only the URL set; every other field keeps its default.
FCRequestHeader Get(const QString& url) {
    FCRequestHeader header;
    header.m_strUrl = url;
    return header;
}

class HttpManager : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        // Stops the test with nginx's own error if it failed to start.
        ASSERT_TRUE(nginx.Started()) << nginx.StartError().toStdString();
    }
    NginxServer nginx;
    FaultServer fault;
};

TEST_F(HttpManager, CallbacksRunOnTheOwnersThreadInStageOrderWithNewIds) {
    const QByteArray file = nginx.Put("a.bin", RandomBytes(300000, 1));
    Recorder m;
    const int first = m.StartRequest(Get(nginx.Url("/a.bin")));
    const int second = m.StartRequest(Get(nginx.Url("/a.bin")));
    // Ids are expected to start at 100 and rise by one for each request.
    EXPECT_EQ(first, 100);
    EXPECT_EQ(second, 101);
    ASSERT_TRUE(WaitFor([&] { return m.Ended(first) && m.Ended(second); }));
    // Both earlier requests are done by now, yet the next id is still 102.
    EXPECT_EQ(m.StartRequest(Get(nginx.Url("/a.bin"))), 102) << "ids are never reused";

    for (int id : {first, second}) {
        EXPECT_EQ(m.Kinds(id), "HF");
        const Seen* h = m.Find(id, 'H');
        // Callbacks arrive on the thread that owns the manager, here the test's own thread.
        EXPECT_EQ(h->thread, QThread::currentThreadId());
        EXPECT_EQ(h->response.m_nStatusCode, 200);
        EXPECT_EQ(h->response.m_nContentLength, 300000);
        EXPECT_FALSE(h->response.m_strLastModified.isEmpty());
        EXPECT_TRUE(h->response.m_strServer.startsWith("nginx"));
        // m_bReadResult reports whether the body was read to its end.
        EXPECT_TRUE(m.Find(id, 'F')->response.m_bReadResult);
        EXPECT_EQ(Sha256(m.bodies[id]), Sha256(file));
    }
    // Finished requests are retired and freed by the housekeeping.
    EXPECT_EQ(m.LookupRequest(first), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m.LiveCount() == 0 && m.RetiredCount() == 0; }));
}

TEST_F(HttpManager, SendsWhatTheHeaderAsksFor) {
    struct Case {
        const char* name;
        int verb;
        QByteArray post;
        qint64 range;
        QString extra;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In each case every "present" text must occur in the raw request captured by the FaultServer,
    // and no "absent" text may. A range start of 1048576 is expected as the open-ended
    // "bytes=1048576-", placed after the extra headers. A lone CR or LF in the extra headers is
    // expected to become CRLF, so every header stays on a line of its own.
    const std::vector<Case> cases = {
        {"plain get",
         FCRequestHeader::verbGet,
         {},
         0,
         {},
         {"GET /echo?x=1 HTTP/1.1\r\n", "User-Agent: KestrelFlasher/", "Cache-Control: no-cache"},
         {"Range:"}},
        {"range after extra headers",
         FCRequestHeader::verbGet,
         {},
         1048576,
         "Referer: http://r/\r\nAccept: */*\r\n",
         {"Referer: http://r/\r\nAccept: */*\r\nRange: bytes=1048576-\r\n"},
         {}},
        {"post with data",
         FCRequestHeader::verbPost,
         "a=1&b=2",
         0,
         {},
         {"POST /echo?x=1 ", "\r\n\r\na=1&b=2"},
         {}},
        {"delete", FCRequestHeader::verbDelete, {}, 0, {}, {"DELETE /echo?x=1 "}, {}},
        {"line ends cannot smuggle lines",
         FCRequestHeader::verbGet,
         {},
         0,
         "X-One: 1\rX-Two: 2\n",
         {"X-One: 1\r\nX-Two: 2\r\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder m;
        FCRequestHeader header(c.verb);
        header.m_strUrl = fault.Url("/echo?x=1");
        header.m_strPostData = c.post;
        header.m_nRangeStart = c.range;
        header.m_strHeader = c.extra;
        // Counting first makes the later check prove that exactly one new request reached the
        // server.
        const size_t before = fault.Requests().size();
        const int id = m.StartRequest(header);
        FCHttpRequest* r = m.LookupRequest(id);
        ASSERT_NE(r, nullptr);
        // The URL's own port, not 80.
        EXPECT_EQ(r->GetPort(), fault.Port());
        EXPECT_EQ(r->GetHostName(), "127.0.0.1");
        // The path keeps the query string.
        EXPECT_EQ(r->GetUrlPath(), "/echo?x=1");
        ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
        EXPECT_EQ(m.Find(id, 'F')->response.m_nStatusCode, 200);
        const auto requests = fault.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const std::string& sent = requests.back();
        for (const auto& s : c.present) {
            EXPECT_NE(sent.find(s), std::string::npos) << s << " in\n" << sent;
        }
        for (const auto& s : c.absent) {
            EXPECT_EQ(sent.find(s), std::string::npos) << s << " in\n" << sent;
        }
    }
}

TEST_F(HttpManager, GoesThroughTheProxyWithItsCredentials) {
    Recorder m;
    // The host uses a reserved name that never resolves, so any answer must come through the
    // proxy, which is the FaultServer.
    FCRequestHeader header = Get("http://downloads.example.invalid/rom.zip");
    header.m_strProxyHost = "127.0.0.1";
    header.m_nProxyPort = fault.Port();
    header.m_strProxyUser = "user";
    header.m_strProxyPassword = "secret";
    const int id = m.StartRequest(header);
    ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
    const std::string sent = fault.Requests().back();
    // rfind(text, 0) == 0 tests whether the request starts with the text. Through a proxy the
    // request line carries the absolute URL.
    EXPECT_EQ(sent.rfind("GET http://downloads.example.invalid/rom.zip HTTP/1.1\r\n", 0), 0u)
        << sent;
    // The credentials must arrive as a Basic Proxy-Authorization header with exactly this value.
    EXPECT_NE(sent.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos);
}

TEST_F(HttpManager, UnreachableHostGivesStatusZeroThenAFailedRead) {
    RefusedPort refused;
    const QString url = QStringLiteral("http://127.0.0.1:%1/rom.zip").arg(refused.Port());
    Recorder m;
    // Nothing accepts connections on this port. A failed connection still produces a headers
    // callback, with status 0, followed by a finish whose read failed.
    const int id = m.StartRequest(Get(url));
    ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
    EXPECT_EQ(m.Kinds(id), "HF");
    EXPECT_EQ(m.Find(id, 'H')->response.m_nStatusCode, 0);
    EXPECT_FALSE(m.Find(id, 'F')->response.m_bReadResult);

    // Cancelled in the first callback: nothing more arrives for that id.
    m.cancelInHeaders = true;
    const int cancelled = m.StartRequest(Get(url));
    // Waiting for the headers callback to arrive.
    ASSERT_TRUE(WaitFor([&] { return !m.Kinds(cancelled).empty(); }));
    // Waiting until the cancelled request has been freed.
    ASSERT_TRUE(WaitFor([&] { return m.RetiredCount() == 0; }));
    // Delivers any callbacks still queued before the check that only 'H' arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.Kinds(cancelled), "H");

    // A URL that is not http or https fails the same way, without a connection.
    m.cancelInHeaders = false;
    const int bad = m.StartRequest(Get("file:///etc/passwd"));
    ASSERT_TRUE(WaitFor([&] { return m.Ended(bad); }));
    // The headers callback still arrives, with status 0, and no body is delivered.
    EXPECT_EQ(m.Find(bad, 'H')->response.m_nStatusCode, 0);
    EXPECT_TRUE(m.bodies[bad].isEmpty());
}

TEST_F(HttpManager, BodyWithoutContentLengthIsReadToTheEnd) {
    Recorder m;
    const int id = m.StartRequest(Get(fault.Url("/nolength")));
    ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
    // With no Content-Length header the reported length is 0, yet the body is read until the
    // connection ends, all 5000 bytes of it.
    EXPECT_EQ(m.Find(id, 'H')->response.m_nContentLength, 0);
    EXPECT_TRUE(m.Find(id, 'F')->response.m_bReadResult);
    EXPECT_EQ(m.bodies[id], FaultServer::Body(5000));
}

TEST_F(HttpManager, CancelUnblocksAHungTransferAtOnce) {
    // "/hang" stalls before any headers; "/hang-body" sends its headers and then stalls in the
    // body, which is why the test waits for the headers callback on that path.
    for (const char* path : {"/hang", "/hang-body"}) {
        SCOPED_TRACE(path);
        Recorder m;
        const int id = m.StartRequest(Get(fault.Url(path)));
        if (std::string(path) == "/hang-body") {
            ASSERT_TRUE(WaitFor([&] { return !m.Kinds(id).empty(); }));
        }
        m.CancelRequest(id);
        // Cancelling removes the request from the live set at once.
        EXPECT_EQ(m.LookupRequest(id), nullptr);
        m.CancelRequest(id);  // no longer live: ignored
        // The worker ends and the request is freed, though the server never answers.
        ASSERT_TRUE(WaitFor([&] { return m.RetiredCount() == 0; }, 10000));
        // A cancelled request gets neither a finish nor a timeout callback.
        EXPECT_FALSE(m.Ended(id));
    }
}

TEST_F(HttpManager, TimeLimitEndsARequestWithoutAFinish) {
    Recorder m;
    FCRequestHeader header = Get(fault.Url("/hang"));
    // With a 200 ms limit on a server that never answers, the only callback is 'T'; no headers
    // callback comes first.
    header.m_nTimeoutMs = 200;
    const int id = m.StartRequest(header);
    ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
    EXPECT_EQ(m.Kinds(id), "T");
    EXPECT_EQ(m.LookupRequest(id), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m.RetiredCount() == 0; }, 10000));
}

TEST_F(HttpManager, DestructionReturnsWhileServersHang) {
    // Created on the heap so that its destruction can be timed on its own.
    auto* m = new Recorder;
    m->StartRequest(Get(fault.Url("/hang")));
    const int body = m->StartRequest(Get(fault.Url("/hang-body")));
    // Waits until the body request is stalled in the middle of its body.
    ASSERT_TRUE(WaitFor([&] { return !m->Kinds(body).empty(); }));
    QElapsedTimer timer;
    timer.start();
    delete m;
    // Generous: it must not wait on the servers; the bound is about 3 s.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(HttpManager, ReceiveBufferStaysBoundedUntilTheOwnerTakesTheBytes) {
    const QByteArray file = nginx.Put("big.bin", RandomBytes(4 * 1024 * 1024, 2));
    Recorder m;
    FCRequestHeader header = Get(nginx.Url("/big.bin"));
    // The file is 4 MiB and the cap is 256 KiB, so the transfer must pause many times.
    header.m_nMaxBuffered = 256 * 1024;
    const int id = m.StartRequest(header);
    ASSERT_TRUE(WaitFor([&] { return !m.Kinds(id).empty(); }));
    // Nobody takes the bytes: the transfer pauses instead of filling memory.
    qint64 peak = 0;
    // The condition never becomes true, so WaitFor runs the full 500 ms and only samples the peak;
    // its result is ignored.
    WaitFor(
        [&] {
            if (FCHttpRequest* r = m.LookupRequest(id)) {
                peak = std::max(peak, r->GetPendingBytes());
            }
            return false;
        },
        500);
    EXPECT_GT(peak, 0);
    // Some bytes were buffered, but never more than the cap.
    EXPECT_LE(peak, 256 * 1024);
    EXPECT_FALSE(m.Ended(id));
    // Taking them lets it run on to the end, with nothing lost.
    ASSERT_TRUE(WaitFor([&] {
        // Draining on every check lets the paused transfer resume until it ends.
        m.Take(id);
        return m.Ended(id);
    }));
    EXPECT_EQ(Sha256(m.bodies[id]), Sha256(file));
}

TEST_F(HttpManager, HttpsRefusesACertificateNobodyVouchesFor) {
    // A TLS server whose certificate no trusted authority signed.
    NginxServer tls(true);
    ASSERT_TRUE(tls.Started()) << tls.StartError().toStdString();
    tls.Put("a.bin", "secret");
    Recorder m;
    const int id = m.StartRequest(Get(tls.Url("/a.bin")));
    const FCHttpRequest* r = m.LookupRequest(id);
    // The port is read from the number after the host's colon in the server's base URL.
    EXPECT_EQ(r->GetPort(), tls.Url("").section(':', 2).toInt());
    // An https URL sets INTERNET_FLAG_SECURE on the request.
    EXPECT_TRUE(r->GetHeader().m_dwFlags & INTERNET_FLAG_SECURE);
    ASSERT_TRUE(WaitFor([&] { return m.Ended(id); }));
    // The handshake fails, so the status is 0, the finish reports a failed read with an error that
    // mentions the certificate, and no body arrives.
    EXPECT_EQ(m.Find(id, 'H')->response.m_nStatusCode, 0);
    const FCResponseInfo& finished = m.Find(id, 'F')->response;
    EXPECT_FALSE(finished.m_bReadResult);
    EXPECT_TRUE(finished.m_strError.contains("certificate", Qt::CaseInsensitive))
        << finished.m_strError.toStdString();
    EXPECT_TRUE(m.bodies[id].isEmpty());
}

}  // namespace

#include "support/testservers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kftest {
namespace {

int BindLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

bool CanConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Loops over partial sends until every byte is written, and returns false as soon as send returns
// 0 or an error. MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
// SIGPIPE.
bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

NginxServer::NginxServer(bool tls, const QString& extraConfig) : m_tls(tls) {
    // On any failure m_port stays 0 and m_error is set, which Started and StartError report. www
    // holds the served files and tmp holds the nginx temp paths named in the config.
    const QString dir = m_dir.path();
    QDir().mkpath(dir + "/www");
    QDir().mkpath(dir + "/tmp");
    QString tlsLines;
    if (tls) {
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir + "/key.pem", "-out", dir + "/cert.pem"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl could not make a certificate");
            return;
        }
        tlsLines =
            QStringLiteral("ssl_certificate %1/cert.pem; ssl_certificate_key %1/key.pem;").arg(dir);
    }
    // The port comes from binding and then releasing a probe socket, so another process may take
    // it before nginx binds. Such an attempt fails and the loop tries a fresh port, at most five
    // times, and stops once m_port is set.
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        int port = 0;
        const int probe = BindLoopback(&port);
        ::close(probe);
        // daemon off and master_process off keep nginx as the very process QProcess started, so
        // terminate and kill reach it. %1 is the folder, %2 the port, %3 adds ssl to the listen
        // line, %4 holds the certificate lines and %5 holds extraConfig.
        const QString conf = QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log warn;
events { worker_connections 256; }
http {
  log_format kf '$request_method $request_uri $status range=[$http_range] referer=[$http_referer] ua=[$http_user_agent]';
  access_log %1/access.log kf;
  client_body_temp_path %1/tmp/body;
  proxy_temp_path %1/tmp/proxy;
  fastcgi_temp_path %1/tmp/fastcgi;
  uwsgi_temp_path %1/tmp/uwsgi;
  scgi_temp_path %1/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:%2%3;
    %4
    root %1/www;
    location /forbidden/ { return 403; }
    location /error/ { return 500; }
    location /norange/ { max_ranges 0; }
    location /slow/ { limit_rate 300k; }
    %5
  }
}
)")
                                 .arg(dir)
                                 .arg(port)
                                 .arg(tls ? " ssl" : "", tlsLines, extraConfig);
        QFile f(dir + "/nginx.conf");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(conf.toUtf8());
        f.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -p makes relative paths resolve inside the folder, and -e names the error log that is
        // used before the config is read.
        m_process.start(QStringLiteral("/usr/sbin/nginx"),
                        {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("nginx did not start: ") + m_process.errorString();
            return;
        }
        QElapsedTimer timer;
        timer.start();
        // Polls the port every 20 ms for up to 10 s. The loop also stops when nginx exits, for
        // example on a taken port or a rejected config, so a failed attempt does not wait the full
        // time.
        while (timer.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            if (CanConnect(port)) {
                m_port = port;
                break;
            }
            QThread::msleep(20);
        }
        // m_error gets error.log followed by nginx's merged output; a later attempt replaces it.
        if (m_port == 0) {
            m_process.kill();
            m_process.waitForFinished(5000);
            QFile log(dir + "/error.log");
            log.open(QIODevice::ReadOnly);
            m_error = QString::fromUtf8(log.readAll()) + QString::fromUtf8(m_process.readAll());
        }
    }
}

// Sends SIGTERM first so nginx can stop by itself, and SIGKILL only if it is still running after 5
// s.
NginxServer::~NginxServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QString NginxServer::Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? "https" : "http")
        .arg(m_port)
        .arg(path);
}

QString NginxServer::WwwPath(const QString& relative) const {
    return m_dir.path() + "/www/" + relative;
}

// Creates missing parent folders first, so relative may contain folders: slow/x.bin is then served
// under the /slow/ location.
QByteArray NginxServer::Put(const QString& relative, const QByteArray& bytes) {
    const QString path = WwwPath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return bytes;
}

// Returns an empty list when nginx has not created the log yet. Blank lines are dropped, leaving
// one entry per logged request.
QStringList NginxServer::AccessLog() const {
    QFile f(m_dir.path() + "/access.log");
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------------------------

FaultServer::FaultServer() {
    // Listens with a backlog of 64 on the port BindLoopback chose. The stop pipe is created before
    // the acceptor thread, which polls its read end at once; without the pipe the server could
    // never stop, hence the abort.
    m_listen = BindLoopback(&m_port);
    ::listen(m_listen, 64);
    if (::pipe2(m_stop, O_CLOEXEC) != 0) {
        std::abort();
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

// The order matters. The stop byte wakes the acceptor and every handler in poll, and since nothing
// reads it the pipe stays readable for later polls too. The acceptor is joined first so no handler
// is added after the swap. The handlers are joined outside the lock because each one takes m_lock
// to record its request.
FaultServer::~FaultServer() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(m_stop[1], &byte, 1);
    m_acceptor.join();
    std::vector<std::thread> handlers;
    {
        std::lock_guard guard(m_lock);
        handlers.swap(m_handlers);
    }
    for (auto& t : handlers) {
        t.join();
    }
    ::close(m_listen);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

QString FaultServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// Counts accepted sockets, not requests: a kept-open connection that serves three requests counts
// once.
int FaultServer::Connections() {
    std::lock_guard guard(m_lock);
    return m_nConnections;
}

std::vector<std::string> FaultServer::Requests() {
    std::lock_guard guard(m_lock);
    return m_requests;
}

// Byte i is 'a' + i % 26, so any slice can be checked by position: Body(30)[27] is 'b'.
QByteArray FaultServer::Body(int size) {
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i) {
        body[i] = char('a' + i % 26);
    }
    return body;
}

// Returns true only when fd shows data, a hang-up or an error within timeoutMs while the stop pipe
// is not readable. Called with m_stop[0] as fd, it simply waits until the timeout passes or stop
// is signalled.
bool FaultServer::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
}

// Each accepted socket is counted and handed to its own thread, which serves it and then closes
// it; the thread objects are kept so the destructor can join them. A failed accept is skipped.
// Poll has no timeout, so only a connection or the stop byte wakes it.
void FaultServer::AcceptLoop() {
    while (true) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
            return;
        }
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            std::lock_guard guard(m_lock);
            ++m_nConnections;
            m_handlers.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }
}

// served is 0 for a connection's first request and counts up while ServeRequest keeps the
// connection open.
void FaultServer::Serve(int fd) {
    for (int served = 0; ServeRequest(fd, served); ++served) {
    }
}

// Returns keepAlive, which only the capped and capped-drift answers set. Every other answer adds
// Connection: close, and the connection ends after it. The connection also ends when the head is
// not complete after 10 s of silence, or when the peer closes.
bool FaultServer::ServeRequest(int fd, int served) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(fd, 10000)) {
            return false;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return false;
        }
        head.append(buf, size_t(n));
    }
    // The body of a request with Content-Length is recorded too.
    const QByteArray headBytes = QByteArray::fromStdString(head);
    // end is the offset just past the blank line that closes the head, and the header scan stops
    // there. "content-length:" is 15 characters long, so "Content-Length: 12\r" gives mid(15) "
    // 12\r", which trims to 12.
    const qsizetype end = headBytes.indexOf("\r\n\r\n") + 4;
    qsizetype bodyLength = 0;
    for (const QByteArray& line : headBytes.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            bodyLength = line.mid(15).trimmed().toLongLong();
        }
    }
    // Reads until the recorded text holds both head and body, and stops early at 10 s of silence
    // or a closed peer; whatever was read is recorded either way.
    while (qsizetype(head.size()) < end + bodyLength && WaitReadable(fd, 10000)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        head.append(buf, size_t(n));
    }
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(head);
    }
    // The second word of the request line is the path as sent: "GET /r/ok HTTP/1.1" gives /r/ok.
    const QByteArray path = headBytes.split(' ').value(1);
    // Returns the value of the first line whose name matches without regard to case, trimmed of
    // spaces and the trailing \r, or empty when no line matches.
    auto header = [&headBytes](const QByteArray& name) {
        for (const QByteArray& line : headBytes.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':')) {
                return line.mid(name.size() + 1).trimmed();
            }
        }
        return QByteArray();
    };
    bool keepAlive = false;
    // version lets the lower mode send a lower-case status line. keepAlive is read when answer
    // runs, so a mode must set it before answering.
    auto answer = [fd, &keepAlive](const QByteArray& status, const QByteArray& headers,
                                   const QByteArray& body, const QByteArray& version = "HTTP/1.1") {
        SendAll(fd, version + " " + status + "\r\n" + headers +
                        (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body);
    };
    if (path.startsWith("/r/")) {
        // The resource Body(kResourceSize), ETag "v1", served by range in the way the path says.
        const QByteArray mode = path.mid(3);
        // Only an open range counts: "bytes=5000-" gives from 5000. "bytes=0-99", or no Range
        // header, is not ranged and gets the whole resource.
        const QByteArray range = header("Range");
        const bool ranged = range.startsWith("bytes=") && range.endsWith('-');
        const qint64 from = ranged ? range.mid(6).chopped(1).toLongLong() : 0;
        const QByteArray ifRange = header("If-Range");
        // An If-Range naming anything other than "v1" turns a range request into a full 200.
        const bool whole = !ranged || (!ifRange.isEmpty() && ifRange != "\"v1\"");
        const QByteArray resource = Body(kResourceSize);
        const QByteArray total = QByteArray::number(kResourceSize);
        // resource.mid(first, cap) gives at most cap bytes, and the Content-Range end is first
        // plus the sent length minus one. From 15000 this sends 5000 bytes as 15000-19999/20000;
        // capped from 0 sends 6000 bytes as 0-5999/20000.
        auto partial = [&](qint64 first, const QByteArray& totalText, const QByteArray& version,
                           qint64 cap = kResourceSize) {
            const QByteArray body = resource.mid(first, cap);
            answer("206 Partial Content",
                   "ETag: \"v1\"\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nContent-Range: bytes " + QByteArray::number(first) + "-" +
                       QByteArray::number(first + body.size() - 1) + "/" + totalText + "\r\n",
                   body, version);
        };
        auto full = [&](const QByteArray& version, const QByteArray& extra = {}) {
            answer("200 OK", "ETag: \"v1\"\r\nContent-Length: " + total + "\r\n" + extra, resource,
                   version);
        };
        if (mode == "ok" || mode == "lower") {
            const QByteArray version = mode == "lower" ? "http/1.1" : "HTTP/1.1";
            if (whole) {
                full(version);
            } else if (from >= kResourceSize) {
                answer("416 Range Not Satisfiable", "Content-Range: bytes */" + total + "\r\n", {},
                       version);
            } else {
                partial(from, total, version);
            }
        } else if (mode == "capped" || mode == "capped-drift" || mode == "capped-close") {
            // At most kCapped bytes per answer. capped keeps the connection open; capped-close
            // closes it after each answer; capped-drift starts every later answer on the same
            // connection one byte after the asked one.
            keepAlive = mode != "capped-close";
            // On a kept-open connection served is above 0 after the first answer. So in
            // capped-drift, a second request for bytes=6000- gets a 206 that starts at byte 6001
            // and is labelled 6001-12000.
            const qint64 first = mode == "capped-drift" && served > 0 ? from + 1 : from;
            if (whole) {
                full("HTTP/1.1");
            } else if (from >= kResourceSize) {
                answer("416 Range Not Satisfiable", "Content-Range: bytes */" + total + "\r\n", {});
            } else {
                partial(first, total, "HTTP/1.1", kCapped);
            }
        } else if (mode == "wrong-start") {
            // Starts one byte before the requested one, but never below 0: bytes=100- gets bytes
            // 99-19999.
            whole ? full("HTTP/1.1") : partial(std::max<qint64>(from - 1, 0), total, "HTTP/1.1");
        } else if (mode == "no-content-range" || mode == "bad-content-range") {
            // Sends no ETag, and either no Content-Range or one that cannot be parsed, while the
            // body is the rest of the resource from the requested byte.
            const QByteArray body = resource.mid(from);
            answer("206 Partial Content",
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                       (mode == "bad-content-range" ? "Content-Range: bytes abc\r\n" : ""),
                   body);
        } else if (mode == "always-206") {
            // whole is not consulted here: without Range, from is 0, so a plain request gets a 206
            // labelled 0-19999/20000, and If-Range has no effect.
            partial(from, total, "HTTP/1.1");
        } else if (mode == "grown") {
            // Sends the same bytes as ok, but the Content-Range claims a total of 30000 instead of
            // 20000.
            whole ? full("HTTP/1.1") : partial(from, "30000", "HTTP/1.1");
        } else if (mode == "gzip") {
            // The body is the plain resource, not gzip data, sent under a gzip Content-Encoding.
            full("HTTP/1.1", "Content-Encoding: gzip\r\n");
        } else if (mode == "empty") {
            answer("200 OK", "Content-Length: 0\r\n", {});
        } else if (mode == "shrink") {
            // Now only 5000 bytes long, and a new version that no If-Range names.
            const QByteArray now = Body(5000);
            // A range starting below 5000 gets the rest of the 5000 bytes under ETag v2, whatever
            // If-Range says. For example, bytes=3000- gets 2000 bytes labelled 3000-4999/5000.
            if (!ranged) {
                answer("200 OK", "ETag: \"v2\"\r\nContent-Length: 5000\r\n", now);
            } else if (from >= now.size()) {
                answer("416 Range Not Satisfiable", "Content-Range: bytes */5000\r\n", {});
            } else {
                answer("206 Partial Content",
                       "ETag: \"v2\"\r\nContent-Length: " + QByteArray::number(5000 - from) +
                           "\r\nContent-Range: bytes " + QByteArray::number(from) +
                           "-4999/5000\r\n",
                       now.mid(from));
            }
        } else if (mode == "416-bare") {
            // A range request gets a 416 with no headers at all.
            whole ? full("HTTP/1.1") : answer("416 Range Not Satisfiable", {}, {});
        } else if (mode == "cut-206") {
            // Announces the rest and sends half of it.
            const QByteArray body = resource.mid(from);
            // From 10000 this announces Content-Length 10000 and the range 10000-19999, but sends
            // only 5000 bytes before the connection closes.
            answer("206 Partial Content",
                   "Content-Length: " + QByteArray::number(body.size()) +
                       "\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                       QByteArray::number(kResourceSize - 1) + "/" + total + "\r\n",
                   body.left(body.size() / 2));
        }
    } else if (path == "/redirect-ftp") {
        answer("302 Found", "Location: ftp://127.0.0.1/rom.zip\r\nContent-Length: 0\r\n", {});
    } else if (path == "/garbage") {
        // Sent raw, not through answer, so the status line is exactly this text.
        SendAll(fd, "HTTQ/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    } else if (path == "/short") {
        // Promises 100000 bytes and sends 40000; then the connection closes, because answer adds
        // Connection: close.
        answer("200 OK", "Content-Length: 100000\r\n", Body(40000));
    } else if (path == "/chunked-drop") {
        // Sends one 1024-byte chunk (0x400) and no closing zero-length chunk before the connection
        // closes.
        answer("200 OK", "Transfer-Encoding: chunked\r\n", "400\r\n" + Body(1024) + "\r\n");
    } else if (path == "/nolength") {
        // With no length header, only the close marks the end of the body.
        answer("200 OK", "", Body(5000));
    } else if (path == "/whole") {
        answer("200 OK", "Content-Length: 20000\r\n", Body(20000));
    } else if (path == "/whole-short") {
        answer("200 OK", "Content-Length: 20000\r\n", Body(100));
    } else if (path == "/407") {
        answer("407 Proxy Authentication Required", "Content-Length: 4\r\n", "deny");
    } else if (path == "/500") {
        answer("500 Internal Server Error", "Content-Length: 4\r\n", "oops");
    } else if (path == "/hang") {
        // Sends nothing and holds the connection until the server stops.
        WaitReadable(m_stop[0], -1);
    } else if (path == "/trickle") {
        // 16 bytes every 250 ms (64 B/s) of a long body, until the client goes.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        // Piece k is bytes k*16 to k*16+15 of Body, so the stream still matches Body by position,
        // with a 250 ms wait after each piece. The loop ends when a send fails after the client
        // has closed, or after 4000 pieces, which is 64000 bytes and well short of the announced
        // 1000000.
        for (int k = 0; k < 4000; ++k) {
            if (!SendAll(fd, Body((k + 1) * 16).mid(k * 16)) || WaitReadable(m_stop[0], 250)) {
                break;
            }
        }
    } else if (path == "/hang-body") {
        // Sends ten bytes of the promised 1000000, then waits for stop without closing the
        // connection.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + Body(10));
        WaitReadable(m_stop[0], -1);
    } else {
        // Fixed answer: a two-byte body with a Last-Modified value and a Server name.
        answer("200 OK",
               "Content-Length: 2\r\nLast-Modified: Tue, 15 Dec 2026 01:02:03 GMT\r\n"
               "Server: fault/1\r\n",
               "ok");
    }
    return keepAlive;
}

// ---------------------------------------------------------------------------------------------

ConnectProxy::ConnectProxy() {
    // Starts up as FaultServer does, with a backlog of 16. The acceptor gives each client its own
    // Relay thread, which closes the client socket when Relay returns.
    m_listen = BindLoopback(&m_port);
    ::listen(m_listen, 16);
    if (::pipe2(m_stop, O_CLOEXEC) != 0) {
        std::abort();
    }
    m_acceptor = std::thread([this] {
        while (true) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                return;
            }
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard guard(m_lock);
                m_handlers.emplace_back([this, fd] {
                    Relay(fd);
                    ::close(fd);
                });
            }
        }
    });
}

// The stop byte ends the acceptor and every Relay waiting in poll. Once the acceptor is joined
// nothing appends to m_handlers, so the handlers are joined without the lock.
ConnectProxy::~ConnectProxy() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(m_stop[1], &byte, 1);
    m_acceptor.join();
    for (auto& t : m_handlers) {
        t.join();
    }
    ::close(m_listen);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

std::vector<std::string> ConnectProxy::Connects() {
    std::lock_guard guard(m_lock);
    return m_connects;
}

void ConnectProxy::Relay(int client) {
    std::string head;
    char buf[16384];
    // Reads up to the end of the request head, and gives up after 10 s of silence, a close or
    // stop.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN)) {
            return;
        }
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        head.append(buf, size_t(n));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard guard(m_lock);
        m_connects.push_back(line);
    }
    const size_t colon = line.rfind(':', line.rfind(' '));
    const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    // Any method other than CONNECT, or a port where nothing listens, gets a 502 and the client
    // connection ends.
    if (line.rfind("CONNECT ", 0) != 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        ::close(server);
        return;
    }
    // The proxy's own answer: a 200 with no length, which is not the server's answer.
    SendAll(client, "HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n");
    // Copies bytes both ways until a side closes or errors, 10 s pass without traffic, or stop is
    // signalled. A hang-up is also read, so that recv returns 0 and ends the relay.
    while (true) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 3, 10000) <= 0 || (fds[2].revents & POLLIN)) {
            break;
        }
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                SendAll(i == 0 ? server : client, QByteArray(buf, qsizetype(n)));
            }
        }
        if (closed) {
            break;
        }
    }
    ::close(server);
}

// The socket stays bound for the object's whole life, so the port is not handed to anyone else,
// and because it never listens, a connect to it is refused.
RefusedPort::RefusedPort() {
    m_fd = BindLoopback(&m_port);
}
RefusedPort::~RefusedPort() {
    ::close(m_fd);
}

// The same seed and size always give the same bytes. Only whole 32-bit words are filled: with size
// 10, the first 8 bytes are random and the last 2 stay zero.
QByteArray RandomBytes(int size, unsigned seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Returns the digest as 64 lower-case hex characters.
QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Returns empty for a file that cannot be opened, so the result never equals a real digest.
QByteArray FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// pred is checked before the time, so a pred that already holds returns true even with a timeout
// of 0. Between checks, events run for up to 10 ms and the thread sleeps 2 ms, so this thread's
// queued signals and timers keep advancing while it waits.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The lambda runs only on the first call, as a function-local static; later calls return at once.
// argc and argv are static because QCoreApplication keeps references to them for its lifetime. The
// proxy variables are cleared so that no proxy from the environment is applied to the local
// servers. SIGPIPE is ignored so a write to a closed socket fails with an error instead of ending
// the process.
void EnsureApp() {
    static int argc = 1;
    static char arg0[] = "downloads_tests";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = [] {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::unsetenv(name);
        }
        std::signal(SIGPIPE, SIG_IGN);
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace kftest

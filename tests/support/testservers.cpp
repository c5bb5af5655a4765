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

void SendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

NginxServer::NginxServer(bool tls, const QString& extraConfig) : m_tls(tls) {
    const QString dir = m_dir.path();
    QDir().mkpath(dir + "/www");
    QDir().mkpath(dir + "/tmp");
    QString tlsLines;
    if (tls) {
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl could not make a certificate");
            return;
        }
        tlsLines =
            QStringLiteral("ssl_certificate %1/cert.pem; ssl_certificate_key %1/key.pem;").arg(dir);
    }
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        int port = 0;
        const int probe = BindLoopback(&port);
        ::close(probe);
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
        m_process.start(QStringLiteral("/usr/sbin/nginx"),
                        {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("nginx did not start: ") + m_process.errorString();
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            if (CanConnect(port)) {
                m_port = port;
                break;
            }
            QThread::msleep(20);
        }
        if (m_port == 0) {
            m_process.kill();
            m_process.waitForFinished(5000);
            QFile log(dir + "/error.log");
            log.open(QIODevice::ReadOnly);
            m_error = QString::fromUtf8(log.readAll()) + QString::fromUtf8(m_process.readAll());
        }
    }
}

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

QByteArray NginxServer::Put(const QString& relative, const QByteArray& bytes) {
    const QString path = WwwPath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return bytes;
}

QStringList NginxServer::AccessLog() const {
    QFile f(m_dir.path() + "/access.log");
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------------------------

FaultServer::FaultServer() {
    m_listen = BindLoopback(&m_port);
    ::listen(m_listen, 64);
    if (::pipe2(m_stop, O_CLOEXEC) != 0) {
        std::abort();
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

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

std::vector<std::string> FaultServer::Requests() {
    std::lock_guard guard(m_lock);
    return m_requests;
}

QByteArray FaultServer::Body(int size) {
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i) {
        body[i] = char('a' + i % 26);
    }
    return body;
}

bool FaultServer::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
}

void FaultServer::AcceptLoop() {
    while (true) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
            return;
        }
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            std::lock_guard guard(m_lock);
            m_handlers.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }
}

void FaultServer::Serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(fd, 10000)) {
            return;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        head.append(buf, size_t(n));
    }
    // The body of a request with Content-Length is recorded too.
    const QByteArray headBytes = QByteArray::fromStdString(head);
    const qsizetype end = headBytes.indexOf("\r\n\r\n") + 4;
    qsizetype bodyLength = 0;
    for (const QByteArray& line : headBytes.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            bodyLength = line.mid(15).trimmed().toLongLong();
        }
    }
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
    const QByteArray path = headBytes.split(' ').value(1);
    auto answer = [fd](const QByteArray& status, const QByteArray& headers,
                       const QByteArray& body) {
        SendAll(fd, "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
    };
    if (path == "/short") {
        answer("200 OK", "Content-Length: 100000\r\n", Body(40000));
    } else if (path == "/chunked-drop") {
        answer("200 OK", "Transfer-Encoding: chunked\r\n", "400\r\n" + Body(1024) + "\r\n");
    } else if (path == "/nolength") {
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
        WaitReadable(m_stop[0], -1);
    } else if (path == "/hang-body") {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + Body(10));
        WaitReadable(m_stop[0], -1);
    } else {
        answer("200 OK",
               "Content-Length: 2\r\nLast-Modified: Tue, 15 Dec 2026 01:02:03 GMT\r\n"
               "Server: fault/1\r\n",
               "ok");
    }
}

// ---------------------------------------------------------------------------------------------

RefusedPort::RefusedPort() {
    m_fd = BindLoopback(&m_port);
}
RefusedPort::~RefusedPort() {
    ::close(m_fd);
}

QByteArray RandomBytes(int size, unsigned seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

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

#pragma once

// Local servers for tests: a real nginx with its own config in a temporary folder,
// and a small server that misbehaves on purpose. Both listen on 127.0.0.1 only.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kftest {

// A single-process nginx serving www/ with these locations:
//   /forbidden/ 403, /error/ 500, /norange/ ranges off (a range request gets the whole file),
//   /slow/ limited to about 300 KB/s; everything else plain files (200, 206, 404).
class NginxServer {
public:
    // With tls, the one listener speaks https with a self-signed certificate. extraConfig goes
    // into the server block after these locations.
    explicit NginxServer(bool tls = false, const QString& extraConfig = {});
    ~NginxServer();
    bool Started() const { return m_port != 0; }
    QString StartError() const { return m_error; }
    QString Url(const QString& path) const;
    QString WwwPath(const QString& relative) const;
    // The self-signed certificate of a tls server, to trust it.
    QString CertPath() const { return m_dir.path() + "/cert.pem"; }
    // Writes a file under www/ (folders created) and returns its bytes.
    QByteArray Put(const QString& relative, const QByteArray& bytes);
    // Access-log lines: "METHOD URI STATUS range=[...] referer=[...] ua=[...]".
    QStringList AccessLog() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_tls;
    int m_port = 0;
    QString m_error;
};

// Answers by path:
//   /short        200, Content-Length 100000, 40000 bytes, then closes
//   /chunked-drop 200 chunked, one chunk, then closes without the last chunk
//   /nolength     200 without Content-Length, 5000 bytes, closes at the end
//   /whole        200 with the whole 20000-byte body whatever the Range
//   /whole-short  200, Content-Length 20000, 100 bytes, closes
//   /407          407; /500 500
//   /hang         reads the request and never answers
//   /hang-body    headers (Content-Length 1000000) and 10 bytes, then nothing
//   /r/MODE       the resource Body(kResourceSize) with ETag "v1", by range (If-Range honoured):
//                 ok (206 from the asked byte, 416 past the end), lower (the same with a
//                 lower-case status line), wrong-start (206 one byte early), no-content-range,
//                 bad-content-range, always-206 (even without a Range), grown (206 with total
//                 30000), gzip (200, Content-Encoding gzip), empty (200, Content-Length 0),
//                 cut-206 (206 that closes halfway), shrink (now 5000 bytes with ETag "v2":
//                 416 bytes */5000 past them), 416-bare (416 without Content-Range to a range),
//                 capped (206 of at most kCapped bytes, connection kept open), capped-close
//                 (the same, closing after each), capped-drift (later answers on a connection
//                 start one byte late)
//   /trickle      200, Content-Length 1000000, 16 bytes every 250 ms until the client goes
//   /redirect-ftp 302 to an ftp URL; /garbage a status line that is no HTTP
//   anything else 200 "ok"
// Every request head (and body) is recorded.
class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    int Port() const { return m_port; }
    QString Url(const QString& path) const;
    std::vector<std::string> Requests();
    int Connections();                 // accepted so far
    static QByteArray Body(int size);  // the bytes the server sends, position by position
    static constexpr int kResourceSize = 20000;
    static constexpr int kCapped = 6000;

private:
    void AcceptLoop();
    void Serve(int fd);
    // One request of a connection; true when the connection stays open for another.
    bool ServeRequest(int fd, int served);
    bool WaitReadable(int fd, int timeoutMs);

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_handlers;
    std::vector<std::string> m_requests;
    int m_nConnections = 0;
};

// An https proxy: answers CONNECT with its own 200 and then relays bytes to 127.0.0.1 at the
// port asked for. Records each CONNECT line.
class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    int Port() const { return m_port; }
    std::vector<std::string> Connects();

private:
    void Relay(int client);

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_handlers;
    std::vector<std::string> m_connects;
};

// A port with a socket bound but not listening: connecting is refused.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Deterministic pseudo-random content.
QByteArray RandomBytes(int size, unsigned seed);
QByteArray Sha256(const QByteArray& bytes);
QByteArray FileSha256(const QString& path);

// Processes events of the current thread until pred holds or the time is up.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000);
// The test process's application object (made once); also clears proxy settings.
void EnsureApp();

}  // namespace kftest

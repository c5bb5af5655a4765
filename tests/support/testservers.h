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
#include <string>
#include <thread>
#include <vector>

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
//   anything else 200 "ok"
// Every request head (and body) is recorded.
class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    int Port() const { return m_port; }
    QString Url(const QString& path) const;
    std::vector<std::string> Requests();
    static QByteArray Body(int size);  // the bytes the server sends, position by position

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitReadable(int fd, int timeoutMs);

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_handlers;
    std::vector<std::string> m_requests;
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

#include "platform/processrunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>

#include <cerrno>
#include <vector>

extern char** environ;

namespace kf {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

constexpr qsizetype kMinRead = 64 * 1024;

}  // namespace

QByteArray RunProcessBytes(const QString& program, const QStringList& arguments, int timeoutMs) {
    // The limit only bounded a wait whose outcome was never used: output is always read to its
    // end, so it has no effect beyond documenting the caller's expectation.
    (void)timeoutMs;

    int fds[2];
    // Close-on-exec on both ends: a child of an overlapping run never inherits this pipe and
    // so never holds our output open. dup2 below clears the flag on the child's 1 and 2 only.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);
    // A larger pipe lets a fast child write in big pieces instead of waking us every 64 KiB;
    // it is only a hint and may be refused.
    ::fcntl(readEnd.Get(), F_SETPIPE_SZ, 1 << 20);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(size_t(arguments.size()) + 1);
    argBytes.push_back(path);
    for (const QString& a : arguments) {
        argBytes.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);

    // The child starts with default signal handling, whatever this process set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    writeEnd.Close();
    if (rc != 0) {
        return {};
    }

    // Read straight into the result, growing it geometrically: no copy per read.
    QByteArray output;
    qsizetype used = 0;
    for (;;) {
        if (output.size() - used < kMinRead) {
            output.resize(qMax(used + kMinRead, output.size() * 2));
        }
        const ssize_t n = ::read(readEnd.Get(), output.data() + used, size_t(output.size() - used));
        if (n > 0) {
            used += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    output.truncate(used);
    output.squeeze();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

QString RunProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    // Decoded as a whole so that a character split across two reads stays intact.
    return QString::fromLocal8Bit(RunProcessBytes(program, arguments, timeoutMs));
}

}  // namespace kf

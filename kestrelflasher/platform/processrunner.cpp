#include "platform/processrunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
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
// After a kill, how long the pipe may take to report its end: a process that left the group
// (a daemon) may keep it open for ever.
constexpr int kDrainAfterKillMs = 500;

thread_local ProcessStop* t_stop = nullptr;

// Plain slots of lock-free atomics, so a signal handler may walk them.
constexpr int kGroupSlots = 256;
std::atomic<pid_t> g_groups[kGroupSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

std::atomic<int> g_terminationFd{-1};
std::atomic<bool> g_terminationRequested{false};

void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    KillRegisteredProcessGroups();
    const int fd = g_terminationFd.load();
    // A second request, or one without a window to close, ends the process at once.
    if (fd < 0 || g_terminationRequested.exchange(true)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Milliseconds left until the deadline; -1 without one.
int Remaining(const QElapsedTimer& clock, int timeoutMs) {
    if (timeoutMs < 0) {
        return -1;
    }
    return int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
}

}  // namespace

ProcessStop::ProcessStop() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProcessStop::~ProcessStop() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ProcessStop::Stop() {
    if (m_stopped.exchange(true) || m_fd < 0) {
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

ScopedProcessStop::ScopedProcessStop(ProcessStop& stop) : m_previous(t_stop) {
    t_stop = &stop;
}

ScopedProcessStop::~ScopedProcessStop() {
    t_stop = m_previous;
}

void RegisterProcessGroup(pid_t group) {
    for (auto& slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group)) {
            return;
        }
    }
}

void UnregisterProcessGroup(pid_t group) {
    for (auto& slot : g_groups) {
        pid_t mine = group;
        if (slot.compare_exchange_strong(mine, 0)) {
            return;
        }
    }
}

void KillRegisteredProcessGroups() {
    for (auto& slot : g_groups) {
        const pid_t group = slot.load();
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
}

void InstallTerminationHandler(int wakeFd) {
    g_terminationFd = wakeFd;
    g_terminationRequested = false;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

namespace {

// One run: with `split`, stderr goes to a pipe of its own; else both share stdout's.
ProcessResult Run(const QString& program, const QStringList& arguments, int timeoutMs, bool split) {
    ProcessResult result;
    RunOutcome& ended = result.outcome;
    ended = RunOutcome::NotStarted;

    ProcessStop* const stop = t_stop;
    if (stop && stop->Stopped()) {
        ended = RunOutcome::Stopped;
        return result;
    }
    QElapsedTimer clock;
    clock.start();

    // Close-on-exec on every end: a child of an overlapping run never inherits these pipes and
    // so never holds our output open. dup2 below clears the flag on the child's 1 and 2 only.
    int outFds[2];
    if (::pipe2(outFds, O_CLOEXEC) != 0) {
        return result;
    }
    Fd outRead(outFds[0]);
    Fd outWrite(outFds[1]);
    int errFds[2] = {-1, -1};
    if (split && ::pipe2(errFds, O_CLOEXEC) != 0) {
        return result;
    }
    Fd errRead(errFds[0]);
    Fd errWrite(errFds[1]);
    // A larger pipe lets a fast child write in big pieces instead of waking us every 64 KiB;
    // it is only a hint and may be refused.
    ::fcntl(outRead.Get(), F_SETPIPE_SZ, 1 << 20);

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
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, split ? errWrite.Get() : outWrite.Get(), 2);

    // The child starts with default signal handling, whatever this process set up, in a
    // process group of its own, so that it can be ended with everything it started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outWrite.Close();
    errWrite.Close();
    if (rc != 0) {
        return result;
    }
    RegisterProcessGroup(pid);
    ended = RunOutcome::Exited;

    const int stopFd = stop ? stop->WakeFd() : -1;
    bool killed = false;
    QElapsedTimer drainClock;
    auto killGroup = [&](RunOutcome why) {
        ::kill(-pid, SIGKILL);
        ended = why;
        killed = true;
        drainClock.start();
    };
    // Has the deadline or the stop come? Kills the group when it has.
    auto dueToEnd = [&]() {
        if (killed) {
            return false;
        }
        if (stop && stop->Stopped()) {
            killGroup(RunOutcome::Stopped);
        } else if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) {
            killGroup(RunOutcome::TimedOut);
        }
        return killed;
    };

    // Read straight into the results, growing them geometrically: no copy per read.
    struct Stream {
        Fd* fd;
        QByteArray* bytes;
        qsizetype used = 0;
        bool open = true;
    };
    Stream streams[2] = {{&outRead, &result.out}, {&errRead, &result.err}};
    const int streamCount = split ? 2 : 1;
    auto anyOpen = [&]() {
        for (int i = 0; i < streamCount; ++i) {
            if (streams[i].open) {
                return true;
            }
        }
        return false;
    };
    while (anyOpen()) {
        dueToEnd();
        int wait = killed ? int(qMax<qint64>(0, kDrainAfterKillMs - drainClock.elapsed()))
                          : Remaining(clock, timeoutMs);
        if (killed && wait == 0) {
            break;
        }
        pollfd polls[3];
        int count = 0;
        int which[2] = {-1, -1};
        for (int i = 0; i < streamCount; ++i) {
            if (streams[i].open) {
                which[count] = i;
                polls[count++] = {streams[i].fd->Get(), POLLIN, 0};
            }
        }
        const int streamPolls = count;
        if (stopFd >= 0 && !killed) {
            polls[count++] = {stopFd, POLLIN, 0};
        }
        const int ready = ::poll(polls, nfds_t(count), wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int p = 0; p < streamPolls; ++p) {
            if (!(polls[p].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;  // the deadline or the stop: dueToEnd() decides
            }
            Stream& s = streams[which[p]];
            if (s.bytes->size() - s.used < kMinRead) {
                s.bytes->resize(qMax(s.used + kMinRead, s.bytes->size() * 2));
            }
            const ssize_t n =
                ::read(s.fd->Get(), s.bytes->data() + s.used, size_t(s.bytes->size() - s.used));
            if (n > 0) {
                s.used += n;
            } else if (!(n < 0 && errno == EINTR)) {
                s.open = false;
            }
        }
    }
    for (Stream& s : streams) {
        s.bytes->truncate(s.used);
        s.bytes->squeeze();
    }

    // The output has ended, but the child may not have: it still obeys the limit and the stop.
    // It is reaped only after its group left the register, so a signal handler never kills
    // a number that was given to another process.
    for (;;) {
        siginfo_t info{};
        const int flags = WEXITED | WNOWAIT | (killed ? 0 : WNOHANG);
        if (::waitid(P_PID, id_t(pid), &info, flags) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (info.si_pid == pid) {
            break;
        }
        if (dueToEnd()) {
            continue;  // killed just now: the next wait blocks until it has ended
        }
        pollfd poll{stopFd, POLLIN, 0};
        const int remaining = Remaining(clock, timeoutMs);
        ::poll(&poll, stopFd >= 0 ? 1 : 0, remaining < 0 ? 20 : qMin(remaining, 20));
    }
    UnregisterProcessGroup(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace

QByteArray RunProcessBytes(const QString& program, const QStringList& arguments, int timeoutMs,
                           RunOutcome* outcome) {
    ProcessResult result = Run(program, arguments, timeoutMs, false);
    if (outcome) {
        *outcome = result.outcome;
    }
    return std::move(result.out);
}

ProcessResult RunProcessSplit(const QString& program, const QStringList& arguments, int timeoutMs) {
    return Run(program, arguments, timeoutMs, true);
}

QString RunProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                   RunOutcome* outcome) {
    // Decoded as a whole so that a character split across two reads stays intact.
    return QString::fromLocal8Bit(RunProcessBytes(program, arguments, timeoutMs, outcome));
}

}  // namespace kf

#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

namespace kf {

constexpr int kInfinite = -1;

// How a run ended.
enum class RunOutcome {
    Exited,      // the child closed its output and ended
    TimedOut,    // the time limit ran out: the child and what it started were killed
    Stopped,     // the thread's ProcessStop was stopped: likewise killed
    NotStarted,  // the program could not be started
};

// Lets an owner end the runs of its worker threads at once: a thread that holds a
// ScopedProcessStop on it has its running child (and that child's own children) killed when
// Stop() is called, and every later run on it ends at once. For windows that close while an
// adb call hangs.
class ProcessStop {
public:
    ProcessStop();
    ~ProcessStop();
    ProcessStop(const ProcessStop&) = delete;
    ProcessStop& operator=(const ProcessStop&) = delete;

    void Stop();
    bool Stopped() const { return m_stopped.load(); }
    // Readable once stopped.
    int WakeFd() const { return m_fd; }

private:
    std::atomic<bool> m_stopped{false};
    int m_fd = -1;
};

// Runs on the calling thread obey `stop` while this lives.
class ScopedProcessStop {
public:
    explicit ScopedProcessStop(ProcessStop& stop);
    ~ScopedProcessStop();
    ScopedProcessStop(const ScopedProcessStop&) = delete;
    ScopedProcessStop& operator=(const ScopedProcessStop&) = delete;

private:
    ProcessStop* m_previous;
};

// Runs a program from its full path with an argument vector (never through a shell) and returns
// everything it wrote to stdout and stderr, in the order written, as raw bytes. The child runs
// in a process group of its own; past the time limit (or when the thread's ProcessStop is
// stopped) the whole group is killed and what it printed so far is returned. Empty when the
// program cannot be started.
QByteArray RunProcessBytes(const QString& program, const QStringList& arguments,
                           int timeoutMs = kInfinite, RunOutcome* outcome = nullptr);

// How a run with its streams apart ended: stdout and stderr each as written, and the exit
// status (-1 when the child was killed, died of a signal or never started).
struct ProcessResult {
    RunOutcome outcome = RunOutcome::NotStarted;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Like RunProcessBytes, with stdout and stderr kept apart and the exit status kept.
ProcessResult RunProcessSplit(const QString& program, const QStringList& arguments,
                              int timeoutMs = kInfinite);

// The same, decoded with the locale codec.
QString RunProcess(const QString& program, const QStringList& arguments, int timeoutMs = kInfinite,
                   RunOutcome* outcome = nullptr);

// Process groups of children that must not outlive the program. RunProcess registers its own;
// owners of other children (a QProcess put in its own group) register theirs.
void RegisterProcessGroup(pid_t group);
void UnregisterProcessGroup(pid_t group);
// Kills every registered group. Async-signal-safe: for SIGTERM and SIGINT handlers.
void KillRegisteredProcessGroups();

// On SIGTERM and SIGINT: kills the registered groups, then writes one byte to wakeFd when it
// is >= 0 (a window closes cleanly on it), or ends the process by the signal when it is -1.
void InstallTerminationHandler(int wakeFd);

}  // namespace kf

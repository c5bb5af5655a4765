/*
 * Runs "adb track-devices" as a child in a process group of its own, cuts its stdout into
 * length-prefixed device lists and emits deviceChanged when a list differs from the one before.
 * Start launches it. When the run ends through an exit, a crash, a failed start or a kill after
 * bad output, OnEnded schedules Launch through a single-shot timer whose pause doubles and resets
 * after a long run. Stop cancels the timer and kills the group and the process before returning. A
 * null m_process means no run is live, and every handler checks it first.
 */
#include "devicelink/adbdevicetracker.h"

#include <signal.h>
#include <unistd.h>
#include <QProcess>
#include <algorithm>

#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"

namespace kf {
namespace {

// A run this long counts as healthy: the next failure starts the pauses over.
constexpr qint64 kHealthyRunMs = 10000;

}  // namespace

AdbDeviceTracker::AdbDeviceTracker(QObject* parent) : QObject(parent) {
    // Single-shot, so each ended run schedules at most one Launch.
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, &AdbDeviceTracker::Launch);
}

AdbDeviceTracker::~AdbDeviceTracker() {
    Stop();
}

void AdbDeviceTracker::SetBackoff(int firstMs, int maxMs) {
    // The first pause is at least 1 ms and the maximum never falls below it: SetBackoff(0, -5)
    // gives 1 and 1. The current pause restarts from the first.
    m_firstDelayMs = qMax(1, firstMs);
    m_maxDelayMs = qMax(m_firstDelayMs, maxMs);
    m_delayMs = m_firstDelayMs;
}

void AdbDeviceTracker::Start() {
    // A second Start while running does nothing; a fresh Start resets the pause.
    if (m_running) {
        return;
    }
    m_running = true;
    m_delayMs = m_firstDelayMs;
    Launch();
}

void AdbDeviceTracker::Stop() {
    m_running = false;
    m_restart.stop();
    if (m_process) {
        QProcess* process = m_process;
        // The pointer is cleared and the process disconnected before the kill, so the finished()
        // it causes never reaches OnEnded and schedules no restart. The process is deleted
        // directly after a wait of up to 5 s.
        m_process = nullptr;
        process->disconnect(this);
        EndGroup(process);
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
}

QList<QByteArray> AdbDeviceTracker::TakeLists(QByteArray& stream, bool& malformed) {
    QList<QByteArray> lists;
    malformed = false;
    // For "0005abcde0003xy" this takes "abcde" and leaves "0003xy", because only 2 of the 3
    // announced bytes have arrived. A "0000" prefix yields an empty list, meaning no devices.
    while (stream.size() >= 4) {
        bool ok = false;
        const QByteArray prefix = stream.left(4);
        const int length = prefix.toInt(&ok, 16);
        // toInt accepts a sign or blanks; the prefix is four hex digits and nothing else.
        const bool hex = std::all_of(prefix.cbegin(), prefix.cend(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        // On a bad prefix the whole stream is dropped; lists already taken in this call are still
        // returned.
        if (!ok || !hex) {
            malformed = true;
            stream.clear();
            return lists;
        }
        if (stream.size() < 4 + length) {
            break;
        }
        lists << stream.mid(4, length);
        stream.remove(0, 4 + length);
    }
    return lists;
}

void AdbDeviceTracker::Launch() {
    if (!m_running || m_process) {
        return;
    }
    ++m_launches;
    // A new adb starts a new stream, and a partial list left over from the dead run would misalign
    // every later prefix.
    m_stream.clear();
    m_process = new QProcess(this);
    m_process->setProgram(AdbToolPath());
    m_process->setArguments({QStringLiteral("track-devices")});
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that it and whatever it starts can be ended together, also from
    // a signal handler.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::started, this, [this] {
        // The child made itself its own group leader with setpgid(0, 0), so its pid is also its
        // group id.
        m_group = pid_t(m_process->processId());
        RegisterProcessGroup(m_group);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &AdbDeviceTracker::OnOutput);
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { Trace(QString::fromLocal8Bit(m_process->readAllStandardError())); });
    connect(m_process, &QProcess::finished, this, &AdbDeviceTracker::OnEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash or a failed start ends the run; finished() follows a crash but not a failed
        // start, and OnEnded ignores the second report.
        if (error == QProcess::FailedToStart) {
            Trace(QStringLiteral("adb tracker: cannot start %1").arg(AdbToolPath()));
            OnEnded();
        }
    });
    // Started just before the launch, so OnEnded can measure how long this run lasted.
    m_runTime.start();
    m_process->start();
}

void AdbDeviceTracker::OnOutput() {
    if (!m_process) {
        return;
    }
    m_stream += m_process->readAllStandardOutput();
    bool malformed = false;
    const QList<QByteArray> lists = TakeLists(m_stream, malformed);
    for (const QByteArray& list : lists) {
        // The first list ever received sets only the baseline and emits nothing. m_lastList
        // outlives restarts, so a restarted adb that reports the same list emits nothing either.
        const bool changed = m_haveList && list != m_lastList;
        m_lastList = list;
        m_haveList = true;
        if (changed) {
            emit deviceChanged();
        }
    }
    if (malformed) {
        Trace(QStringLiteral("adb tracker: unexpected output; restarting"));
        // The kill leads through finished() to OnEnded, so bad output ends in a restart with the
        // usual pause.
        m_process->kill();
    }
}

void AdbDeviceTracker::EndGroup(QProcess* process) {
    // The group is signalled only while the leader is still running, since a reaped leader's group
    // id can belong to another process. The registration is dropped in every case.
    if (m_group > 0 && process->state() != QProcess::NotRunning) {
        ::kill(-m_group, SIGKILL);
    }
    UnregisterProcessGroup(m_group);
    m_group = 0;
}

void AdbDeviceTracker::OnEnded() {
    if (!m_process) {
        return;
    }
    UnregisterProcessGroup(m_group);
    m_group = 0;
    m_process->disconnect(this);
    // deleteLater, since OnEnded runs inside a signal of that same process.
    m_process->deleteLater();
    m_process = nullptr;
    if (!m_running) {
        return;
    }
    // With the defaults, runs that keep failing at once wait 1000, 2000, 4000 ms and so on up to
    // 60000. A run of 10 s or more starts again at 1000. The pause used is the value before
    // doubling.
    if (m_runTime.elapsed() >= kHealthyRunMs) {
        m_delayMs = m_firstDelayMs;
    }
    Trace(QStringLiteral("adb tracker: adb ended; again in %1 ms").arg(m_delayMs));
    m_restart.start(m_delayMs);
    m_delayMs = qMin(m_delayMs * 2, m_maxDelayMs);
}

}  // namespace kf

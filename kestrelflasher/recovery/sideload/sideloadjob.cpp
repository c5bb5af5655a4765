/*
 * Implements the stock-recovery flash. RunSideload records the Android build when the phone is
 * booted and moves the phone into adb's sideload state, by an auto-reboot or through recovery's
 * menu when the shape or adbd's answer calls for it. It then polls until adb lists the phone
 * there, and SendPackage streams the package with `adb sideload`. Run reports HandedOver only when
 * every step succeeded, and it always calls Finish. m_before is written on the job's thread and
 * read through BuildBefore under m_buildLock.
 */
#include "recovery/sideload/sideloadjob.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "parsers/sideloadoutput.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"
#include "recovery/adbfailure.h"
#include "recovery/flashsession.h"
#include "recovery/recoveryadb.h"

namespace kf {
namespace {

// Poll period for both the state wait and adb's output, so a stop request is noticed within about
// this long.
constexpr int kPollMs = 200;
// A reboot into sideload takes well under a minute; a user looking for the menu takes longer.
constexpr int kSideloadStateMs = 3 * 60 * 1000;
constexpr int kChooseFromMenuMs = 15 * 60 * 1000;

}  // namespace

CSideloadJob::CSideloadJob(QObject* parent) : CRecoveryJob(parent) {}

CSideloadJob::~CSideloadJob() {
    Wait();
}

BuildIdentity CSideloadJob::BuildBefore() const {
    // The lock pairs with the write in RunSideload; a job that never saw the phone in `device`
    // returns a default-constructed identity.
    std::lock_guard guard(m_buildLock);
    return m_before;
}

PreCopyRequest CSideloadJob::CheckRequest() const {
    PreCopyRequest request;
    request.task = RecoveryTask::Flash;
    request.romPath = PackagePath();
    request.sideload = true;
    return request;
}

void CSideloadJob::Run() {
    if (RunSideload()) {
        Report(JobStatus::HandedOver);
    }
    Finish();
}

// Returns false both on a stop and on a timeout, and the caller tells them apart with
// StopRequested. The state is checked before the deadline, so a phone already in sideload passes
// even with limitMs 0.
bool CSideloadJob::WaitForSideloadState(int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!StopRequested()) {
        if (ListedPhoneState(Serial()) == QLatin1String("sideload")) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return false;
}

bool CSideloadJob::RunSideload() {
    const QString serial = Serial();
    if (serial.isEmpty()) {
        return Fail(QStringLiteral("no phone is connected"), QStringLiteral("没有连接手机"));
    }
    if (!CheckPhone()) {
        return false;
    }
    const QString state = ListedPhoneState(serial);
    // Only Android tells the build the verdict compares with.
    if (state == QLatin1String("device")) {
        const BuildIdentity before = ReadBuildIdentity(serial);
        std::lock_guard guard(m_buildLock);
        m_before = before;
    }
    if (StopRequested()) {
        return Fail(QStringLiteral("stopped"), QStringLiteral("已停止"));
    }
    int limitMs = kSideloadStateMs;
    // Recovery's own menu takes the package where adbd cannot reboot into sideload.
    auto fromMenu = [&]() {
        if (state != QLatin1String("recovery")) {
            const QString again = RebootPhone(serial, QStringLiteral("recovery"));
            if (!again.isEmpty()) {
                return Fail(QStringLiteral("the phone did not reboot into recovery: %1").arg(again),
                            QStringLiteral("手机没有重启到恢复模式：%1").arg(again));
            }
            NoteRebooted();
        }
        Report(JobStatus::ChooseApplyFromAdb);
        limitMs = kChooseFromMenuMs;
        return true;
    };
    QString said;
    if (state == QLatin1String("sideload")) {
        // Already waiting for a package.
    } else if (state == QLatin1String("recovery") || SideloadNeedsMenu(m_shape)) {
        Report(JobStatus::Rebooting);
        if (!fromMenu()) {
            return false;
        }
    } else {
        Report(JobStatus::Rebooting);
        // `said` keeps adb's trimmed answer. A refusal that SideloadRebootRefusal recognises falls
        // back to the menu and clears `said`, so the error check below does not treat the refusal
        // as a failure.
        said = adb::Reboot(serial, QStringLiteral("sideload-auto-reboot")).run.Text().trimmed();
        if (!SideloadRebootRefusal(said).isEmpty()) {
            if (!fromMenu()) {
                return false;
            }
            said.clear();
        } else if (!said.contains(QStringLiteral("error"), Qt::CaseInsensitive)) {
            NoteRebooted();
        }
    }
    if (said.contains(QStringLiteral("error"), Qt::CaseInsensitive)) {
        // DescribeAdbFailure may give an empty explanation; adb's own text then goes into the
        // message.
        const QString why = DescribeAdbFailure(said);
        return Fail(
            QStringLiteral("the phone did not reboot into sideload: %1")
                .arg(why.isEmpty() ? said : why),
            QStringLiteral("手机没有重启到 sideload 模式：%1").arg(why.isEmpty() ? said : why));
    }
    // The wait is 3 minutes after an auto-reboot or a phone already in sideload, and 15 minutes
    // after fromMenu.
    if (!WaitForSideloadState(limitMs)) {
        return StopRequested()
                   ? Fail(QStringLiteral("stopped"), QStringLiteral("已停止"))
                   : Fail(QStringLiteral("the phone did not enter sideload mode in time; it may "
                                         "still be in recovery, where rebooting it is safe"),
                          QStringLiteral("手机没有及时进入 sideload 模式；它可能还在恢复模式，"
                                         "可以放心重启"));
    }
    Report(JobStatus::Copying);
    const QString problem = SendPackage();
    if (!problem.isEmpty()) {
        return Fail(problem);
    }
    Report(JobStatus::Copied);
    return true;
}

QString CSideloadJob::SendPackage() {
    const QString path = PackagePath();
    // The local file's size is the total the output parser measures against, and it is also the
    // final progress value.
    const qint64 size = QFileInfo(path).size();
    QProcess adb;
    adb.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, in the register: SIGTERM to the program takes adb with it.
    adb.setChildProcessModifier([] { ::setpgid(0, 0); });
    adb.start(AdbToolPath(), {QStringLiteral("-s"), Serial(), QStringLiteral("sideload"), path});
    // Only the start is bounded in time; the sideload itself runs until adb exits or a stop kills
    // the group.
    if (!adb.waitForStarted(ScaledAdbLimit(kLongAdbLimit))) {
        return QStringLiteral("adb could not be started: %1").arg(adb.errorString());
    }
    // With setpgid(0, 0) run in the child, adb's pid is also its process group id, so the group
    // can be registered and killed as one.
    const pid_t group = pid_t(adb.processId());
    RegisterProcessGroup(group);
    struct Unregister {
        pid_t group;
        ~Unregister() { UnregisterProcessGroup(group); }
    } unregister{group};
    QString output;
    qint64 reported = -1;
    while (adb.state() != QProcess::NotRunning) {
        if (StopRequested()) {
            ::kill(-group, SIGKILL);
            adb.waitForFinished();
            return QStringLiteral("stopped");
        }
        // Output is gathered whole and re-parsed each round. Progress is sent only when the parsed
        // byte count changes, so a quiet 200 ms wait sends nothing.
        adb.waitForReadyRead(kPollMs);
        output += QString::fromLocal8Bit(adb.readAll());
        const qint64 sent = ParseSideloadOutput(output, size).bytesSent;
        if (sent != reported) {
            reported = sent;
            Notify(WM_JOB_PROGRESS, 0, qintptr(sent));
        }
    }
    output += QString::fromLocal8Bit(adb.readAll());
    Trace(output);
    const SideloadProgress progress = ParseSideloadOutput(output, size);
    // The old sideload of Android 4.3-4.4 prints no "Total xfer": a clean end is all there is
    // to go by here, and the build after judges the install.
    const bool cleanEnd = adb.exitStatus() == QProcess::NormalExit && adb.exitCode() == 0 &&
                          progress.errors.isEmpty();
    // Fails only when the parser saw no finish and the exit was not clean. For example, exit code
    // 1 with no parsed errors gives the "ended before" message.
    if (!progress.finished && !cleanEnd) {
        return progress.errors.isEmpty()
                   ? QStringLiteral("adb sideload ended before the recovery had read the package")
                   : QStringLiteral("adb sideload failed: %1")
                         .arg(progress.errors.join(QStringLiteral("; ")));
    }
    // On success the last progress value equals the package size, even when the parsed counts
    // stopped short of it.
    Notify(WM_JOB_PROGRESS, 0, qintptr(size));
    return {};
}

}  // namespace kf

#include "recovery/flashsession.h"

#include <QDeadlineTimer>
#include <QThread>

#include "devicelink/util.h"
#include "recovery/backuplist.h"

namespace kf {
namespace {

// Short enough to see a phone that is away for only a second while it reboots.
constexpr int kPollMs = 200;
// A phone back before any poll saw it gone still shows by a log that differs from the
// baseline; that read is dearer, so it comes seldom.
constexpr int kPollsPerLogLook = 25;

}  // namespace

bool PhoneListedReady(const QString& serial) {
    for (const ListedPhone& phone : ParseDeviceList(AdbDevices())) {
        if (phone.serial == serial) {
            return phone.state == QLatin1String("device");
        }
    }
    return false;
}

CRecoverySession::CRecoverySession(std::unique_ptr<CRecoveryJob> job) : m_job(std::move(job)) {}

CRecoverySession::~CRecoverySession() {
    Stop();
    m_job->Wait();
}

void CRecoverySession::Stop() {
    m_waitStop.Stop();
    m_job->Stop();
}

RecoveryVerdict CRecoverySession::AwaitVerdict(int limitSeconds) {
    return AwaitRecoveryVerdict(VerdictRequestOf(*m_job), limitSeconds, m_waitStop);
}

VerdictRequest VerdictRequestOf(const CRecoveryJob& job) {
    return {job.Task(), job.Serial(), job.Subject(), job.Baseline()};
}

RecoveryVerdict AwaitRecoveryVerdict(const VerdictRequest& request, int limitSeconds,
                                     ProcessStop& stop) {
    ScopedProcessStop scope(stop);
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    // A phone still listed is not yet in recovery: an old log read now would say nothing new.
    bool left = false;
    for (int poll = 1; !stop.Stopped(); ++poll) {
        const bool ready = PhoneListedReady(request.serial);
        if (!ready) {
            left = true;
        } else if (left || poll % kPollsPerLogLook == 0) {
            RecoveryVerdict verdict = ReadRecoveryVerdict(request.task, request.serial,
                                                          request.baseline, request.subject);
            if (stop.Stopped()) {
                return {RecoveryVerdict::Stopped, {}};
            }
            const bool fresh = verdict.outcome == RecoveryVerdict::Succeeded ||
                               verdict.outcome == RecoveryVerdict::Failed;
            if (left || (fresh && request.baseline.whole)) {
                if (request.task == RecoveryTask::Backup &&
                    verdict.outcome == RecoveryVerdict::Succeeded) {
                    verdict.backupBytes =
                        BackupFolderSize(request.serial, FileNameFromPath(request.subject));
                }
                return verdict;
            }
        }
        if (deadline.hasExpired()) {
            return {RecoveryVerdict::NotBack, {}};
        }
        QThread::msleep(kPollMs);
    }
    return {RecoveryVerdict::Stopped, {}};
}

}  // namespace kf

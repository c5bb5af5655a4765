/*
 * Waits, after a recovery job has sent the phone off, for a verdict on what recovery did. It polls
 * adb's device list roughly every 200 ms until the phone is back, a log tells the result, the time
 * limit passes or the ProcessStop is stopped. CRecoverySession owns the job and a wait stop of its
 * own, so Stop ends both the job and any wait. VerdictRequestOf copies what the job knows into a
 * VerdictRequest. AwaitRecoveryVerdict then picks the sideload, live TWRP, TWRP script or plain
 * recovery-log wait from the request.
 */
#include "recovery/flashsession.h"

#include <QDeadlineTimer>
#include <QThread>

#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "parsers/sideloadoutput.h"
#include "recovery/pathverdict.h"
#include "recovery/recoveryadb.h"
#include "recovery/script/backuplist.h"
#include "recovery/twrp/openrecoveryscript.h"
#include "recovery/twrp/twrpbackups.h"
#include "recovery/twrp/twrpjob.h"
#include "recovery/twrp/twrplogread.h"

namespace kf {
namespace {

// Short enough to see a phone that is away for only a second while it reboots.
constexpr int kPollMs = 200;
// A phone back before any poll saw it gone still shows by a log that differs from the
// baseline; that read is dearer, so it comes seldom.
constexpr int kPollsPerLogLook = 25;

}  // namespace

// Empty when the serial is not listed at all; otherwise adb's state word, such as "device" or
// "recovery".
QString ListedPhoneState(const QString& serial) {
    for (const parsers::ListedDevice& phone : adb::Devices().devices) {
        if (phone.serial == serial) {
            return phone.state;
        }
    }
    return {};
}

bool PhoneListedReady(const QString& serial) {
    return ListedPhoneState(serial) == QLatin1String("device");
}

CRecoverySession::CRecoverySession(std::unique_ptr<CRecoveryJob> job) : m_job(std::move(job)) {}

// Stopping first makes a wait or adb run in progress end quickly; Wait then blocks until the job's
// thread is done, before the job is destroyed.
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
    VerdictRequest request{job.Task(),   job.Serial(),      job.Subject(),     job.Baseline(),
                           job.Method(), job.PackagePath(), job.BuildBefore(), job.CachePresent()};
    request.live = job.LiveVerdict();
    // Only a TWRP job that left a script file on the phone carries the su flag, which is later
    // used to read TWRP's log or to remove that file.
    if (const auto* twrp = dynamic_cast<const CTwrpJob*>(&job); twrp && twrp->ScriptFile()) {
        request.twrpScriptFile = true;
        request.su = twrp->Su();
    }
    return request;
}

namespace {

// A sideload is judged once the phone is back in Android: by its build against the package's
// metadata, and the stock recovery's own status where the shell may read its log.
RecoveryVerdict AwaitSideloadVerdict(const VerdictRequest& request, int limitSeconds,
                                     ProcessStop& stop) {
    // limitSeconds is widened before multiplying, so a large limit does not overflow int.
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    while (!PhoneListedReady(request.serial)) {
        if (stop.Stopped()) {
            return {RecoveryVerdict::Stopped, {}};
        }
        if (deadline.hasExpired()) {
            return {RecoveryVerdict::NotBack, {}};
        }
        QThread::msleep(kPollMs);
    }
    const BuildIdentity after = ReadBuildIdentity(request.serial);
    std::optional<int> status;
    // The first log that yields a stock recovery status wins; if neither does, status stays empty
    // for JudgeSideload.
    for (const char* log : {"/cache/recovery/last_log", "/data/misc/recovery/last_log"}) {
        status = ParseAdbInstallStatus(
            ChangeShell(request.serial, {QStringLiteral("cat"), QLatin1String(log)}));
        if (status) {
            break;
        }
    }
    // The reads above can take a while, and a stop during them wins over any verdict.
    if (stop.Stopped()) {
        return {RecoveryVerdict::Stopped, {}};
    }
    RecoveryVerdict verdict = VerdictFromSideload(
        JudgeSideload(request.buildBefore, after, ReadPackageMetadata(request.romPath), status));
    // A changed incremental build is added to the verdict's errors in both languages whatever the
    // outcome, e.g. "build 100 -> 101".
    if (after.incremental != request.buildBefore.incremental) {
        verdict.errors << QStringLiteral("build %1 -> %2")
                              .arg(request.buildBefore.incremental, after.incremental);
        verdict.errorsChinese << QStringLiteral("系统版本 %1 -> %2")
                                     .arg(request.buildBefore.incremental, after.incremental);
    }
    return verdict;
}

TwrpAction TwrpActionOf(RecoveryTask task) {
    switch (task) {
        case RecoveryTask::Flash:
            return TwrpAction::Install;
        case RecoveryTask::Backup:
            return TwrpAction::Backup;
        case RecoveryTask::Restore:
            return TwrpAction::Restore;
    }
    return TwrpAction::Install;
}

// TWRP run live was judged by the job; the phone only has to come back to Android.
RecoveryVerdict AwaitLiveVerdict(const VerdictRequest& request, int limitSeconds,
                                 ProcessStop& stop) {
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    while (!PhoneListedReady(request.serial)) {
        if (stop.Stopped()) {
            return {RecoveryVerdict::Stopped, {}};
        }
        if (deadline.hasExpired()) {
            // On time-out, the live job's own errors are kept alongside the NotBack outcome.
            RecoveryVerdict late{RecoveryVerdict::NotBack, request.live->errors};
            return late;
        }
        QThread::msleep(kPollMs);
    }
    // The phone is back, so the job's live verdict stands as it was.
    return *request.live;
}

RecoveryVerdict AwaitTwrpScriptVerdict(const VerdictRequest& request, int limitSeconds,
                                       ProcessStop& stop) {
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    const TwrpAction action = TwrpActionOf(request.task);
    bool left = false;
    for (int poll = 1; !stop.Stopped(); ++poll) {
        const QString state = ListedPhoneState(request.serial);
        const bool inRecovery = state == QLatin1String("recovery");
        const bool back = state == QLatin1String("device");
        // Listed neither as recovery nor as device: the phone is rebooting or unplugged, so it has
        // left.
        if (!inRecovery && !back) {
            left = true;
        } else if (inRecovery || left || poll % kPollsPerLogLook == 0) {
            // The log is read at every poll while in recovery or after the phone has left.
            // Otherwise it is read only at every 25th poll, about every 5 seconds, to catch a
            // phone that came back before it was seen gone.
            const TwrpLogRead read =
                ReadTwrpLog(request.serial, inRecovery, request.cachePresent, request.su);
            if (stop.Stopped()) {
                break;
            }
            RecoveryVerdict verdict;
            if (!read.complete) {
                verdict = {RecoveryVerdict::Unreadable, {read.error}};
            } else {
                // Read in recovery, the /tmp log is new and is compared with nothing. Back in
                // Android, the kept log is compared with the baseline so that an old result is not
                // taken.
                verdict = VerdictFromTwrp(
                    ParseTwrpVerdict(read.text, inRecovery ? QString() : request.baseline.text,
                                     action, request.subject));
            }
            const bool judged = verdict.outcome == RecoveryVerdict::Succeeded ||
                                verdict.outcome == RecoveryVerdict::Failed;
            // A phone that left and came back to Android ends the wait even without a verdict in
            // its log, for example when the log was Unreadable.
            if (judged || (left && back)) {
                if (request.task == RecoveryTask::Backup &&
                    verdict.outcome == RecoveryVerdict::Succeeded) {
                    const QString twrpSerial = ProbeSerialNumber(request.serial);
                    for (const BackupEntry& entry :
                         ReadTwrpBackupList(request.serial, twrpSerial).entries) {
                        // The backup named by subject gets its size; if several share that name,
                        // the last one listed wins.
                        if (entry.strName.trimmed() == request.subject) {
                            verdict.backupBytes = entry.nBytes;
                        }
                    }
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

// TWRP reboots when every statement worked and stays when one failed: back in Android its kept
// log tells, still in recovery the one in /tmp. A script file that did not lead to success is
// taken back at once, so that TWRP never runs it later.
RecoveryVerdict AwaitTwrpVerdict(const VerdictRequest& request, int limitSeconds,
                                 ProcessStop& stop) {
    RecoveryVerdict verdict = AwaitTwrpScriptVerdict(request, limitSeconds, stop);
    // Any outcome but Succeeded, Stopped and NotBack included, removes the script when the phone
    // answers in Android or recovery.
    if (request.twrpScriptFile && verdict.outcome != RecoveryVerdict::Succeeded) {
        const QString state = ListedPhoneState(request.serial);
        if (state == QLatin1String("device") || state == QLatin1String("recovery")) {
            verdict.errors << (RemoveTwrpScriptFile(request.serial, request.su,
                                                    request.cachePresent)
                                   ? QStringLiteral("TWRP's script was removed from the phone")
                                   : QStringLiteral("TWRP's script could not be removed from "
                                                    "the phone: remove %1 as root")
                                         .arg(OpenRecoveryScriptPath(request.cachePresent)));
        }
    }
    return verdict;
}

}  // namespace

RecoveryVerdict AwaitRecoveryVerdict(const VerdictRequest& request, int limitSeconds,
                                     ProcessStop& stop) {
    ScopedProcessStop scope(stop);
    if (request.method == RecoveryMethod::Sideload) {
        return AwaitSideloadVerdict(request, limitSeconds, stop);
    }
    if (request.live) {
        return AwaitLiveVerdict(request, limitSeconds, stop);
    }
    if (request.method == RecoveryMethod::Twrp) {
        return AwaitTwrpVerdict(request, limitSeconds, stop);
    }
    // Plain recovery uses the same polling as a TWRP script, but only the "device" state counts.
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    // A phone still listed is not yet in recovery: an old log read now would say nothing new.
    bool left = false;
    for (int poll = 1; !stop.Stopped(); ++poll) {
        const bool ready = PhoneListedReady(request.serial);
        if (!ready) {
            left = true;
        } else if (left || poll % kPollsPerLogLook == 0) {
            // While the phone stays listed, this runs only at every 25th poll; once the phone has
            // left, it runs at every poll where it is listed again.
            RecoveryVerdict verdict = ReadRecoveryVerdict(request.task, request.serial,
                                                          request.baseline, request.subject);
            if (stop.Stopped()) {
                return {RecoveryVerdict::Stopped, {}};
            }
            const bool fresh = verdict.outcome == RecoveryVerdict::Succeeded ||
                               verdict.outcome == RecoveryVerdict::Failed;
            // Before the phone has left, only a Succeeded or Failed read against a whole baseline
            // is trusted. After it has left, any read taken once it is back ends the wait.
            if (left || (fresh && request.baseline.whole)) {
                if (request.task == RecoveryTask::Backup &&
                    verdict.outcome == RecoveryVerdict::Succeeded) {
                    // The backup's size is read from its folder, named by the last path part of
                    // subject.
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

#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/processrunner.h"
#include "recovery/recoveryjob.h"
#include "recovery/recoveryverdict.h"

namespace kf {

// Where a session is, for whoever shows it.
enum class SessionStage {
    Idle,
    Working,     // the job checks, copies, sends its script, reboots
    InRecovery,  // handed to recovery; waiting for the phone to leave and come back
    Judged,      // the verdict is in (or the wait gave up)
    Failed,      // the job failed before recovery had the phone
};

// What the verdict of one handed-over job needs, taken from the job when it handed over.
struct VerdictRequest {
    RecoveryTask task = RecoveryTask::Flash;
    QString serial;
    QString subject;
    RecoveryLog baseline;
    RecoveryMethod method = RecoveryMethod::Script;
    QString romPath;            // sideload: the package, for its metadata
    BuildIdentity buildBefore;  // sideload
    bool cachePresent = true;   // TWRP: where it keeps its log
    // TWRP run live: the job judged what TWRP did; the wait only sees the phone back.
    std::optional<RecoveryVerdict> live;
    // TWRP's script file: taken back (as root) after any outcome but success.
    bool twrpScriptFile = false;
    SuFlavour su = SuFlavour::none;
};
VerdictRequest VerdictRequestOf(const CRecoveryJob& job);

// Waits until the phone has been seen leaving and back in the device list (at most
// limitSeconds), then reads the verdict. Blocks: worker threads or the command-line tool.
// Stopping `stop` ends the wait at once (Stopped).
RecoveryVerdict AwaitRecoveryVerdict(const VerdictRequest& request, int limitSeconds,
                                     ProcessStop& stop);

// One flash, backup or restore from the check to recovery's verdict, the same for the windows
// and the command-line tool. The job is the recovery-script path: it checks the phone, copies
// what is needed, sends the script and reboots. Another way into recovery is another job
// handed to the session; the verdict that follows is the same.
class CRecoverySession {
public:
    explicit CRecoverySession(std::unique_ptr<CRecoveryJob> job);
    ~CRecoverySession();
    CRecoverySession(const CRecoverySession&) = delete;
    CRecoverySession& operator=(const CRecoverySession&) = delete;

    CRecoveryJob& Job() { return *m_job; }
    const CRecoveryJob& Job() const { return *m_job; }

    // AwaitRecoveryVerdict for this session's job, once it handed over.
    RecoveryVerdict AwaitVerdict(int limitSeconds);
    // Ends the job's adb and any wait at once. Any thread.
    void Stop();

private:
    std::unique_ptr<CRecoveryJob> m_job;
    ProcessStop m_waitStop;
};

// Whether the phone is listed as ready ("device") right now. Runs adb.
bool PhoneListedReady(const QString& serial);
// The phone's state as adb lists it now ("device", "recovery", "sideload"...); empty when it is
// not listed. Runs adb.
QString ListedPhoneState(const QString& serial);

}  // namespace kf

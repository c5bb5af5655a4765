#pragma once

#include <mutex>

#include "recovery/recoveryjob.h"

namespace kf {

// The flash job for a stock recovery: no root, no card, nothing copied first. Reboots the phone
// into sideload (auto-reboot), sends the package with `adb sideload` and hands over: the
// recovery installs and reboots. Reports WM_FLASH_STATUS Rebooting, Copying, WM_JOB_PROGRESS
// as bytes of the package sent, Copied, HandedOver and one WM_JOB_ENDED; on failure Failed and
// WM_JOB_ENDED. Where adbd cannot reboot into sideload (before Android 6 it does not know the
// target; Android 6-9 refuse it without root) the phone goes to recovery and ChooseApplyFromAdb
// asks the user to start the sideload there; a phone already in a recovery is asked the same,
// and one already in sideload gets the package at once. `adb sideload` runs in a process group
// of its own in the register, so a stopped or killed program leaves no adb behind.
class CSideloadJob : public CRecoveryJob {
    Q_OBJECT

public:
    explicit CSideloadJob(QObject* parent = nullptr);
    ~CSideloadJob() override;

    RecoveryTask Task() const override { return RecoveryTask::Flash; }
    QString Subject() const override { return PackagePath(); }
    RecoveryMethod Method() const override { return RecoveryMethod::Sideload; }
    BuildIdentity BuildBefore() const override;
    // Which Android it is, whether adbd runs as root: whether the phone reboots into sideload.
    void SetShape(const PhoneShape& shape) { m_shape = shape; }

protected:
    void Run() override;
    PreCopyRequest CheckRequest() const override;

private:
    bool RunSideload();
    // Waits until adb lists the phone in `sideload` (at most limitMs); false when it never did.
    bool WaitForSideloadState(int limitMs);
    // Runs `adb sideload`, reporting progress; empty when the recovery read the whole package.
    QString SendPackage();

    PhoneShape m_shape;
    mutable std::mutex m_buildLock;
    BuildIdentity m_before;
};

}  // namespace kf

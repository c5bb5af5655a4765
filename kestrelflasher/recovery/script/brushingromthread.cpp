/*
 * Runs the flash job on its thread. It checks the phone, pushes the package while a poller reports
 * the file's growing size, writes and sends the flash script, and then reboots into recovery. The
 * poller is stopped right after the push and again when Run ends. A failed push, a stop or a
 * failed script write takes the package off the phone again, and AfterScriptRemoved does the same
 * once the script has been taken away.
 */
#include "recovery/script/brushingromthread.h"

#include <QFile>
#include <QFileInfo>

#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "recovery/getmobilefilesize.h"
#include "recovery/recoveryadb.h"
#include "recovery/script/printwriter.h"

namespace kf {

CBrushingRomThread::CBrushingRomThread(QObject* parent)
    : CRecoveryJob(parent), m_pSizePoller(std::make_unique<CGetMobileFileSize>()) {}

// The thread must be over before the poller and the loop lock go.
CBrushingRomThread::~CBrushingRomThread() {
    Wait();
}

void CBrushingRomThread::SetOptions(bool backupFirst, bool wipe) {
    m_bBackupFirst = backupFirst;
    m_bWipe = wipe;
}

bool CBrushingRomThread::WriteFlashScript(const QString& path, const QDateTime& now,
                                          QString* error) const {
    return kf::WriteFlashScript(path, RomPath(), m_bBackupFirst, m_bWipe, now, error);
}

// HandedOver is reported only when the reboot was asked for, while the poller is stopped and
// Finish is called on every path.
void CBrushingRomThread::Run() {
    if (RunFlash()) {
        Report(JobStatus::HandedOver);
    }
    StopPoller();
    Finish();
}

QString CBrushingRomThread::Subject() const {
    return PackagePhonePath(RomPath());
}

PreCopyRequest CBrushingRomThread::CheckRequest() const {
    PreCopyRequest request;
    request.task = RecoveryTask::Flash;
    request.romPath = RomPath();
    request.backupFirst = m_bBackupFirst;
    return request;
}

void CBrushingRomThread::AfterScriptRemoved() {
    RemovePackage(Serial(), Subject());
}

bool CBrushingRomThread::RunFlash() {
    const QString serial = Serial();
    const QString romPath = RomPath();
    const QString phonePath = PackagePhonePath(romPath);

    if (serial.isEmpty()) {
        return Fail(QStringLiteral("no phone is connected"), QStringLiteral("没有连接手机"));
    }
    if (!CheckPhone()) {
        return false;
    }
    Report(JobStatus::Copying);

    // If the file on the phone stops growing for longer than the scaled limit, the poller calls
    // StopStalled on this job.
    m_pSizePoller->SetNotifyTarget(&Target());
    m_pSizePoller->SetSerial(serial);
    m_pSizePoller->SetPhonePath(phonePath);
    m_pSizePoller->SetStallLimit(ScaledAdbLimit(kPushStallMs), [this] { StopStalled(); });
    m_pSizePoller->Start();
    qint64 phoneSize = 0;
    const QString problem = PushRom(serial, romPath, phonePath, &phoneSize);
    // Progress stops with the copy, so every report reaches the window before the next stage.
    StopPoller();
    // Checked even after a push that succeeded, so a stop that arrived late still removes the
    // package.
    if (!problem.isEmpty() || StopRequested()) {
        // A part of the package is of no use to anyone.
        ProcessStop cleanup;
        ScopedProcessStop scope(cleanup);
        RemovePackage(serial, phonePath);
        return StopRequested() ? FailStopped() : Fail(problem);
    }
    // A last progress report carrying the package's size on the phone.
    Notify(WM_JOB_PROGRESS, 0, qintptr(phoneSize));
    Report(JobStatus::Copied);

    const QString scriptPath = ScriptPath();
    QString error;
    if (!WriteFlashScript(scriptPath, QDateTime::currentDateTime(), &error)) {
        // The local script is removed on failure, so a partial one is never sent.
        QFile::remove(scriptPath);
        RemovePackage(serial, phonePath);
        return Fail(error);
    }
    // SendScript reports its own failure.
    if (!SendScript(scriptPath)) {
        return false;
    }
    Report(JobStatus::Rebooting);
    return RebootToRecovery();
}

QString CBrushingRomThread::PushRom(const QString& serial, const QString& localPath,
                                    const QString& phonePath, qint64* phoneSize) {
    const QString output = PushToAppFolder(serial, localPath);
    Trace(output);
    return CheckPushed(output, localPath, phonePath, phoneSize);
}

void CBrushingRomThread::RemovePackage(const QString& serial, const QString& phonePath) {
    // Without its script the package would only take up the card.
    const QString said = RemovePhoneFile(serial, phonePath);
    // Any output from the removal counts as a complaint; it is only traced and does not fail the
    // job.
    if (!said.trimmed().isEmpty()) {
        Trace(QStringLiteral("could not remove %1 from the phone: %2").arg(phonePath, said));
    }
}

void CBrushingRomThread::StopPoller() {
    m_pSizePoller->Stop();
}

}  // namespace kf

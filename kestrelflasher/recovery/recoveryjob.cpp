/*
 * Runs one recovery job (flash, backup or restore) on its own thread, after Start has claimed the
 * phone through a per-serial lock file and made a private scratch folder. While Run works,
 * subclasses call the shared steps: CheckPhone, then SendScript and RebootToRecovery, and Fail or
 * FailAfterScript on any failure. Failure text, refusal and baseline are kept under m_failureLock
 * so the window can read them from another thread when a status message arrives. Finish must come
 * last: it drops the scratch folder and the lock, then posts WM_JOB_ENDED. Every running job sits
 * in a process-wide set, so a closing window can stop them and wait.
 */
#include "recovery/recoveryjob.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <set>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"
#include "recovery/adbfailure.h"
#include "recovery/getmobilefilesize.h"
#include "recovery/recoveryadb.h"

namespace kf {
namespace {

const QString kScriptName = QStringLiteral("extendedcommand");
const QString kPhoneScriptPath = QStringLiteral("/cache/recovery/extendedcommand");

// A lock file per phone in the user's private folder. flock() locks belong to the open file,
// so a second job conflicts whether it runs in this process or another, and the lock goes
// with the process if it dies.
int LockPhone(const QString& folder, const QString& serial) {
    // The serial is written as hex, so the lock file's name holds only hex digits whatever
    // characters the serial contains.
    const QString path =
        folder + QStringLiteral("phone-%1.lock").arg(QString::fromLatin1(serial.toUtf8().toHex()));
    // Returns -1 when the lock file cannot be opened and -2 when another holder has the phone, so
    // Start can tell the two apart.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking Start until the other job ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

// The jobs whose threads run, so that a closing window can stop them.
std::mutex g_runningLock;
// A job is added here in Start before its thread exists, and its thread removes it after Run
// returns; guarded by g_runningLock.
std::set<CRecoveryJob*> g_running;

}  // namespace

bool CRecoveryJob::AnyRunning() {
    std::lock_guard guard(g_runningLock);
    return !g_running.empty();
}

// Stop only signals each job; the lock is released before polling, because each job's thread needs
// it to remove itself from g_running.
bool CRecoveryJob::StopAllAndWait(int limitMs) {
    {
        std::lock_guard guard(g_runningLock);
        for (CRecoveryJob* job : g_running) {
            job->Stop();
        }
    }
    // Polls every 20 ms; returns false if any job is still running when limitMs has passed, and
    // the jobs keep running.
    const QDeadlineTimer deadline(limitMs);
    while (AnyRunning()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

CRecoveryJob::CRecoveryJob(QObject* parent) : QObject(parent) {}

// Joins the thread before closing the lock fd, so the phone stays claimed until the job's thread
// is truly over.
CRecoveryJob::~CRecoveryJob() {
    Wait();
    if (m_phoneLock >= 0) {
        ::close(m_phoneLock);
    }
}

void CRecoveryJob::SetNotifyWindow(QObject* window) {
    m_target.Set(window);
}

void CRecoveryJob::SetPhoneInfo(const PhoneInfo& phone) {
    // A phone that is not connected leaves the serial empty, and Start then takes no lock for it.
    m_strSerial = phone.nState == phoneConnected ? phone.strSerial.trimmed() : QString();
    m_strRomPath = phone.strRomPath;
}

void CRecoveryJob::Wait() {
    // The join is skipped on the job's own thread, where joining itself cannot succeed.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

// The checks run in this order so each refusal leaves nothing behind: a lock taken before a failed
// scratch folder is closed again, and no flag or registration is set until both succeeded.
bool CRecoveryJob::Start(QString* error, QString* chineseError) {
    auto refuse = [error, chineseError](const QString& why, const QString& chineseWhy) {
        if (error) {
            *error = why;
        }
        if (chineseError) {
            *chineseError = chineseWhy;
        }
        return false;
    };
    if (m_bStarted) {
        return refuse(QStringLiteral("this job has already been started"),
                      QStringLiteral("这个任务已经开始过了"));
    }
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        return refuse(QStringLiteral("no private temporary folder for the recovery script"),
                      QStringLiteral("没有可用的私有临时文件夹来存放恢复脚本"));
    }
    // Without a serial there is nothing to claim; the job then reports that no phone is there.
    if (!m_strSerial.isEmpty()) {
        // A -2 is reset to -1 so that m_phoneLock stays -1 for "no lock held" whatever the reason.
        m_phoneLock = LockPhone(folder, m_strSerial);
        if (m_phoneLock == -2) {
            m_phoneLock = -1;
            return refuse(QStringLiteral("another flash, backup or restore is already under way on "
                                         "phone %1; wait until it has ended")
                              .arg(m_strSerial),
                          QStringLiteral("手机 %1 上已经有刷机、备份或还原正在进行，请等它结束")
                              .arg(m_strSerial));
        }
        if (m_phoneLock < 0) {
            return refuse(QStringLiteral("cannot reserve phone %1 for this job").arg(m_strSerial),
                          QStringLiteral("无法为这个任务占用手机 %1").arg(m_strSerial));
        }
    }
    auto scratch = std::make_unique<QTemporaryDir>(folder + QStringLiteral("job-XXXXXX"));
    if (!scratch->isValid()) {
        if (m_phoneLock >= 0) {
            ::close(m_phoneLock);
            m_phoneLock = -1;
        }
        return refuse(
            QStringLiteral("cannot make a scratch folder for the recovery script: %1")
                .arg(scratch->errorString()),
            QStringLiteral("无法为恢复脚本建立临时文件夹：%1").arg(scratch->errorString()));
    }
    m_scratch = std::move(scratch);
    m_bStarted = true;
    // Set, and the job registered, before the thread starts, so AnyRunning and StopAllAndWait see
    // the job even if the thread has not run yet.
    m_bRunning = true;
    {
        std::lock_guard guard(g_runningLock);
        g_running.insert(this);
    }
    // Read here, so a later SetAutoDelete call does not change what this run does.
    const bool autoDelete = m_bAutoDelete;
    m_thread = std::thread([this, autoDelete] {
        {
            // The scope ends before the job leaves g_running, so a StopAllAndWait that sees no
            // running jobs finds their stop scopes already closed.
            ScopedProcessStop scope(m_stop);
            Run();
        }
        {
            std::lock_guard guard(g_runningLock);
            g_running.erase(this);
        }
        m_bRunning = false;
        if (autoDelete) {
            // The object may be gone as soon as this is posted: nothing touches it after.
            deleteLater();
        }
    });
    return true;
}

void CRecoveryJob::Notify(unsigned message, quintptr wParam, qintptr lParam) const {
    m_target.Post(message, wParam, lParam);
}

QString CRecoveryJob::ScriptPath() const {
    // Valid only from a successful Start until Finish resets m_scratch.
    return m_scratch->filePath(kScriptName);
}

void CRecoveryJob::Stop() {
    m_stop.Stop();
}

void CRecoveryJob::StopStalled() {
    // Set before the stop, so FailStopped, which runs once the stop has ended the copy, sees that
    // the stall limit caused it.
    m_bStalled = true;
    m_stop.Stop();
}

bool CRecoveryJob::FailStopped() {
    if (m_bStalled) {
        // With an unscaled limit this gives 60000 / 1000 = 60 seconds in the message.
        const QString seconds = QString::number(ScaledAdbLimit(kPushStallMs) / 1000);
        return Fail(
            QStringLiteral("the copy made no progress for %1 s and was stopped; "
                           "check the cable and try again")
                .arg(seconds),
            QStringLiteral("复制在%1秒内没有进展，已停止；请检查数据线后重试").arg(seconds));
    }
    return Fail(QStringLiteral("stopped"), QStringLiteral("已停止"));
}

QString CRecoveryJob::FailureReason(bool chinese) const {
    std::lock_guard guard(m_failureLock);
    // With chinese set, a stored Chinese text wins; an English-only failure such as "x" comes back
    // as 操作失败：“x”, and no failure at all gives an empty string.
    if (!chinese) {
        return m_strFailure;
    }
    // adb's and the phone's own words stay as they are, quoted inside a Chinese sentence.
    return !m_strFailureChinese.isEmpty() || m_strFailure.isEmpty()
               ? m_strFailureChinese
               : QStringLiteral("操作失败：“%1”").arg(m_strFailure);
}

PreCopyResult CRecoveryJob::Refusal() const {
    std::lock_guard guard(m_failureLock);
    return m_refusal;
}

RecoveryLog CRecoveryJob::Baseline() const {
    std::lock_guard guard(m_failureLock);
    return m_baseline;
}

void CRecoveryJob::SetBaseline(const RecoveryLog& baseline) {
    std::lock_guard guard(m_failureLock);
    m_baseline = baseline;
}

bool CRecoveryJob::Fail(const QString& reason, const QString& chineseReason) {
    Trace(QStringLiteral("recovery job failed: %1").arg(reason));
    {
        // Stored before Report, so the window reading FailureReason on receipt of
        // JobStatus::Failed finds it.
        std::lock_guard guard(m_failureLock);
        m_strFailure = reason;
        m_strFailureChinese = chineseReason;
    }
    Report(JobStatus::Failed);
    return false;
}

bool CRecoveryJob::CheckPhone() {
    PreCopyRequest request = CheckRequest();
    // The subclass builds the request; the serial is always this job's own.
    request.serial = m_strSerial;
    const PreCopyResult result = CheckBeforeCopy(request);
    if (result.Ok()) {
        return true;
    }
    {
        std::lock_guard guard(m_failureLock);
        // Kept before Fail reports, so Refusal() already holds it when the Failed status arrives.
        m_refusal = result;
    }
    return Fail(result.Text(false), result.Text(true));
}

QString CRecoveryJob::CheckPushed(const QString& adbOutput, const QString& localPath,
                                  const QString& phonePath, qint64* phoneSize) const {
    // adb's own failure words are quoted when DescribeAdbFailure finds any, otherwise only the
    // file name is given.
    if (!AdbTransferCompleted(adbOutput)) {
        const QString why = DescribeAdbFailure(adbOutput);
        return why.isEmpty() ? QStringLiteral("adb could not copy %1 to the phone")
                                   .arg(FileNameFromPath(localPath))
                             : QStringLiteral("copying %1 to the phone failed: %2")
                                   .arg(FileNameFromPath(localPath), why);
    }
    // The second check: the size listed on the phone must equal the local size, e.g. a 1000-byte
    // script listed as 600 yields "the phone holds 600 of the 1000 bytes of …", and an unreadable
    // listing yields "none".
    const qint64 localSize = QFileInfo(localPath).size();
    const QString listed =
        CGetMobileFileSize::ParseListedSize(CheckListLong(m_strSerial, phonePath));
    bool ok = false;
    const qint64 onPhone = listed.toLongLong(&ok);
    // *phoneSize is written whenever the listing parsed, even when the size does not match.
    if (phoneSize && ok) {
        *phoneSize = onPhone;
    }
    if (!ok || onPhone != localSize) {
        return QStringLiteral("the phone holds %1 of the %2 bytes of %3")
            .arg(ok ? QString::number(onPhone) : QStringLiteral("none"))
            .arg(localSize)
            .arg(phonePath);
    }
    return {};
}

bool CRecoveryJob::SendScript(const QString& path) {
    const QString output = PushToRecoveryCache(m_strSerial, path);
    Trace(output);
    const QString problem = CheckPushed(output, path, kPhoneScriptPath);
    // The local script is removed whether or not the copy succeeded.
    QFile::remove(path);
    // A copy that failed, or whose check came late, may still have left the script there.
    return problem.isEmpty() || FailAfterScript(problem);
}

bool CRecoveryJob::RebootToRecovery() {
    // Checked before the baseline is read, so a stop that came during the copy still takes the
    // script back.
    if (StopRequested()) {
        return FailAfterScript(QStringLiteral("stopped"), QStringLiteral("已停止"));
    }
    // Taken now, on this thread, so that only what recovery writes from here on is judged.
    const RecoveryLog baseline = ReadRecoveryLog(m_strSerial);
    {
        std::lock_guard guard(m_failureLock);
        m_baseline = baseline;
    }
    const adb::RebootResult reboot = adb::Reboot(m_strSerial, QStringLiteral("recovery"));
    // Recorded either way, so Rebooted() reports false after a refused reboot.
    m_bRebooted = reboot.accepted;
    if (!reboot.accepted) {
        const QString said = reboot.error;
        // adb's own failure words are preferred, and the reboot's error text is used only when
        // there are none.
        const QString why = DescribeAdbFailure(reboot.run.Text());
        return FailAfterScript(
            QStringLiteral("the phone did not reboot into recovery: %1")
                .arg(why.isEmpty() ? said : why),
            QStringLiteral("手机没有重启到恢复模式：%1").arg(why.isEmpty() ? said : why));
    }
    return true;
}

bool CRecoveryJob::RemoveScript() {
    // A stopped job still cleans up: these runs obey a stop of their own that nobody pulls.
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    const QString quoted = QuoteForPhoneShell(kPhoneScriptPath);
    // Up to two rounds of rm and ls; the script counts as gone only when ls says the file does not
    // exist and adb itself reported no error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Trace(RemovePhoneFile(m_strSerial, kPhoneScriptPath));
        const QString listed = ChangeShell(m_strSerial, {QStringLiteral("ls"), quoted});
        if (listed.contains(QLatin1String("No such file or directory")) &&
            !listed.contains(QLatin1String("error:"))) {
            return true;
        }
    }
    return false;
}

bool CRecoveryJob::FailAfterScript(const QString& reason, const QString& chineseReason) {
    // AfterScriptRemoved runs only when removal was confirmed, so what the script names is never
    // removed while recovery may still run it.
    if (RemoveScript()) {
        AfterScriptRemoved();
        return Fail(reason, chineseReason);
    }
    return Fail(QStringLiteral("%1. The recovery script is still in /cache/recovery: recovery "
                               "will run it at its next start. Remove it with \"adb shell rm "
                               "%2\" before the phone next enters recovery.")
                    .arg(reason, kPhoneScriptPath),
                QStringLiteral("%1。恢复脚本还留在手机的/cache/recovery里，下次进入恢复模式时会"
                               "被执行；请先用 adb shell rm %2 删除它。")
                    .arg(chineseReason.isEmpty() ? reason : chineseReason, kPhoneScriptPath));
}

void CRecoveryJob::Finish() {
    // Deletes the scratch folder and then gives up the lock before WM_JOB_ENDED, so a job started
    // in response to that message can claim the same phone.
    m_scratch.reset();
    if (m_phoneLock >= 0) {
        ::close(m_phoneLock);
        m_phoneLock = -1;
    }
    Notify(WM_JOB_ENDED);
}

}  // namespace kf

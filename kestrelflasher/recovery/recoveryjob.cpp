#include "recovery/recoveryjob.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"
#include "recovery/adbfailure.h"
#include "recovery/getmobilefilesize.h"

namespace kf {
namespace {

const QString kScriptName = QStringLiteral("extendedcommand");
const QString kPhoneScriptPath = QStringLiteral("/cache/recovery/extendedcommand");

// A lock file per phone in the user's private folder. flock() locks belong to the open file,
// so a second job conflicts whether it runs in this process or another, and the lock goes
// with the process if it dies.
int LockPhone(const QString& folder, const QString& serial) {
    const QString path =
        folder + QStringLiteral("phone-%1.lock").arg(QString::fromLatin1(serial.toUtf8().toHex()));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

}  // namespace

CRecoveryJob::CRecoveryJob(QObject* parent) : QObject(parent) {}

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
    m_strSerial = phone.nState == phoneConnected ? phone.strSerial.trimmed() : QString();
    m_strRomPath = phone.strRomPath;
}

void CRecoveryJob::Wait() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool CRecoveryJob::Start(QString* error) {
    auto refuse = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (m_bStarted) {
        return refuse(QStringLiteral("this job has already been started"));
    }
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        return refuse(QStringLiteral("no private temporary folder for the recovery script"));
    }
    // Without a serial there is nothing to claim; the job then reports that no phone is there.
    if (!m_strSerial.isEmpty()) {
        m_phoneLock = LockPhone(folder, m_strSerial);
        if (m_phoneLock == -2) {
            m_phoneLock = -1;
            return refuse(QStringLiteral("another flash, backup or restore is already under way on "
                                         "phone %1; wait until it has ended")
                              .arg(m_strSerial));
        }
        if (m_phoneLock < 0) {
            return refuse(QStringLiteral("cannot reserve phone %1 for this job").arg(m_strSerial));
        }
    }
    auto scratch = std::make_unique<QTemporaryDir>(folder + QStringLiteral("job-XXXXXX"));
    if (!scratch->isValid()) {
        if (m_phoneLock >= 0) {
            ::close(m_phoneLock);
            m_phoneLock = -1;
        }
        return refuse(QStringLiteral("cannot make a scratch folder for the recovery script: %1")
                          .arg(scratch->errorString()));
    }
    m_scratch = std::move(scratch);
    m_bStarted = true;
    m_bRunning = true;
    const bool autoDelete = m_bAutoDelete;
    m_thread = std::thread([this, autoDelete] {
        Run();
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
    return m_scratch->filePath(kScriptName);
}

QString CRecoveryJob::FailureReason() const {
    std::lock_guard guard(m_failureLock);
    return m_strFailure;
}

bool CRecoveryJob::Fail(const QString& reason) {
    Trace(QStringLiteral("recovery job failed: %1").arg(reason));
    {
        std::lock_guard guard(m_failureLock);
        m_strFailure = reason;
    }
    Notify(WM_FLASH_STATUS, 1);
    return false;
}

QString CRecoveryJob::CheckPushed(const QString& adbOutput, const QString& localPath,
                                  const QString& phonePath, qint64* phoneSize) const {
    if (!AdbTransferCompleted(adbOutput)) {
        const QString why = DescribeAdbFailure(adbOutput);
        return why.isEmpty() ? QStringLiteral("adb could not copy %1 to the phone")
                                   .arg(FileNameFromPath(localPath))
                             : QStringLiteral("copying %1 to the phone failed: %2")
                                   .arg(FileNameFromPath(localPath), why);
    }
    const qint64 localSize = QFileInfo(localPath).size();
    const QString listed = CGetMobileFileSize::ParseListedSize(AdbListLong(m_strSerial, phonePath));
    bool ok = false;
    const qint64 onPhone = listed.toLongLong(&ok);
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
    const QString output = AdbPushToRecoveryCache(m_strSerial, path);
    Trace(output);
    const QString problem = CheckPushed(output, path, kPhoneScriptPath);
    QFile::remove(path);
    return problem.isEmpty() || Fail(problem);
}

bool CRecoveryJob::RebootToRecovery() {
    // reboot prints nothing when it worked; anything it says is an error.
    const QString said = AdbRebootRecovery(m_strSerial).trimmed();
    if (said.contains(QStringLiteral("error"), Qt::CaseInsensitive)) {
        const QString why = DescribeAdbFailure(said);
        return Fail(QStringLiteral("the phone did not reboot into recovery: %1")
                        .arg(why.isEmpty() ? said : why));
    }
    return true;
}

void CRecoveryJob::Finish() {
    m_scratch.reset();
    if (m_phoneLock >= 0) {
        ::close(m_phoneLock);
        m_phoneLock = -1;
    }
    Notify(WM_JOB_ENDED);
}

}  // namespace kf

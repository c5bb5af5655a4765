/*
 * Runs CTwrpJob's script-file flow. RunJob names the backup and checks the phone, then pushes the
 * package for a flash. It next writes an openrecoveryscript locally and places it in TWRP's folder
 * through the card and root. Finally it records the current kept log as a baseline and reboots
 * into recovery. m_packageCopied and the shape's su flavour and cache flag tie PlaceScript,
 * RemoveTwrpScript, FailAfterTwrpScript and RemovePackage together, so a failure after the script
 * lands tries to take back both the script and the package.
 */
#include "recovery/twrpjob.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "devicelink/adbclient.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "platform/trace.h"
#include "recovery/openrecoveryscript.h"
#include "recovery/printwriter.h"
#include "recovery/twrplog.h"

namespace kf {
namespace {

// Everything TWRP backs up here: system, data, boot.
const QString kBackupLetters = QStringLiteral("SDB");
// The phone path that PlaceScript checks the pushed script against and deletes afterwards; its
// file name also names the local script.
const QString kCardScript = QStringLiteral("/sdcard/KestrelFlasher/openrecoveryscript");

}  // namespace

CTwrpJob::CTwrpJob(RecoveryTask task, QObject* parent) : CRecoveryJob(parent), m_task(task) {}

CTwrpJob::~CTwrpJob() {
    Wait();
}

void CTwrpJob::SetOptions(bool backupFirst, bool wipe) {
    m_bBackupFirst = backupFirst;
    m_bWipe = wipe;
}

QString CTwrpJob::Subject() const {
    // For Backup and Flash, m_backupName is only filled once RunJob has started.
    return m_task == RecoveryTask::Flash ? PackagePhonePath(PackagePath()) : m_backupName;
}

PreCopyRequest CTwrpJob::CheckRequest() const {
    PreCopyRequest request;
    request.task = m_task;
    request.romPath = PackagePath();
    // A backup request only counts for a flash, even if the option was set for another task.
    request.backupFirst = m_task == RecoveryTask::Flash && m_bBackupFirst;
    request.backupName = m_backupName;
    request.twrp = true;
    request.twrpSerial = ProbeSerialNumber(Serial());
    return request;
}

void CTwrpJob::Run() {
    // HandedOver is reported only on success, and Finish runs on both outcomes.
    if (RunJob()) {
        Report(JobStatus::HandedOver);
    }
    Finish();
}

QStringList CTwrpJob::AsRoot(const QStringList& words) const {
    // Example: {"ls", "/x/y"} becomes su -c with 'ls /x/y' quoted as one word under dashC, or su 0
    // ls /x/y under uidFirst. adbdRoot and none return the words unchanged.
    switch (m_shape.su) {
        case SuFlavour::dashC:
            return {QStringLiteral("su"), QStringLiteral("-c"),
                    QuoteForPhoneShell(words.join(QLatin1Char(' ')))};
        case SuFlavour::uidFirst:
            return QStringList{QStringLiteral("su"), QStringLiteral("0")} + words;
        case SuFlavour::adbdRoot:
        case SuFlavour::none:
            break;
    }
    return words;
}

QStringList CTwrpJob::Statements(QString* error) const {
    QStringList statements;
    switch (m_task) {
        case RecoveryTask::Flash:
            // A flash runs its statements in this order: backup, then wipe data, cache and dalvik,
            // then install. Every builder gets the same error pointer.
            if (m_bBackupFirst) {
                statements << OrsBackup(kBackupLetters, m_backupName, error);
            }
            if (m_bWipe) {
                statements << OrsWipeStatement(OrsWipe::Data) << OrsWipeStatement(OrsWipe::Cache)
                           << OrsWipeStatement(OrsWipe::Dalvik);
            }
            statements << OrsInstall(Subject(), error);
            break;
        case RecoveryTask::Backup:
            statements << OrsBackup(kBackupLetters, m_backupName, error);
            break;
        case RecoveryTask::Restore:
            statements << OrsRestore(m_backupName, kBackupLetters, error);
            break;
    }
    return statements;
}

bool CTwrpJob::RunJob() {
    const QString serial = Serial();
    if (serial.isEmpty()) {
        return Fail(QStringLiteral("no phone is connected"), QStringLiteral("没有连接手机"));
    }
    if (m_task != RecoveryTask::Restore) {
        // Set before Statements and Subject read it; a restore keeps the name it was given.
        m_backupName = TwrpBackupNameForTime(QDateTime::currentDateTime());
    }
    if (!CheckPhone()) {
        return false;
    }
    if (m_task == RecoveryTask::Flash) {
        Report(JobStatus::Copying);
        const QString output = AdbPushToAppFolder(serial, PackagePath());
        Trace(output);
        // Set before the check so that even a partial push is removed on failure.
        m_packageCopied = true;
        qint64 phoneSize = 0;
        const QString problem = CheckPushed(output, PackagePath(), Subject(), &phoneSize);
        // Stopping is checked only once the push has returned.
        if (!problem.isEmpty() || StopRequested()) {
            RemovePackage();
            return StopRequested() ? Fail(QStringLiteral("stopped"), QStringLiteral("已停止"))
                                   : Fail(problem);
        }
        // For a flash the progress carries the package's size on the phone; other tasks get a
        // plain 50.
        Notify(WM_JOB_PROGRESS, 0, qintptr(phoneSize));
        Report(JobStatus::Copied);
    } else {
        Notify(WM_JOB_PROGRESS, 0, 50);
    }
    QString error;
    // The local script sits beside ScriptPath under kCardScript's file name.
    const QString local =
        QFileInfo(ScriptPath()).absolutePath() + QLatin1Char('/') + FileNameFromPath(kCardScript);
    // Nothing has reached TWRP's folder yet, so removing the local file and the package is enough.
    if (!WriteOpenRecoveryScript(local, Statements(&error), &error)) {
        QFile::remove(local);
        RemovePackage();
        return Fail(error);
    }
    if (!PlaceScript(local)) {
        return false;
    }
    // Past this point a stop has to take the placed script back as well.
    if (StopRequested()) {
        return FailAfterTwrpScript(QStringLiteral("stopped"), QStringLiteral("已停止"));
    }
    // Only what TWRP writes from here on is judged.
    const TwrpLogRead kept = ReadTwrpLog(serial, false, CachePresent());
    SetBaseline({kept.complete, kept.text});
    Report(JobStatus::Rebooting);
    const adb::RebootResult reboot = adb::Reboot(serial, QStringLiteral("recovery"));
    if (!reboot.accepted) {
        const QString said = reboot.error;
        return FailAfterTwrpScript(
            QStringLiteral("the phone did not reboot into recovery: %1").arg(said),
            QStringLiteral("手机没有重启到恢复模式：%1").arg(said));
    }
    if (m_task != RecoveryTask::Flash) {
        Notify(WM_JOB_PROGRESS, 0, 100);
    }
    return true;
}

bool CTwrpJob::PlaceScript(const QString& localPath) {
    const QString serial = Serial();
    const QString target = OpenRecoveryScriptPath(CachePresent());
    // Only root may write TWRP's folder: the script goes there through the card.
    const QString pushed = AdbPushToAppFolder(serial, localPath);
    const QString problem = CheckPushed(pushed, localPath, kCardScript);
    // The local script is deleted right after the push, whatever the push's result.
    QFile::remove(localPath);
    const QString& cardCopy = kCardScript;
    if (!problem.isEmpty()) {
        AdbRemoveFile(serial, cardCopy);
        RemovePackage();
        return Fail(problem);
    }
    // Everything before the last slash: a target of /a/b/openrecoveryscript gives /a/b. mkdir's
    // output is ignored; the ls below decides success.
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    AdbShell(serial, AsRoot({QStringLiteral("mkdir"), QStringLiteral("-p"), folder}),
             kLongAdbLimit);
    const QString copied =
        AdbShell(serial, AsRoot({QStringLiteral("cp"), cardCopy, target}), kLongAdbLimit);
    // The card copy is removed before checking, so no copy stays on the card either way.
    AdbRemoveFile(serial, cardCopy);
    const QString listed = AdbShell(serial, AsRoot({QStringLiteral("ls"), target}), kLongAdbLimit);
    // Success means ls printed exactly the target path. The reason given is cp's output, or ls's
    // when cp said nothing.
    if (listed.trimmed() != target) {
        Trace(copied + listed);
        return FailAfterTwrpScript(
            QStringLiteral("TWRP's script could not be put in %1 as root: %2")
                .arg(target, copied.trimmed().isEmpty() ? listed.trimmed() : copied.trimmed()),
            QStringLiteral("无法以 Root 权限把 TWRP 脚本放到 %1").arg(target));
    }
    return true;
}

bool CTwrpJob::RemoveTwrpScript() {
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    const QString target = OpenRecoveryScriptPath(CachePresent());
    // Two rounds of rm followed by ls. The script counts as gone only when ls reports a missing
    // file and adb raised no error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        AdbShell(Serial(), AsRoot({QStringLiteral("rm"), target}), kLongAdbLimit);
        const QString listed =
            AdbShell(Serial(), AsRoot({QStringLiteral("ls"), target}), kLongAdbLimit);
        if (listed.contains(QLatin1String("No such file or directory")) &&
            !listed.contains(QLatin1String("error:"))) {
            return true;
        }
    }
    return false;
}

bool CTwrpJob::FailAfterTwrpScript(const QString& reason, const QString& chineseReason) {
    const QString target = OpenRecoveryScriptPath(CachePresent());
    // The package is removed only when the script is confirmed gone; otherwise both stay on the
    // phone and the message names the script's place.
    if (RemoveTwrpScript()) {
        RemovePackage();
        return Fail(reason, chineseReason);
    }
    return Fail(QStringLiteral("%1. TWRP's script is still in %2: TWRP will run it at its next "
                               "start. Remove it as root before the phone next enters recovery.")
                    .arg(reason, target),
                QStringLiteral("%1。TWRP 脚本还留在手机的 %2，下次进入恢复模式时会被执行；"
                               "请先以 Root 权限删除它。")
                    .arg(chineseReason.isEmpty() ? reason : chineseReason, target));
}

void CTwrpJob::RemovePackage() {
    // Nothing is done unless a push was attempted.
    if (!m_packageCopied) {
        return;
    }
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    // Any output from the removal counts as a complaint. It is traced, and the job's outcome is
    // not changed.
    const QString said = AdbRemoveFile(Serial(), Subject());
    if (!said.trimmed().isEmpty()) {
        Trace(QStringLiteral("could not remove %1 from the phone: %2").arg(Subject(), said));
    }
}

}  // namespace kf

/*
 * Runs a flash, backup or restore through TWRP in one of two ways, chosen by m_bScriptFile.
 * RunScriptFile copies the package when flashing, writes an OpenRecoveryScript, places it as root
 * and reboots into recovery so TWRP runs it on start. RunLive reboots into recovery, confirms
 * TWRP, copies the package and runs each statement with the `twrp` command, judging it from TWRP's
 * output or log and storing the live verdict. m_packageCopied limits package removal to once per
 * copy, and FailAfterTwrpScript reports a script left on the phone.
 */
#include "recovery/twrp/twrpjob.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "devicelink/adbclient.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "platform/trace.h"
#include "recovery/flashsession.h"
#include "recovery/getmobilefilesize.h"
#include "recovery/pathverdict.h"
#include "recovery/recoveryadb.h"
#include "recovery/script/printwriter.h"
#include "recovery/twrp/openrecoveryscript.h"
#include "recovery/twrp/twrpbackups.h"
#include "recovery/twrp/twrpdetect.h"
#include "recovery/twrp/twrplogread.h"

namespace kf {
namespace {

// Everything TWRP backs up here: system, data, boot.
const QString kBackupLetters = QStringLiteral("SDB");
// The card path the script passes through; its file name also names the local copy written beside
// ScriptPath.
const QString kCardScript = QStringLiteral("/sdcard/KestrelFlasher/openrecoveryscript");
// TWRP starts in well under a minute, but an encrypted phone waits for its owner's password.
constexpr int kTwrpAppearMs = 3 * 60 * 1000;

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
    // For a flash the subject is the package's path on the phone; otherwise it is the TWRP backup
    // folder name.
    return m_task == RecoveryTask::Flash ? PackagePhonePath(PackagePath()) : m_backupName;
}

PreCopyRequest CTwrpJob::CheckRequest() const {
    PreCopyRequest request;
    request.task = m_task;
    request.romPath = PackagePath();
    request.backupFirst = m_task == RecoveryTask::Flash && m_bBackupFirst;
    request.backupName = m_backupName;
    request.twrp = true;
    request.twrpSerial = ProbeSerialNumber(Serial());
    return request;
}

void CTwrpJob::Run() {
    if (RunJob()) {
        Report(JobStatus::HandedOver);
    }
    Finish();
}

// dashC passes the joined command to `su -c` as one quoted string, uidFirst puts `su 0` before the
// words, and adbdRoot and none return the words unchanged.
static QStringList AsRootWords(SuFlavour su, const QStringList& words) {
    switch (su) {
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

QStringList CTwrpJob::AsRoot(const QStringList& words) const {
    return AsRootWords(m_shape.su, words);
}

// A builder that refuses sets *error and still appends its empty string; RunLive checks error, and
// the script writer refuses the empty line. For a flash the order is backup, then wipes, then
// install, so the backup is taken before data is erased.
QStringList CTwrpJob::Statements(QString* error) const {
    QStringList statements;
    switch (m_task) {
        case RecoveryTask::Flash:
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
        // A fresh name in TWRP's form is made from the current local time for a flash and a backup
        // alike; a restore uses the name it already holds.
        m_backupName = TwrpBackupNameForTime(QDateTime::currentDateTime());
    }
    if (!CheckPhone()) {
        return false;
    }
    return m_bScriptFile ? RunScriptFile() : RunLive();
}

// `live` turns on the progress poller, which follows the file's size on the phone and calls
// StopStalled after the scaled stall limit; the script-file path pushes without progress.
bool CTwrpJob::CopyPackage(bool live) {
    const QString serial = Serial();
    Report(JobStatus::Copying);
    CGetMobileFileSize poller;
    if (live) {
        poller.SetNotifyTarget(&Target());
        poller.SetSerial(serial);
        poller.SetPhonePath(Subject());
        poller.SetStallLimit(ScaledAdbLimit(kPushStallMs), [this] { StopStalled(); });
        poller.Start();
    }
    const QString output = PushToAppFolder(serial, PackagePath());
    if (live) {
        poller.Stop();
    }
    Trace(output);
    // Set before the push is checked, so even a partial file on the phone is removed by
    // RemovePackage.
    m_packageCopied = true;
    qint64 phoneSize = 0;
    // After a stop the push is not checked, and the stop takes precedence over any push problem in
    // the failure.
    const QString problem =
        StopRequested() ? QString() : CheckPushed(output, PackagePath(), Subject(), &phoneSize);
    if (!problem.isEmpty() || StopRequested()) {
        RemovePackage();
        if (live) {
            // Only the live path is already in recovery at this point, so only it brings the phone
            // back.
            BringBack();
        }
        return StopRequested() ? FailStopped() : Fail(problem);
    }
    // Progress ends at the size, in bytes, that CheckPushed found on the phone.
    Notify(WM_JOB_PROGRESS, 0, qintptr(phoneSize));
    Report(JobStatus::Copied);
    return true;
}

bool CTwrpJob::RunScriptFile() {
    const QString serial = Serial();
    if (m_task == RecoveryTask::Flash) {
        if (!CopyPackage(false)) {
            return false;
        }
    } else {
        // With no package to copy, progress jumps to 50 at once and to 100 after the reboot.
        Notify(WM_JOB_PROGRESS, 0, 50);
    }
    QString error;
    const QString local =
        QFileInfo(ScriptPath()).absolutePath() + QLatin1Char('/') + FileNameFromPath(kCardScript);
    if (!WriteOpenRecoveryScript(local, Statements(&error), &error)) {
        QFile::remove(local);
        RemovePackage();
        return Fail(error);
    }
    if (!PlaceScript(local)) {
        return false;
    }
    if (StopRequested()) {
        return FailAfterTwrpScript(QStringLiteral("stopped"), QStringLiteral("已停止"));
    }
    // Only what TWRP writes from here on is judged.
    const TwrpLogRead kept = ReadTwrpLog(serial, false, CachePresent());
    // The baseline keeps whether the log read was complete, together with its text, for a later
    // verdict to compare against.
    SetBaseline({kept.complete, kept.text});
    Report(JobStatus::Rebooting);
    const adb::RebootResult reboot = adb::Reboot(serial, QStringLiteral("recovery"));
    // A refused reboot still leaves the script in TWRP's folder, so the failure goes through
    // FailAfterTwrpScript, which tries to remove it.
    if (reboot.accepted) {
        NoteRebooted();
    } else {
        const QString said = reboot.error;
        return FailAfterTwrpScript(
            QStringLiteral("the phone did not reboot into recovery: %1").arg(said),
            QStringLiteral("手机没有重启到恢复模式：%1").arg(said));
    }
    // A flash's progress is counted in package bytes and was already completed by CopyPackage, so
    // only the other tasks get 100.
    if (m_task != RecoveryTask::Flash) {
        Notify(WM_JOB_PROGRESS, 0, 100);
    }
    return true;
}

bool CTwrpJob::PlaceScript(const QString& localPath) {
    const QString serial = Serial();
    const QString target = OpenRecoveryScriptPath(CachePresent());
    // Only root may write TWRP's folder: the script goes there through the card.
    const QString pushed = PushToAppFolder(serial, localPath);
    const QString problem = CheckPushed(pushed, localPath, kCardScript);
    QFile::remove(localPath);
    const QString& cardCopy = kCardScript;
    if (!problem.isEmpty()) {
        RemovePhoneFile(serial, cardCopy);
        RemovePackage();
        return Fail(problem);
    }
    // The target's parent folder, e.g. /cache/recovery for /cache/recovery/openrecoveryscript;
    // `mkdir -p` also succeeds when the folder already exists.
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    ChangeShell(serial, AsRoot({QStringLiteral("mkdir"), QStringLiteral("-p"), folder}));
    // The card copy is removed right after the copy, before the result is checked.
    const QString copied = ChangeShell(serial, AsRoot({QStringLiteral("cp"), cardCopy, target}));
    RemovePhoneFile(serial, cardCopy);
    const QString listed = ChangeShell(serial, AsRoot({QStringLiteral("ls"), target}));
    // Success is judged by `ls` echoing exactly the target path, not by cp's output; any other
    // answer counts as failure and leads to an attempt to remove the script.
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
    return RemoveTwrpScriptFile(Serial(), m_shape.su, CachePresent());
}

// Makes two attempts, each running rm and then ls. It succeeds only when ls reports the file
// missing without an adb error, so a phone that cannot be reached fails both attempts.
bool RemoveTwrpScriptFile(const QString& serial, SuFlavour su, bool cachePresent) {
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    const QString target = OpenRecoveryScriptPath(cachePresent);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ChangeShell(serial, AsRootWords(su, {QStringLiteral("rm"), target}));
        const QString listed = ChangeShell(serial, AsRootWords(su, {QStringLiteral("ls"), target}));
        if (listed.contains(QLatin1String("No such file or directory")) &&
            !listed.contains(QLatin1String("error:"))) {
            return true;
        }
    }
    return false;
}

bool CTwrpJob::FailAfterTwrpScript(const QString& reason, const QString& chineseReason) {
    const QString target = OpenRecoveryScriptPath(CachePresent());
    // The package is removed only once the script is gone; a script left behind keeps the package
    // it names.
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
    // Guarded by m_packageCopied, so repeated cleanup paths remove the file at most once per copy.
    if (!m_packageCopied) {
        return;
    }
    m_packageCopied = false;
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    const QString said = RemovePhoneFile(Serial(), Subject());
    if (!said.trimmed().isEmpty()) {
        Trace(QStringLiteral("could not remove %1 from the phone: %2").arg(Subject(), said));
    }
}

std::optional<RecoveryVerdict> CTwrpJob::LiveVerdict() const {
    // The job thread writes the verdict under this lock; it stays unset until RunLive has run its
    // statements.
    std::lock_guard guard(m_verdictLock);
    return m_live;
}

void CTwrpJob::SetLiveVerdict(const RecoveryVerdict& verdict) {
    std::lock_guard guard(m_verdictLock);
    m_live = verdict;
}

void CTwrpJob::BringBack() {
    ProcessStop cleanup;
    ScopedProcessStop scope(cleanup);
    const QString said = RebootPhone(Serial());
    if (!said.isEmpty()) {
        Trace(QStringLiteral("could not restart the phone from recovery: %1").arg(said));
    }
}

RecoveryVerdict CTwrpJob::RunStatement(const QString& statement, RecoveryTask judgedAs) {
    // Splits the statement at the first blank, making the keyword one word and the rest one quoted
    // argument. For example, "install /sdcard/My Rom.zip" gives twrp, install and the quoted path.
    // With no blank, indexOf gives -1 and left(-1) is the whole statement.
    const qsizetype blank = statement.indexOf(QLatin1Char(' '));
    QStringList words{QStringLiteral("twrp"), statement.left(blank)};
    if (blank > 0) {
        words << QuoteForPhoneShell(statement.mid(blank + 1));
    }
    const QStringList cat{QStringLiteral("cat"), QStringLiteral("/tmp/recovery.log")};
    // The log is read before the command, so that the second parse can be given it together with
    // the log from after.
    const QString before = CheckShell(Serial(), cat);
    // A backup or an install takes as long as it takes; a stop ends it.
    const QString said = ChangeShell(Serial(), words, adb::kTransfer);
    Trace(said);
    if (StopRequested()) {
        return {RecoveryVerdict::Stopped, {}};
    }
    // Wipe lines are judged from the command's output alone: success needs TWRP's end-of-script
    // line and none of the failure patterns, and "error: " counts only at the start of a line.
    if (statement.startsWith(QLatin1String("wipe "))) {
        static const QRegularExpression failed(
            QStringLiteral(R"(Unrecognized|Unable to wipe|Failed to wipe|^error: )"),
            QRegularExpression::MultilineOption);
        if (said.contains(QLatin1String("Done processing script file")) &&
            !failed.match(said).hasMatch()) {
            return {RecoveryVerdict::Succeeded, {}};
        }
        return {RecoveryVerdict::Failed, {said.trimmed()}};
    }
    const TwrpAction action = judgedAs == RecoveryTask::Flash    ? TwrpAction::Install
                              : judgedAs == RecoveryTask::Backup ? TwrpAction::Backup
                                                                 : TwrpAction::Restore;
    const QString subject = action == TwrpAction::Install ? Subject() : QString();
    TwrpVerdict verdict = ParseTwrpVerdict(said, QString(), action, subject);
    // An Unknown or NotRun result from the direct output leads to a second parse of the full log,
    // with the earlier log passed alongside.
    if (verdict.outcome == RecoveryOutcome::Unknown || verdict.outcome == RecoveryOutcome::NotRun) {
        // TWRP's answer was cut (adb, a terminal): its own log has the whole story.
        const QString after = CheckShell(Serial(), cat);
        verdict = ParseTwrpVerdict(after, before, action, subject);
    }
    return VerdictFromTwrp(verdict);
}

bool CTwrpJob::RunLive() {
    const QString serial = Serial();
    const auto stopped = [this] { return StopRequested(); };
    // A phone already in recovery is not rebooted; its recovery is still checked for TWRP below.
    if (ListedPhoneState(serial) != QLatin1String("recovery")) {
        Report(JobStatus::Rebooting);
        const QString said = RebootPhone(serial, QStringLiteral("recovery"));
        if (!said.isEmpty()) {
            return Fail(QStringLiteral("the phone did not reboot into recovery: %1").arg(said),
                        QStringLiteral("手机没有重启到恢复模式：%1").arg(said));
        }
        NoteRebooted();
    }
    const int appearSeconds = ScaledAdbLimit(kTwrpAppearMs) / 1000;
    if (!WaitForPhoneState(serial, QStringLiteral("recovery"), kTwrpAppearMs, stopped)) {
        // Nothing was sent: whatever recovery the phone is in has nothing to run.
        if (StopRequested()) {
            BringBack();
            return FailStopped();
        }
        // The restart runs in its own stop scope. An empty answer means the restart was accepted,
        // and only a failed restart adds the power-key hint.
        const QString said = [this] {
            ProcessStop cleanup;
            ScopedProcessStop scope(cleanup);
            return RebootPhone(Serial());
        }();
        const QString restart = said.isEmpty()
                                    ? QString()
                                    : QStringLiteral("; hold the power key to restart the phone");
        const QString restartChinese =
            said.isEmpty() ? QString() : QStringLiteral("；请长按电源键重启手机");
        return Fail(QStringLiteral("The phone's recovery is not TWRP: no TWRP appeared in adb "
                                   "within %1 s. Nothing was changed%2.")
                        .arg(appearSeconds)
                        .arg(restart),
                    QStringLiteral("这部手机的Recovery不是TWRP：%1秒内没有出现TWRP的adb。"
                                   "手机上什么都没有改动%2。")
                        .arg(appearSeconds)
                        .arg(restartChinese));
    }
    // A recovery that reached adb but does not answer as TWRP is restarted before anything is
    // copied.
    if (!RecoveryIsTwrp(serial)) {
        ProcessStop cleanup;
        ScopedProcessStop scope(cleanup);
        const QString said = RebootPhone(serial);
        return Fail(QStringLiteral("The phone's recovery is not TWRP. Nothing was changed; %1")
                        .arg(said.isEmpty()
                                 ? QStringLiteral("the phone was restarted")
                                 : QStringLiteral("restart it with its power key (%1)").arg(said)),
                    QStringLiteral("这部手机的Recovery不是TWRP。手机上什么都没有改动；%1")
                        .arg(said.isEmpty() ? QStringLiteral("手机已重新启动")
                                            : QStringLiteral("请长按电源键重启手机")));
    }
    if (m_task == RecoveryTask::Flash) {
        if (!CopyPackage(true)) {
            return false;
        }
    } else {
        Notify(WM_JOB_PROGRESS, 0, 50);
    }
    QString error;
    const QStringList statements = Statements(&error);
    // Any refused statement sets error, so nothing is run and the copied package is removed.
    if (!error.isEmpty()) {
        RemovePackage();
        BringBack();
        return Fail(error);
    }
    RecoveryVerdict verdict{RecoveryVerdict::Succeeded, {}};
    for (const QString& statement : statements) {
        // Each statement is judged by its keyword. Wipes fall to Flash here, and RunStatement
        // catches them first by their "wipe " prefix.
        const RecoveryTask judgedAs =
            statement.startsWith(QLatin1String("backup "))    ? RecoveryTask::Backup
            : statement.startsWith(QLatin1String("restore ")) ? RecoveryTask::Restore
                                                              : RecoveryTask::Flash;
        verdict = RunStatement(statement, judgedAs);
        // The first statement that does not succeed ends the loop; for example, a failed backup
        // keeps the wipes and the install from running.
        if (verdict.outcome != RecoveryVerdict::Succeeded) {
            break;
        }
    }
    if (verdict.outcome == RecoveryVerdict::Stopped) {
        // TWRP may still be at work: a restart now could cut an install in half.
        return Fail(QStringLiteral("stopped; the phone is still in TWRP, which may go on with "
                                   "the step it had begun; restart it from TWRP's menu when "
                                   "TWRP is idle"),
                    QStringLiteral("已停止；手机还在TWRP中，TWRP可能仍在完成已开始的步骤；"
                                   "请等TWRP空闲后在它的菜单中重启"));
    }
    // Reached after success and after failure alike, once TWRP has finished with the package.
    RemovePackage();
    if (verdict.outcome == RecoveryVerdict::Succeeded && m_task == RecoveryTask::Backup) {
        // The size is looked up in the folder named by ro.serialno as read in TWRP now, by
        // matching the generated backup name.
        const QString twrpSerial =
            CheckShell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.serialno")})
                .trimmed();
        for (const BackupEntry& entry : ReadTwrpBackupList(serial, twrpSerial).entries) {
            if (entry.strName.trimmed() == m_backupName) {
                verdict.backupBytes = entry.nBytes;
            }
        }
    }
    // The verdict is stored before the restart, and RunLive still returns true, so a failed
    // statement is reported through the verdict rather than through Fail.
    SetLiveVerdict(verdict);
    Report(JobStatus::Rebooting);
    BringBack();
    NoteRebooted();
    if (m_task != RecoveryTask::Flash) {
        Notify(WM_JOB_PROGRESS, 0, 100);
    }
    return true;
}

}  // namespace kf

/*
 * Shared steps for the commands that run a recovery job: choosing the phone from adb's list,
 * taking --wait, --wait-limit and --method out of the arguments, and running the job while
 * reporting what it does. RunRecoverySession sends the job's notifications to a JobWatcher and
 * runs a local event loop. The watcher turns status, progress and end messages into stage lines, a
 * progress bar and a verdict, and quits the loop when the job ends. The session then returns at
 * once or, with --wait or a live TWRP verdict, turns recovery's verdict into the exit code.
 */
#include "recoveryrun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "adbtool.h"
#include "command.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "progressprinter.h"
#include "recovery/flashsession.h"
#include "recovery/recoveryjob.h"
#include "recovery/script/backuplist.h"
#include "recovery/twrp/twrpdetect.h"

namespace kfcli {
namespace {

// Recovery takes 5 to 15 minutes for a full ROM or backup; past this something is wrong.
constexpr int kDefaultWaitSeconds = 20 * 60;

// Receives the job's messages on the main thread and tells the user.
class JobWatcher : public QObject {
public:
    // packageSize is the byte total for the copy bar; 0 or less makes Progress read values as per
    // cent instead. m_job is held by reference, so the job must outlive the watcher.
    JobWatcher(QEventLoop& loop, const kf::CRecoveryJob& job, qint64 packageSize, bool waiting)
        : m_loop(loop),
          m_job(job),
          m_packageSize(packageSize),
          m_waiting(waiting),
          m_sideload(job.Method() == kf::RecoveryMethod::Sideload),
          m_twrp(job.Method() == kf::RecoveryMethod::Twrp),
          m_progress(m_sideload ? QStringLiteral("sent") : QStringLiteral("copied")) {
        m_progress.SetTotal(packageSize);
    }

    // A failure reported after the handover still counts as not handed over.
    bool HandedToRecovery() const { return m_handedOver && !m_failed; }

    // Every application message is consumed here, even ones with no case below; other events go to
    // QObject as usual.
    bool event(QEvent* e) override {
        if (!kf::AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        const auto* m = static_cast<kf::AppMessageEvent*>(e);
        switch (m->message) {
            case kf::WM_FLASH_STATUS:
                Status(kf::JobStatusOf(m->wParam));
                break;
            case kf::WM_JOB_PROGRESS:
                Progress(m->lParam);
                break;
            case kf::WM_JOB_ENDED:
                EndBar();
                m_loop.quit();
                break;
            default:
                break;
        }
        return true;
    }

private:
    // A stage line (not with --quiet).
    void Line(const QString& text) { m_progress.Note(text); }

    // The job's last word, printed even with --quiet; with --wait recovery's verdict is that.
    void Verdict(const QString& text) {
        // With --wait, the real verdict comes later from RunRecoverySession, so the handover text
        // is only a stage line and --quiet hides it.
        if (m_waiting) {
            Line(text);
            return;
        }
        EndBar();
        m_out << text << Qt::endl;
    }

    void EndBar() { m_progress.Finish(); }

    // Until recovery's verdict nothing here may sound like the job worked.
    QString Handover() const {
        if (m_sideload) {
            return m_waiting ? QStringLiteral(
                                   "The recovery installs the package and restarts "
                                   "the phone.")
                             : QStringLiteral(
                                   "The recovery installs the package and restarts the phone; "
                                   "keep it connected until it has restarted (--wait reports "
                                   "whether it worked).");
        }
        if (m_job.LiveVerdict()) {
            return QStringLiteral("TWRP is done; the phone is restarting into Android.");
        }
        if (m_waiting) {
            return QStringLiteral("The phone is rebooting into recovery.");
        }
        return QStringLiteral(
            "The phone is rebooting into recovery, which does the rest on its own; keep it "
            "connected until it has restarted (--wait reports whether it worked).");
    }

    void Status(kf::JobStatus status) {
        switch (status) {
            case kf::JobStatus::Copying:
                Line(m_sideload ? QStringLiteral("Sending the package by adb sideload...")
                                : QStringLiteral("Copying the package to the phone..."));
                break;
            case kf::JobStatus::Copied:
                Line(m_sideload ? QStringLiteral("The recovery has read the whole package.")
                                : QStringLiteral("The package is on the phone."));
                break;
            case kf::JobStatus::Rebooting:
                // A TWRP job with no live verdict announces its first reboot with the TWRP check.
                // A later reboot of that job falls to the last branch and uses the script wording.
                // With a live verdict, the reboot is into Android.
                if (m_twrp && !m_job.LiveVerdict() && !m_rebootSaid) {
                    Line(
                        QStringLiteral("Rebooting the phone into recovery; TWRP is confirmed "
                                       "there before anything is sent..."));
                } else if (m_twrp && m_job.LiveVerdict()) {
                    Line(QStringLiteral("Restarting the phone into Android..."));
                } else {
                    Line(m_sideload ? QStringLiteral("Rebooting the phone into sideload mode...")
                                    : QStringLiteral("Recovery script sent; rebooting the phone "
                                                     "into recovery..."));
                }
                m_rebootSaid = true;
                break;
            case kf::JobStatus::ChooseApplyFromAdb:
                Line(QStringLiteral(
                    "The phone is in recovery: choose \"Apply update from ADB\" there with the "
                    "volume keys and confirm with the power key; the package is sent once the "
                    "phone waits for it."));
                break;
            case kf::JobStatus::HandedOver:
                m_handedOver = true;
                Verdict(Handover());
                break;
            case kf::JobStatus::Failed: {
                m_failed = true;
                EndBar();
                // Flushed before Fail writes to stderr, so earlier stdout lines come out first
                // when both streams share a terminal.
                m_out.flush();
                // A refusal is told apart by the job's refusal status and takes precedence over
                // whether the phone was rebooted.
                const bool refused = !m_job.Refusal().Ok();
                Fail(m_job.FailureReason());
                // Only what happened: a job that failed after a reboot says so. Printed even
                // with --quiet: it is the verdict.
                m_out << (refused ? QStringLiteral("Refused: nothing was copied and the phone "
                                                   "was not rebooted.")
                          : m_job.Rebooted()
                              ? QStringLiteral("Failed after the phone was rebooted.")
                              : QStringLiteral("Failed; the phone was not rebooted."))
                      << Qt::endl;
                break;
            }
        }
    }

    void Progress(qint64 value) {
        if (m_packageSize <= 0) {
            // Backup and restore report per cent.
            if (value == 50) {
                Line(QStringLiteral("Recovery script written; sending it to the phone..."));
            } else if (value >= 100) {
                m_handedOver = true;
                Verdict(Handover());
            }
            return;
        }
        m_progress.Update(value);
    }

    QEventLoop& m_loop;
    const kf::CRecoveryJob& m_job;
    QTextStream m_out{stdout};
    const qint64 m_packageSize;
    const bool m_waiting;
    const bool m_sideload;
    const bool m_twrp;
    ProgressPrinter m_progress;
    bool m_rebootSaid = false;
    bool m_handedOver = false;
    bool m_failed = false;
};

}  // namespace

std::optional<int> ChoosePhone(QStringList& args, QString* serial, bool inRecoveryToo) {
    // A failure from RequireAdbTool ends the choice before the arguments are touched.
    if (const auto failed = RequireAdbTool()) {
        return failed;
    }
    QString wanted;
    const qsizetype at = args.indexOf(QStringLiteral("-s"));
    if (at >= 0) {
        // A trailing -s with no serial is a usage error, with exit code 2.
        if (at + 1 >= args.size()) {
            return Fail(QStringLiteral("-s needs a serial number"), 2);
        }
        wanted = args[at + 1];
        args.remove(at, 2);
    }
    // This one listing is parsed twice below, so both passes see the same snapshot of adb's state.
    const QString devices = kf::AdbDevices();
    // A phone already in a recovery (TWRP, or one that takes a sideload) is one the jobs can use.
    QStringList ready;
    for (const kf::ListedPhone& phone : kf::ParseDeviceList(devices)) {
        // Example: phone A is in state device and B is in recovery. Without inRecoveryToo only A
        // is ready and is chosen; with it both are ready, and the command asks for -s.
        if (phone.state == QLatin1String("device") ||
            (inRecoveryToo && (phone.state == QLatin1String("recovery") ||
                               phone.state == QLatin1String("sideload")))) {
            ready << phone.serial;
        }
    }
    if (!wanted.isEmpty()) {
        if (ready.contains(wanted)) {
            *serial = wanted;
            return std::nullopt;
        }
        // Only the named phone's own state matters, not what the others are.
        for (const kf::ListedPhone& phone : kf::ParseDeviceList(devices)) {
            if (phone.serial == wanted) {
                // The named phone is listed but not ready. Its serial and state are passed in the
                // tab-separated shape of one adb devices line, such as "B\trecovery".
                return Fail(NoPhoneReason(wanted + QLatin1Char('\t') + phone.state));
            }
        }
        return Fail(QStringLiteral("phone %1 is not connected").arg(wanted));
    }
    // Only ready phones are counted, so a second phone that is not ready does not cause this
    // error.
    if (ready.size() > 1) {
        return Fail(QStringLiteral("%1 phones are connected (%2); name one with -s SERIAL")
                        .arg(ready.size())
                        .arg(ready.join(QStringLiteral(", "))));
    }
    if (ready.size() == 1) {
        *serial = ready.first();
        return std::nullopt;
    }
    return Fail(NoPhoneReason(devices));
}

std::optional<int> TakeWaitOption(QStringList& args, WaitOption* option) {
    // The limit defaults to 20 minutes even without --wait; --wait-limit alone sets the limit
    // without turning waiting on.
    option->limitSeconds = kDefaultWaitSeconds;
    if (const qsizetype at = args.indexOf(QStringLiteral("--wait-limit")); at >= 0) {
        bool ok = false;
        // A missing value reads as an empty string, which fails toInt, so a trailing
        // "--wait-limit" is also a usage error.
        option->limitSeconds = args.value(at + 1).toInt(&ok);
        if (!ok || option->limitSeconds <= 0) {
            return Fail(QStringLiteral("--wait-limit needs a number of seconds"), 2);
        }
        args.remove(at, 2);
    }
    // Every --wait is removed, and any number of them turns waiting on.
    option->wait = args.removeAll(QStringLiteral("--wait")) > 0;
    return std::nullopt;
}

std::optional<int> ChooseMethod(QStringList& args, const QString& serial, kf::RecoveryTask task,
                                kf::RecoveryPath* path, kf::PhoneShape* shape) {
    QString word = QStringLiteral("auto");
    if (const qsizetype at = args.indexOf(QStringLiteral("--method")); at >= 0) {
        word = args.value(at + 1);
        // Removes the flag and its value, or only the flag when it is the last argument; the empty
        // word then goes to ParseMethodRequest.
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    const std::optional<kf::MethodRequest> request = kf::ParseMethodRequest(word);
    if (!request) {
        return Fail(QStringLiteral("--method takes auto, script, twrp, twrp-script or sideload"),
                    2);
    }
    // The TWRP and recovery lines are written straight to stdout, so they show even with --quiet,
    // unlike the Path line.
    const kf::TwrpEvidence evidence = kf::LookForTwrp(serial);
    if (evidence.inTwrpNow) {
        QTextStream(stdout) << QStringLiteral("The phone is in TWRP.") << Qt::endl;
    } else if (evidence.inOtherRecovery) {
        QTextStream(stdout) << QStringLiteral(
                                   "The phone is in a recovery that is not TWRP: it can "
                                   "take a package by sideload.")
                            << Qt::endl;
    }
    *shape = kf::ProbeShape(serial);
    *path = kf::ChooseRecoveryPath(*shape, *request, task, evidence);
    if (!path->ok) {
        return Fail(path->english);
    }
    Note(QStringLiteral("Path: %1").arg(path->english));
    return std::nullopt;
}

int RunRecoverySession(kf::CRecoverySession& session, qint64 packageSize, const WaitOption& wait) {
    kf::CRecoveryJob& job = session.Job();
    QEventLoop loop;
    JobWatcher watcher(loop, job, packageSize, wait.wait);
    // Notifications go to the watcher before Start, so no message from the job's start can be
    // missed.
    job.SetNotifyWindow(&watcher);
    QString error;
    if (!job.Start(&error)) {
        // A job that does not start prints its error and never enters the loop.
        return Fail(error);
    }
    loop.exec();
    // The loop ends on the job-ended message; Wait is then called before the job's state is read.
    job.Wait();
    if (!watcher.HandedToRecovery()) {
        // The watcher has already printed the failure, so only the exit code is left.
        return 1;
    }
    // TWRP run live has its verdict already: it is never left unsaid.
    const std::optional<kf::RecoveryVerdict> live = job.LiveVerdict();
    // Without --wait and without a live verdict, the handover text the watcher printed is the
    // whole result.
    if (!wait.wait && !live) {
        return 0;
    }
    QTextStream out(stdout);
    if (wait.wait) {
        Note(QStringLiteral("Waiting for the phone to come back (at most %1 s)...")
                 .arg(wait.limitSeconds));
    }
    // With --wait, recovery's verdict is awaited up to the limit even when a live one exists;
    // otherwise the live one is used.
    const kf::RecoveryVerdict verdict = wait.wait ? session.AwaitVerdict(wait.limitSeconds) : *live;
    const QStringList text = kf::RecoveryVerdictText(job.Task(), verdict, false);
    if (verdict.outcome == kf::RecoveryVerdict::Succeeded) {
        out << text.join(QLatin1Char('\n')) << Qt::endl;
        // After a successful backup, its file name and the size recovery reported are added.
        if (job.Task() == kf::RecoveryTask::Backup) {
            const QString name = kf::FileNameFromPath(job.Subject());
            out << QStringLiteral("Backup %1 (%2)")
                       .arg(name, kf::FormatBackupSize(verdict.backupBytes))
                << Qt::endl;
        }
        return 0;
    }
    // Lines after the first are indented under the tool's error prefix.
    return Fail(text.join(QStringLiteral("\n  ")));
}

}  // namespace kfcli

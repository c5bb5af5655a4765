/*
 * Wraps each adb verb as one call that builds "-s SERIAL verb ..." arguments, runs the adb tool
 * and turns stdout, stderr and the outcome into a typed result. Every verb goes through RunOnce,
 * and all but WaitFor go through Run, which gives a timed-out first try one longer retry.
 * Transfers have no limit and report progress once, read from the finished output. Push, Pull and
 * Reboot judge success from the printed text as well as from the exit, because adb can exit 0
 * while saying it refused.
 */
#include "devicelink/adbclient.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "devicelink/util.h"
#include "parsers/adbprogress.h"
#include "parsers/sideloadoutput.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"

namespace kf::adb {
namespace {

// Puts "-s SERIAL" before the verb so adb addresses that one phone: PhoneArgs("abc",
// {"get-state"}) gives "-s abc get-state".
QStringList PhoneArgs(const QString& serial, const QStringList& rest) {
    return QStringList{QStringLiteral("-s"), serial} + rest;
}

Result RunOnce(const QStringList& arguments, int limitMs) {
    // The scaled limit is the one stored in limitMs, so Text later reports the time actually
    // waited.
    const int limit = ScaledAdbLimit(limitMs);
    ProcessResult run = RunProcessSplit(AdbToolPath(), arguments, limit);
    Result result;
    result.outcome = run.outcome;
    result.exitCode = run.exitCode;
    result.out = std::move(run.out);
    result.err = std::move(run.err);
    result.limitMs = limit;
    if (result.TimedOut()) {
        Trace(QStringLiteral("adb %1: no answer within %2 ms")
                  .arg(arguments.join(u' '), QString::number(limit)));
    }
    return result;
}

// A slow phone (the first getprop after boot, a busy card) gets one more try with a longer
// limit before its silence means anything.
Result Run(const QStringList& arguments, Limit limit) {
    Result result = RunOnce(arguments, limit.first);
    // Only a time-out earns the retry, and only when the limit names one. With kQuick, a silent
    // 3000 ms try is run again with 10000 ms (both scaled), and the retry's result replaces the
    // first entirely. kState and kTransfer never retry.
    if (result.TimedOut() && limit.retry > 0) {
        result = RunOnce(arguments, limit.retry);
    }
    return result;
}

// adb's own complaint in a transfer's or a reboot's output, if any.
QString ErrorLine(const Result& run) {
    // Group 1 is the first line that starts, after blanks, with "error:" or "adb: error:", or any
    // line containing "protocol failure". Text() is searched, so the error lines it adds for a
    // time-out or a stop are found too.
    static const QRegularExpression error(QStringLiteral(
        R"((?:^|\n)\s*((?:adb: )?error:[^\r\n]*|[^\r\n]*protocol failure[^\r\n]*))"));
    const QRegularExpressionMatch m = error.match(run.Text());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// A reboot that worked prints nothing but adb's own server start-up lines ("* daemon ...").
// adbd words some refusals as a plain line and adb still exits 0: "'adb root' is required for
// 'adb reboot sideload'.".
QString RefusalLine(const Result& run) {
    // Blank lines and lines starting "* " are skipped; the first other line of stdout and stderr
    // counts as the refusal, and output made only of daemon lines gives empty.
    for (const QString& line : run.Text().split(u'\n')) {
        const QString said = line.trimmed();
        if (!said.isEmpty() && !said.startsWith(QLatin1String("* "))) {
            return said;
        }
    }
    return {};
}

// adb prints its progress only to a terminal; the jobs watch the file grow on the phone.
// The callback hears what the output says once adb has ended.
Result RunTransfer(const QStringList& arguments, const Progress& progress, qint64 total) {
    Result result = Run(arguments, kTransfer);
    // Progress is parsed once, after adb has ended, and reported only when the parser gives a
    // non-negative byte count.
    if (progress) {
        const qint64 sent = parsers::LastPushProgressBytes(result.Out(), total);
        if (sent >= 0) {
            progress(sent, total);
        }
    }
    return result;
}

}  // namespace

QString Result::Out() const {
    return QString::fromLocal8Bit(out);
}

QString Result::Err() const {
    return QString::fromLocal8Bit(err);
}

QString Result::Text() const {
    QString text = Out() + Err();
    // Said the way adb says its own errors, so that every reader of the text sees a failure.
    if (TimedOut()) {
        // The limit is shown in seconds: a scaled limit of 2500 ms reads "2.5 s".
        text += QStringLiteral("\nerror: adb gave no answer within %1 s\n").arg(limitMs / 1000.0);
    } else if (Stopped()) {
        text += QStringLiteral("\nerror: stopped\n");
    } else if (outcome == RunOutcome::NotStarted) {
        text += QStringLiteral("\nerror: adb could not be started\n");
    }
    return text;
}

QString ShellResult::Answer() const {
    // Without the shell protocol the exit code is not consulted, and only a normal exit decides;
    // with it, a nonzero status from the phone's command also empties the answer.
    if (outcome != RunOutcome::Exited || (exitKnown && exitCode != 0)) {
        Trace(QStringLiteral("shell answer left out: outcome %1, exit %2, stderr %3")
                  .arg(int(outcome))
                  .arg(exitCode)
                  .arg(Err().trimmed()));
        return {};
    }
    return Out().trimmed();
}

DevicesResult Devices() {
    DevicesResult result;
    // kState has no retry, so a first call that also starts adb's server gets the full 20 s once.
    result.run = Run({QStringLiteral("devices"), QStringLiteral("-l")}, kState);
    result.devices = parsers::ParseAdbDevices(result.run.Out());
    Trace(result.run.Out());
    return result;
}

QString GetState(const QString& serial, QString* error) {
    const Result run = Run(PhoneArgs(serial, {QStringLiteral("get-state")}), kState);
    const QString state = run.Out().trimmed();
    // Only a single word of lowercase letters and hyphens counts as a state; anything else printed
    // on stdout, such as an error, makes the result empty, and the full text becomes *error.
    static const QRegularExpression word(QStringLiteral(R"(^[a-z-]+$)"));
    if (run.Succeeded() && word.match(state).hasMatch()) {
        return state;
    }
    if (error) {
        *error = run.Text().trimmed();
    }
    return {};
}

ShellResult Shell(const QString& serial, const QStringList& words, bool shellProtocol,
                  Limit limit) {
    ShellResult result;
    // Only the Result part is assigned, so exitKnown comes from the caller's claim about the
    // protocol, never from adb's output.
    static_cast<Result&>(result) =
        Run(PhoneArgs(serial, QStringList{QStringLiteral("shell")} + words), limit);
    result.exitKnown = shellProtocol;
    return result;
}

Result ExecOut(const QString& serial, const QStringList& words, Limit limit) {
    return Run(PhoneArgs(serial, QStringList{QStringLiteral("exec-out")} + words), limit);
}

TransferResult Push(const QString& serial, const QString& localPath, const QString& phonePath,
                    const Progress& progress) {
    TransferResult result;
    result.run = RunTransfer(PhoneArgs(serial, {QStringLiteral("push"), localPath, phonePath}),
                             progress, QFileInfo(localPath).size());
    const parsers::TransferOutput parsed = parsers::ParseTransferOutput(result.run.Text());
    // Completion needs both a normal exit and the parser's verdict. The error prefers the parser's
    // last error line and falls back to the whole trimmed text.
    result.completed = result.run.outcome == RunOutcome::Exited && parsed.Completed();
    if (!result.completed) {
        result.error = parsed.errors.isEmpty() ? result.run.Text().trimmed() : parsed.errors.last();
    }
    return result;
}

TransferResult Pull(const QString& serial, const QString& phonePath, const QString& localPath,
                    Limit limit) {
    TransferResult result;
    result.run = Run(PhoneArgs(serial, {QStringLiteral("pull"), phonePath, localPath}), limit);
    const parsers::TransferOutput parsed = parsers::ParseTransferOutput(result.run.Text());
    result.completed = result.run.outcome == RunOutcome::Exited && parsed.Completed();
    if (!result.completed) {
        result.error = parsed.errors.isEmpty() ? result.run.Text().trimmed() : parsed.errors.last();
    }
    return result;
}

RebootResult Reboot(const QString& serial, const QString& target) {
    QStringList words{QStringLiteral("reboot")};
    if (!target.isEmpty()) {
        words << target;
    }
    RebootResult result;
    result.run = Run(PhoneArgs(serial, words), kSlow);
    // The checks run in order: an adb error line first, then any other printed line. An exit of 0
    // with "'adb root' is required..." is therefore not accepted, and that line becomes the error.
    result.error = ErrorLine(result.run);
    if (result.error.isEmpty()) {
        result.error = RefusalLine(result.run);
    }
    result.accepted = result.run.Succeeded() && result.error.isEmpty();
    // Covers a failed run in which neither reader found a line, such as a nonzero exit; the whole
    // trimmed text then stands as the reason.
    if (!result.accepted && result.error.isEmpty()) {
        result.error = result.run.Text().trimmed();
    }
    return result;
}

Result Sideload(const QString& serial, const QString& packagePath, const Progress& progress) {
    // Like Push, this runs without a limit or retry, but progress comes from the sideload parser
    // and is reported only when it found a percentage.
    Result run = Run(PhoneArgs(serial, {QStringLiteral("sideload"), packagePath}), kTransfer);
    if (progress) {
        const qint64 total = QFileInfo(packagePath).size();
        const SideloadProgress parsed = ParseSideloadOutput(run.Out(), total);
        if (parsed.percent >= 0) {
            progress(parsed.bytesSent, total);
        }
    }
    return run;
}

bool WaitFor(const QString& serial, const QString& state, int limitMs) {
    // RunOnce: the caller's limit, scaled, and no retry, so a time-out simply gives false. The
    // verb is built by joining, so "recovery" becomes "wait-for-recovery".
    const Result run = RunOnce(PhoneArgs(serial, {QStringLiteral("wait-for-") + state}), limitMs);
    return run.Succeeded();
}

}  // namespace kf::adb

/*
 * Exercises the child-process runner on a POSIX system, using /bin/sh, /bin/echo and /proc.
 * RunProcess returns the output as text and RunProcessBytes as bytes, with stderr merged in the
 * order it was written. RunProcessSplit keeps the two streams apart and adds the exit code.
 * Optional time limits and an outcome pointer report Exited, TimedOut, Stopped or NotStarted.
 * HangingScript, ReadPid and EventuallyGone let the tests prove that a killed child's background
 * helper, which keeps the output pipe open, ends too. A ProcessStop bound to a thread with
 * ScopedProcessStop ends that thread's current and later runs, and KillRegisteredProcessGroups
 * ends every running group at once.
 */
#include "platform/processrunner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <tuple>

namespace kf {
namespace {

QString Sh(const QString& script) {
    return RunProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// A program that cannot start gives empty text rather than an error message.
TEST(RunProcess, MissingProgramGivesEmptyText) {
    EXPECT_TRUE(
        RunProcess(QStringLiteral("/nonexistent/adb"), {QStringLiteral("devices")}).isEmpty());
}

TEST(RunProcess, ArgumentsAreNeverShellText) {
    // Passed as a single argument, the semicolon, $(id) and quotes come back verbatim, which shows
    // no shell parsed them.
    const QString odd = QStringLiteral("x;echo injected $(id) 'a b\"c");
    EXPECT_EQ(RunProcess(QStringLiteral("/bin/echo"), {odd}), odd + QLatin1Char('\n'));
}

TEST(RunProcess, InterleavedOutputIsCompleteAndInOrder) {
    // 20 MB, alternating between stdout and stderr in numbered lines.
    const QByteArray out = RunProcessBytes(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("i=0; while [ $i -lt 2000 ]; do "
                        "printf '%06d out %10000s\\n' $i '' ; printf '%06d err\\n' $i 1>&2; "
                        "i=$((i+1)); done")});
    // Each out line is 6 digits, " out " and 10000 padding spaces, 10011 bytes. The 2000 pairs of
    // lines all end in a newline, so split gives 4001 pieces with the last one empty.
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 4001);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(lines[2 * i].startsWith(QByteArray::number(i).rightJustified(6, '0') + " out"));
        ASSERT_EQ(lines[2 * i].size(), 6 + 5 + 10000);
        // An err line right after its out line proves stderr was merged at the point it was
        // written.
        ASSERT_EQ(lines[2 * i + 1], QByteArray::number(i).rightJustified(6, '0') + " err");
    }
}

TEST(RunProcess, LargeOutputIsNeverCutShort) {
    const QByteArray out =
        RunProcessBytes(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("head -c 20000000 /dev/zero")});
    // All 20,000,000 NUL bytes must arrive.
    EXPECT_EQ(out.size(), 20000000);
}

// The slow child sleeps 6 s, so a quick run that waited for any child but its own would take over
// 5000 ms.
TEST(RunProcess, OverlappingRunsEndWithTheirOwnChild) {
    QElapsedTimer timer;
    timer.start();
    auto slow =
        std::async(std::launch::async, [] { return Sh(QStringLiteral("sleep 6; echo slow")); });
    // Give the slow child time to start, so the quick run overlaps it.
    QThread::msleep(100);
    const qint64 before = timer.elapsed();
    EXPECT_EQ(Sh(QStringLiteral("echo quick")), QStringLiteral("quick\n"));
    EXPECT_LT(timer.elapsed() - before, 5000) << "the quick run waited for the other child";
    EXPECT_EQ(slow.get(), QStringLiteral("slow\n"));
}

// True once the process has ended (a zombie counts: it runs no more).
bool Gone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        // No /proc entry means the process has been reaped and is gone.
        return true;
    }
    const QByteArray text = stat.readAll();
    // The state letter sits two characters after the last ')'. Searching from the end matters
    // because the command name inside the parentheses may itself contain ')'.
    const char state = text.at(text.lastIndexOf(')') + 2);
    return state == 'Z' || state == 'X';
}

bool EventuallyGone(pid_t pid) {
    // Polls up to 300 times at 100 ms, about 30 s, before the final check.
    for (int i = 0; i < 300 && !Gone(pid); ++i) {
        QThread::msleep(100);
    }
    return Gone(pid);
}

// A child that prints, starts a helper that holds the output open, and never ends.
QString HangingScript(const QString& pidFile) {
    // The background sleep inherits the output pipe and its pid lands in the file. A run that
    // waited only for end of output would hang unless the whole group were killed.
    return QStringLiteral("echo started; sleep 300 & echo $! > '%1'; sleep 300").arg(pidFile);
}

pid_t ReadPid(const QString& path) {
    QFile file(path);
    // 0 means the helper has not written its pid yet, which the polling loops rely on.
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

TEST(RunProcess, TimeLimitEndsTheChildAndWhatItStartedAndKeepsItsOutput) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("helper"));
    RunOutcome outcome = RunOutcome::Exited;
    QElapsedTimer timer;
    timer.start();
    const QString out = RunProcess(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), HangingScript(pidFile)}, 300, &outcome);
    EXPECT_LT(timer.elapsed(), 100000) << "the limit did not end the run";
    EXPECT_EQ(outcome, RunOutcome::TimedOut);
    EXPECT_EQ(out, QStringLiteral("started\n"));
    const pid_t helper = ReadPid(pidFile);
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(EventuallyGone(helper)) << "the helper the child started outlived it";

    // A child that ends in time is unaffected by its limit.
    EXPECT_EQ(RunProcess(QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, 60000, &outcome),
              QStringLiteral("hi\n"));
    EXPECT_EQ(outcome, RunOutcome::Exited);
    RunProcess(QStringLiteral("/nonexistent/adb"), {}, 1000, &outcome);
    // A program that cannot start reports NotStarted, even when a limit is given.
    EXPECT_EQ(outcome, RunOutcome::NotStarted);
}

TEST(RunProcess, StoppingEndsTheRunningChildAndEveryLaterRun) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("helper"));
    ProcessStop stop;
    std::atomic<bool> started{false};
    auto run = std::async(std::launch::async, [&] {
        // Binds stop to this worker thread only, as the check at the end of the test shows.
        ScopedProcessStop obey(stop);
        started = true;
        RunOutcome first = RunOutcome::Exited;
        const QString out =
            RunProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), HangingScript(pidFile)},
                       kInfinite, &first);
        RunOutcome later = RunOutcome::Exited;
        const QString none =
            RunProcess(QStringLiteral("/bin/echo"), {QStringLiteral("x")}, kInfinite, &later);
        return std::make_tuple(out, first, none, later);
    });
    // Stop once the helper runs, so the kill has a group to end.
    for (int i = 0; i < 300 && ReadPid(pidFile) == 0; ++i) {
        QThread::msleep(100);
    }
    const pid_t helper = ReadPid(pidFile);
    ASSERT_GT(helper, 0);
    stop.Stop();
    // The 100 s bound only guards against a hang; the stop should end the run far sooner.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(100)), std::future_status::ready);
    const auto [out, first, none, later] = run.get();
    EXPECT_EQ(out, QStringLiteral("started\n"));
    EXPECT_EQ(first, RunOutcome::Stopped);
    EXPECT_TRUE(none.isEmpty()) << "a stopped thread started another child";
    EXPECT_EQ(later, RunOutcome::Stopped);
    EXPECT_TRUE(EventuallyGone(helper));

    // Other threads are not bound by that stop.
    EXPECT_EQ(RunProcess(QStringLiteral("/bin/echo"), {QStringLiteral("y")}),
              QStringLiteral("y\n"));
}

TEST(RunProcess, RegisteredGroupsCanBeKilledAllAtOnce) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("helper"));
    // No limit and no stop are given, so only KillRegisteredProcessGroups can end this run.
    auto run = std::async(std::launch::async, [&] {
        return RunProcess(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), HangingScript(pidFile)});
    });
    for (int i = 0; i < 300 && ReadPid(pidFile) == 0; ++i) {
        QThread::msleep(100);
    }
    ASSERT_GT(ReadPid(pidFile), 0);
    // What a SIGTERM handler does before the program ends.
    KillRegisteredProcessGroups();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(100)), std::future_status::ready);
    EXPECT_EQ(run.get(), QStringLiteral("started\n"));
    // The helper's group was killed too, not only the shell.
    EXPECT_TRUE(EventuallyGone(ReadPid(pidFile)));
}

}  // namespace
}  // namespace kf

namespace kf {
namespace {

TEST(RunProcessSplit, KeepsTheStreamsApartWithTheExitStatus) {
    // Large on both streams at once: neither pipe may block the other.
    const ProcessResult run = RunProcessSplit(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("head -c 300000 /dev/zero | tr '\\0' o; echo; head -c 300000 /dev/zero | "
                        "tr '\\0' e >&2; echo last >&2; exit 3")},
        30000);
    // stdout holds 300000 o's and a newline, and stderr holds 300000 e's and then "last"; exit 3
    // counts as a normal exit with code 3.
    EXPECT_EQ(run.outcome, RunOutcome::Exited);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, QByteArray(300000, 'o') + '\n');
    EXPECT_EQ(run.err, QByteArray(300000, 'e') + "last\n");

    const ProcessResult ok = RunProcessSplit(QStringLiteral("/bin/true"), {});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_TRUE(ok.out.isEmpty() && ok.err.isEmpty());

    // With a 200 ms limit the early line is kept, while the exit code is -1 because the child was
    // killed.
    const ProcessResult late =
        RunProcessSplit(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("echo early; sleep 30")}, 200);
    EXPECT_EQ(late.outcome, RunOutcome::TimedOut);
    EXPECT_EQ(late.exitCode, -1) << "a killed child has no status";
    EXPECT_EQ(late.out, "early\n");

    // A program that cannot start also has no status, so its exit code is -1.
    const ProcessResult missing = RunProcessSplit(QStringLiteral("/no/such/program"), {});
    EXPECT_EQ(missing.outcome, RunOutcome::NotStarted);
    EXPECT_EQ(missing.exitCode, -1);
}

}  // namespace
}  // namespace kf

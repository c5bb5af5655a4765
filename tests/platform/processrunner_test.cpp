#include "platform/processrunner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <future>

namespace kf {
namespace {

QString Sh(const QString& script) {
    return RunProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

TEST(RunProcess, MissingProgramGivesEmptyText) {
    EXPECT_TRUE(
        RunProcess(QStringLiteral("/nonexistent/adb"), {QStringLiteral("devices")}).isEmpty());
}

TEST(RunProcess, ArgumentsAreNeverShellText) {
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
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 4001);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(lines[2 * i].startsWith(QByteArray::number(i).rightJustified(6, '0') + " out"));
        ASSERT_EQ(lines[2 * i].size(), 6 + 5 + 10000);
        ASSERT_EQ(lines[2 * i + 1], QByteArray::number(i).rightJustified(6, '0') + " err");
    }
}

TEST(RunProcess, LargeOutputIsNeverCutShort) {
    const QByteArray out =
        RunProcessBytes(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("head -c 20000000 /dev/zero")}, 1);
    EXPECT_EQ(out.size(), 20000000);
}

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

}  // namespace
}  // namespace kf

/*
 * Checks the single-instance lock across real processes. It starts the helper three times on one
 * temporary folder. The first start holds the lock, and the second must exit at once with code 3
 * and print nothing.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace kf {
namespace {

const QString kHelper = QStringLiteral(KF_TEST_BIN_DIR "/singleinstance_helper");

TEST(SingleInstance, SecondEndsAtOnceAndACrashNeverBlocksTheNext) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess first;
    first.start(kHelper, {folder.path()});
    ASSERT_TRUE(first.waitForReadyRead(30000));
    EXPECT_EQ(first.readAll(), "locked\n");

    QProcess second;
    second.start(kHelper, {folder.path()});
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second instance kept running";
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.readAll().isEmpty());

    first.kill();  // SIGKILL: no chance to clean up
    ASSERT_TRUE(first.waitForFinished(30000));

    // The killed holder had no way to release anything itself, so this start passes only if its
    // death alone frees the lock.
    QProcess third;
    third.start(kHelper, {folder.path()});
    ASSERT_TRUE(third.waitForReadyRead(30000)) << "a dead instance still blocks the start";
    EXPECT_EQ(third.readAll(), "locked\n");
    third.kill();
    third.waitForFinished(30000);
}

}  // namespace
}  // namespace kf

/*
 * Checks the builders of TWRP OpenRecoveryScript statements, the script's path, and the function
 * that writes the statements to a file. Each builder returns the statement text, or an empty
 * string for any input that could end the line early, add a statement, or move part of a name into
 * the partition letters; when an error pointer is given, it also gets the reason.
 * WriteOpenRecoveryScript writes one statement a line, each ending in a newline. It refuses a list
 * holding an empty statement and leaves the older file as it was.
 */
#include "recovery/twrp/openrecoveryscript.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kf {
namespace {

TEST(OpenRecoveryScript, StatementsAndRefusedNames) {
    QString error;
    EXPECT_EQ(OrsInstall(QStringLiteral("/sdcard/KestrelFlasher/my rom.zip"), &error),
              QStringLiteral("install /sdcard/KestrelFlasher/my rom.zip"));
    EXPECT_EQ(OrsWipeStatement(OrsWipe::Dalvik), QStringLiteral("wipe dalvik"));
    EXPECT_EQ(OrsRestore(QStringLiteral("before update"), QStringLiteral("SDB")),
              QStringLiteral("restore before update SDB"));
    // The backup name is the local time as year-month-day, two dashes, then hour-minute-second,
    // with each part zero-padded, so 9:05:07 becomes 09-05-07.
    const QString name =
        TwrpBackupNameForTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7), Qt::LocalTime));
    EXPECT_EQ(name, QStringLiteral("2026-12-15--09-05-07"));
    EXPECT_EQ(OrsBackup(QStringLiteral("SDB"), name), QStringLiteral("backup SDB ") + name);

    // Each of these would end the line early, add a statement, or move part of a name into
    // the letters; nothing is built and the reason is given.
    struct Case {
        QString statement;
        const char* why;
    };
    const Case refused[] = {
        {OrsInstall(QStringLiteral("/sdcard/a.zip\nwipe data"), &error), "newline"},
        {OrsInstall(QStringLiteral("/sdcard/a\r.zip")), "carriage return"},
        {OrsInstall(QStringLiteral("/sdcard/a\x01.zip")), "control character"},
        {OrsInstall(QStringLiteral("a.zip")), "relative path"},
        {OrsInstall(QStringLiteral(" /sdcard/a.zip")), "leading blank"},
        {OrsBackup(QStringLiteral("SDB"), QStringLiteral("two words")), "blank in backup name"},
        {OrsBackup(QStringLiteral("SDB"), QStringLiteral("../x")), "backup name leaves folder"},
        {OrsBackup(QStringLiteral("SDB;"), QStringLiteral("x")), "bad letters"},
        {OrsBackup(QStringLiteral("SDB"), QString()), "empty name"},
        {OrsRestore(QStringLiteral("x\nreboot"), QStringLiteral("SDB")), "newline in restore"},
        {OrsRestore(QStringLiteral("a/b"), QStringLiteral("SDB")), "restore name with slash"},
        {OrsRestore(QStringLiteral("x"), QStringLiteral("SD B")), "blank in letters"},
    };
    for (const Case& c : refused) {
        EXPECT_TRUE(c.statement.isEmpty()) << c.why;
    }
    // Only the newline case passes &error, so this shows that a refusal filled in its reason.
    EXPECT_FALSE(error.isEmpty());
}

TEST(OpenRecoveryScript, PathFollowsCacheAndFileHoldsOneStatementALine) {
    // The script's folder follows the flag: true gives /cache, and false gives the cache folder
    // inside /data.
    EXPECT_EQ(OpenRecoveryScriptPath(true), QStringLiteral("/cache/recovery/openrecoveryscript"));
    EXPECT_EQ(OpenRecoveryScriptPath(false),
              QStringLiteral("/data/cache/recovery/openrecoveryscript"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("openrecoveryscript"));
    QString error;
    ASSERT_TRUE(WriteOpenRecoveryScript(
        path, {OrsWipeStatement(OrsWipe::Cache), OrsInstall(QStringLiteral("/sdcard/a.zip"))},
        &error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("wipe cache\ninstall /sdcard/a.zip\n"));
    file.close();

    // A refused statement (empty) leaves the old script as it was.
    EXPECT_FALSE(WriteOpenRecoveryScript(
        path, {OrsWipeStatement(OrsWipe::Data), OrsInstall(QStringLiteral("x\ny"))}, &error));
    // This reads the file again after the close; the same bytes show the refused write neither
    // emptied nor changed the script.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("wipe cache\ninstall /sdcard/a.zip\n"));
    // A path whose folders do not exist is reported as a failure rather than skipped.
    EXPECT_FALSE(WriteOpenRecoveryScript(dir.filePath(QStringLiteral("no/such/dir/x")),
                                         {QStringLiteral("wipe cache")}, &error));
}

}  // namespace
}  // namespace kf

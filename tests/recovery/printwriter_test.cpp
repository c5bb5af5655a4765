/*
 * Checks the ClockworkMod extendedcommand writers: the flash, backup and restore scripts, and the
 * CPrintWriter they write through. Each script begins with the ui_print welcome and runs its
 * statements together with no separators. A flash with both options puts the backup first, then
 * the three formats, then install_zip of the package's bare file name under
 * /sdcard/KestrelFlasher. A name that could leave its quoted string, is empty or leaves the backup
 * folder is refused with an error and no file. Each write replaces the old script, and a statement
 * that does not fit kPrintBufferChars is left out and reported.
 */
#include "recovery/script/printwriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kf {
namespace {

const QDateTime kJune1 = QDateTime(QDate(2011, 6, 1), QTime(14, 3, 9));
const QByteArray kWelcome = "ui_print(\"Welcome to use KestrelFlasher.\");";
// The folder name is kJune1 as a date part and a time part joined by an underscore, with dashes
// inside each part.
const QByteArray kBackup = "backup_rom(\"/sdcard/clockworkmod/backup/2011-06-01_14-03-09\");";
const QByteArray kWipe = "format(\"/data\");format(\"/cache\");format(\"/sd-ext\");";

class ScriptTest : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath(QStringLiteral("extendedcommand")); }
    QByteArray Bytes() const {
        QFile f(Path());
        // A file that cannot be opened reads as <missing>, so it never matches an expected script,
        // not even kWelcome alone.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir m_dir;
};

TEST_F(ScriptTest, FlashScriptForEveryOptionCombination) {
    const QByteArray install = "install_zip(\"/sdcard/KestrelFlasher/update.zip\");";
    struct Case {
        bool backup, wipe;
        QByteArray expected;
    } cases[] = {
        {false, false, kWelcome + install},
        {true, false, kWelcome + kBackup + install},
        {false, true, kWelcome + kWipe + install},
        {true, true, kWelcome + kBackup + kWipe + install},
    };
    for (const Case& c : cases) {
        QString error;
        // The host folders are dropped, so the phone gets only update.zip.
        ASSERT_TRUE(WriteFlashScript(Path(), QStringLiteral("/home/me/roms/update.zip"), c.backup,
                                     c.wipe, kJune1, &error))
            << error.toStdString();
        EXPECT_EQ(Bytes(), c.expected) << c.backup << c.wipe;
    }
}

TEST_F(ScriptTest, InstallNamesTheBareFileInTheLocaleEncoding) {
    struct Case {
        const char* romPath;
        QByteArray name;
    } cases[] = {
        {"roms/sub dir/update.zip", "update.zip"},
        {"update.zip", "update.zip"},
        {"/home/me/My ROM v2.zip", "My ROM v2.zip"},
        {"/home/me/刷机包 2.0.zip", "\xe5\x88\xb7\xe6\x9c\xba\xe5\x8c\x85 2.0.zip"},
        {"/home/me/it's-50%_[1].zip", "it's-50%_[1].zip"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFlashScript(Path(), QString::fromUtf8(c.romPath), false, false, kJune1));
        EXPECT_EQ(Bytes(), kWelcome + "install_zip(\"/sdcard/KestrelFlasher/" + c.name + "\");")
            << c.romPath;
    }
    // A backslash is part of a file name here, and one the script cannot carry.
    EXPECT_FALSE(WriteFlashScript(Path(), QStringLiteral("/roms/D:\\roms\\update.zip"), false,
                                  false, kJune1));
}

TEST_F(ScriptTest, BackupAndRestoreScripts) {
    ASSERT_TRUE(WriteBackupScript(Path(), kJune1));
    EXPECT_EQ(Bytes(), kWelcome + kBackup);

    ASSERT_TRUE(WriteRestoreScript(Path(), QStringLiteral("2011-06-01_14-03-09")));
    EXPECT_EQ(Bytes(),
              kWelcome + "restore_rom(\"/sdcard/clockworkmod/backup/2011-06-01_14-03-09\");");

    ASSERT_TRUE(WriteRestoreScript(Path(), QStringLiteral("出厂 前")));
    EXPECT_EQ(Bytes(), kWelcome + "restore_rom(\"/sdcard/clockworkmod/backup/" +
                           QStringLiteral("出厂 前").toUtf8() + "\");");
}

TEST_F(ScriptTest, NamesThatCouldLeaveTheQuotedStringAreRefused) {
    // Inside the quotes, blanks, parentheses and semicolons are part of the name: the name the
    // downloads give a second copy flashes as it is.
    for (const char* name : {"rom (2).zip", "a;b (x).zip"}) {
        ASSERT_TRUE(WriteFlashScript(Path(), QStringLiteral("/roms/") + QString::fromUtf8(name),
                                     false, false, kJune1))
            << name;
        EXPECT_EQ(Bytes(), kWelcome + "install_zip(\"/sdcard/KestrelFlasher/" + name + "\");");
    }
    // Clears the file the loop left, so the exists checks below see only what the refused calls
    // create.
    QFile::remove(Path());
    const QStringList dangerous = {
        QStringLiteral("a\"b"),
        QStringLiteral("a\\b"),
        QStringLiteral("x\");format(\"data"),
        QStringLiteral("a\nb"),
        QStringLiteral("a\rb"),
        QStringLiteral("a\tb"),
        QString(),
    };
    // Every name is refused by the restore script and by a flash with backup and wipe on, each
    // time with a reason and without creating the file.
    for (const QString& name : dangerous) {
        QString error;
        EXPECT_FALSE(WriteRestoreScript(Path(), name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(Path()));
        if (name.contains(QLatin1Char('\\'))) {
            continue;  // a backslash in a local path is a folder separator, never in the name
        }
        error.clear();
        EXPECT_FALSE(
            WriteFlashScript(Path(), QStringLiteral("/roms/") + name, true, true, kJune1, &error))
            << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(Path()));
    }
    // A restore name must be one folder inside the backup folder, so a slash or a dot name is
    // refused.
    for (const char* name : {"a/b", "..", ".", "../../../data"}) {
        EXPECT_FALSE(WriteRestoreScript(Path(), QString::fromUtf8(name))) << name;
    }
}

TEST_F(ScriptTest, AnOldScriptIsReplacedNeverAppendedTo) {
    ASSERT_TRUE(WriteBackupScript(Path(), kJune1));
    ASSERT_TRUE(WriteRestoreScript(Path(), QStringLiteral("old")));
    EXPECT_EQ(Bytes(), kWelcome + "restore_rom(\"/sdcard/clockworkmod/backup/old\");");
}

TEST_F(ScriptTest, AStatementTooLongForTheBufferIsLeftOutAndReported) {
    // fixed counts the restore statement with an empty name, so fits makes the whole statement
    // kPrintBufferChars - 1 characters long, the longest one accepted.
    const int fixed = QStringLiteral("restore_rom(\"/sdcard/clockworkmod/backup/\");").size();
    const QString fits(kPrintBufferChars - 1 - fixed, QLatin1Char('n'));
    ASSERT_TRUE(WriteRestoreScript(Path(), fits));
    // All the characters are ASCII, so the byte count equals the character count.
    EXPECT_EQ(Bytes().size(), kWelcome.size() + kPrintBufferChars - 1);

    QString error;
    // One more character reaches kPrintBufferChars: the statement is dropped, but the welcome
    // written before it stays.
    EXPECT_FALSE(WriteRestoreScript(Path(), fits + QLatin1Char('n'), &error));
    EXPECT_EQ(Bytes(), kWelcome);
    EXPECT_TRUE(error.contains(QStringLiteral("too long"))) << error.toStdString();
}

TEST_F(ScriptTest, AScriptThatCannotBeCreatedIsAnError) {
    QString error;
    EXPECT_FALSE(WriteBackupScript(m_dir.filePath(QStringLiteral("missing/extendedcommand")),
                                   kJune1, &error));
    EXPECT_FALSE(error.isEmpty());
}

// While the first writer is open, a second one on the same path does not open. Its Print writes
// nothing and returns 0, while the first writer fills in %1 and returns 1.
TEST_F(ScriptTest, WriterKeepsOtherWritersOut) {
    CPrintWriter first(Path());
    ASSERT_TRUE(first.IsOpen());
    CPrintWriter second(Path());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Print(QStringLiteral("x")), 0);
    EXPECT_EQ(first.Print(QStringLiteral("a(%1);"), QStringLiteral("b")), 1);
    // The bytes are read only after Close.
    first.Close();
    EXPECT_EQ(Bytes(), "a(b);");
}

TEST(BackupName, LocalTimeStampOrEmpty) {
    EXPECT_EQ(BackupNameForTime(kJune1), QStringLiteral("2011-06-01_14-03-09"));
    // An invalid QDateTime gives an empty name rather than a stamp.
    EXPECT_EQ(BackupNameForTime(QDateTime()), QString());
}

}  // namespace
}  // namespace kf

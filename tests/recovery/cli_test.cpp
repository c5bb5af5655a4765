#include <gtest/gtest.h>

#include <QProcess>

#include "jobfixture.h"

namespace kftest {
namespace {

const QString kSerialText = QString::fromLatin1(JobTest::kSerial);

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliTest : public JobTest {
protected:
    CliResult Cli(const QStringList& args) {
        QProcess process;
        process.start(m_standin.InstallProgram(QStringLiteral("kestrelflasher-cli")), args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }
};

TEST_F(CliTest, FlashPrintsEachStageAndExitsZeroOnceRecoveryHasThePhone) {
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 3 * 1024 * 1024);
    const CliResult r = Cli({QStringLiteral("flash"), rom, QStringLiteral("--no-backup"),
                             QStringLiteral("--keep-data")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Not a terminal: progress comes as plain lines, never carriage returns.
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));
    EXPECT_TRUE(r.out.contains(QStringLiteral("copied 3.0 / 3.0 MB (100%)")))
        << r.out.toStdString();
    const qsizetype copying = r.out.indexOf(QStringLiteral("Copying"));
    const qsizetype onPhone = r.out.indexOf(QStringLiteral("The package is on the phone"));
    const qsizetype done = r.out.indexOf(QStringLiteral("Done"));
    EXPECT_TRUE(copying >= 0 && copying < onPhone && onPhone < done) << r.out.toStdString();
    EXPECT_TRUE(Rebooted());
}

TEST_F(CliTest, FailuresExitNonZeroWithTheReason) {
    m_standin.SetConfig(kSerialText, QStringLiteral("push_fault"), QStringLiteral("protocol"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 100000);
    struct Case {
        QStringList args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{QStringLiteral("flash"), rom}, 1, "protocol failure"},
        {{QStringLiteral("flash"), m_tmp.filePath(QStringLiteral("none.zip"))}, 1, "cannot read"},
        {{QStringLiteral("flash")}, 2, "usage"},
        {{QStringLiteral("restore"), QStringLiteral("x\");format(\"/data")}, 1, "rename"},
        {{QStringLiteral("restore"), QStringLiteral("no-such-backup")}, 1, "no backup named"},
        {{QStringLiteral("backup"), QStringLiteral("-s"), QStringLiteral("NOPHONE")},
         1,
         "not connected"},
        {{QStringLiteral("backups"), QStringLiteral("-s")}, 2, "needs a serial"},
    };
    for (const Case& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
    EXPECT_FALSE(Rebooted());
}

TEST_F(CliTest, BackupThenListThenRestore) {
    CliResult r = Cli({QStringLiteral("backups")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("no backups")));

    r = Cli({QStringLiteral("backup")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    m_standin.SetConfig(kSerialText, QStringLiteral("offline_until"), QStringLiteral("0"));

    r = Cli({QStringLiteral("backups")});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList names = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(names.size(), 1) << r.out.toStdString();

    r = Cli({QStringLiteral("restore"), names[0]});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(m_standin.ReadFile(kSerialText, QStringLiteral("/cache/recovery/last_log"))
                    .contains("Restore complete!"));
}

TEST_F(CliTest, ABackupFolderThePhoneCannotReadListsNothing) {
    m_standin.WriteFile(kSerialText, QStringLiteral("/sdcard/clockworkmod/backup/old/boot.img"),
                        "img");
    m_standin.SetConfig(kSerialText, QStringLiteral("unreadable"),
                        QStringLiteral("/sdcard/clockworkmod"));
    for (const QStringList& args :
         {QStringList{QStringLiteral("backups")},
          QStringList{QStringLiteral("restore"), QStringLiteral("old")}}) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("cannot list the phone's backups: opendir failed, Permission denied")))
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("opendir")));
    }
    EXPECT_FALSE(Rebooted());
}

}  // namespace
}  // namespace kftest

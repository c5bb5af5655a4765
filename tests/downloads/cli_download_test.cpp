#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/testservers.h"

namespace {

using namespace kftest;

// Runs the command-line tool with a home folder of its own, never the real one.
class CliDownload : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(nginx.Started()) << nginx.StartError().toStdString();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            env.remove(name);
        }
    }
    void Start(QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(KF_TEST_BIN_DIR "/kestrelflasher-cli", QStringList{"download"} + args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    int Run(const QStringList& args, QString* output = nullptr) {
        QProcess p;
        Start(p, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (output) {
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString RomFolder() const { return home.filePath("Documents/KestrelFlasher/Download/Rom/"); }

    NginxServer nginx;
    QTemporaryDir home;
    QProcessEnvironment env;
};

TEST_F(CliDownload, KilledMidDownloadResumesToTheSameBytesAndIsListed) {
    const QByteArray source = nginx.Put("slow/rom.zip", RandomBytes(900 * 1024, 7));
    const QString url = nginx.Url("/slow/rom.zip");
    const QString local = RomFolder() + "rom.zip";
    {
        QProcess first;
        Start(first, {url});
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(local).size() > 0; }, 30000));
        first.kill();  // SIGKILL: no chance to tidy up
        first.waitForFinished(10000);
    }
    const qint64 cut = QFileInfo(local).size();
    ASSERT_GT(cut, 0);
    ASSERT_LT(cut, source.size());

    QString output;
    EXPECT_EQ(Run({url}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("resuming")) << output.toStdString();
    EXPECT_EQ(FileSha256(local), Sha256(source));
    EXPECT_TRUE(nginx.AccessLog().last().contains(QStringLiteral("206 range=[bytes=%1-]").arg(cut)))
        << nginx.AccessLog().last().toStdString();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.filePath("Documents/KestrelFlasher/Download.db").toUtf8(), &db),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT state, _data, url FROM downloads", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
              local);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << "one row for the URL";
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // Complete already: not fetched again.
    EXPECT_EQ(Run({url}, &output), 0);
    EXPECT_TRUE(output.contains("already downloaded")) << output.toStdString();
}

TEST_F(CliDownload, BadInputAndFailuresGiveClearErrors) {
    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, 2, "not an http or https URL"},
        {{"ftp://h/rom.zip"}, 2, "not an http or https URL"},
        {{"http://127.0.0.1/"}, 2, "the URL names no file"},
        {{"http://127.0.0.1/a.zip", "--bogus"}, 2, "usage: download URL"},
        {{nginx.Url("/missing.zip"), "--to", home.filePath("elsewhere")},
         1,
         "download failed: 404 error : Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString output;
        EXPECT_EQ(Run(c.args, &output), c.code);
        EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(home.filePath("elsewhere/missing.zip")));
}

}  // namespace

/*
 * Runs the kestrelflasher-cli "download" subcommand as a child process against a local nginx test
 * server, and checks its exit codes, what it prints, the bytes it saves and the row it keeps in
 * its SQLite database. The fixture builds one environment per test: a temporary HOME and
 * XDG_CONFIG_HOME, with the proxy variables removed. Start and Run launch the tool through
 * QProcess with stdout and stderr piped. RunOnTerminal spawns it on a pseudo-terminal so output
 * meant only for a terminal can be seen. Files pile up in the one home folder during a test, so
 * later downloads of the same name get numbered names.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "support/testservers.h"

namespace {

using namespace kftest;

// Runs the command-line tool with a home folder of its own, never the real one.
class CliDownload : public ::testing::Test {
protected:
    // Stops the test at once when nginx did not start, and prints its start error. The copied
    // system environment then gets HOME and XDG_CONFIG_HOME pointed inside the temporary folder,
    // so the tool's Documents folder, database and config land there. Without the proxy variables,
    // requests to the local server cannot be routed through a proxy from the host's settings.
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
        // The binary path is the KF_TEST_BIN_DIR string joined at compile time. "download" always
        // comes first, ahead of the caller's arguments.
        p.start(KF_TEST_BIN_DIR "/kestrelflasher-cli", QStringList{"download"} + args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Waits up to 60 s. The returned text is all of stdout followed by all of stderr, not
    // interleaved by time. A crash or kill (not a normal exit) is reported as -1, so it cannot
    // pass for an exit code.
    int Run(const QStringList& args, QString* output = nullptr) {
        QProcess p;
        Start(p, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (output) {
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Ends in a slash so a file name can be appended directly, as in RomFolder() + "rom.zip".
    QString RomFolder() const { return home.filePath("Documents/KestrelFlasher/Download/Rom/"); }
    // Runs the tool with its standard output and error on a pseudo-terminal; what it printed
    // there (a terminal's "\r\n" read back as "\n").
    QString RunOnTerminal(const QStringList& args) {
        // The slave end becomes the child's stdout and stderr, so the tool sees a terminal there;
        // the test reads everything back from the master end.
        int master = -1, slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        std::vector<QByteArray> argBytes{KF_TEST_BIN_DIR "/kestrelflasher-cli", "download"};
        for (const QString& a : args) {
            argBytes.push_back(a.toUtf8());
        }
        std::vector<QByteArray> envBytes;
        for (const QString& e : env.toStringList()) {
            envBytes.push_back(e.toUtf8());
        }
        // Builds the null-terminated char* array that posix_spawn needs. The pointers point into
        // the QByteArrays, so argBytes and envBytes must stay alive and unchanged until the spawn
        // has happened.
        auto pointers = [](std::vector<QByteArray>& from) {
            std::vector<char*> out;
            for (QByteArray& b : from) {
                out.push_back(b.data());
            }
            out.push_back(nullptr);
            return out;
        };
        std::vector<char*> argv = pointers(argBytes), envp = pointers(envBytes);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in order in the child. Both dup2 calls come before the slave is closed,
        // so closing the original descriptor leaves the duplicates on fds 1 and 2. Closing the
        // master keeps the child from holding the test's end.
        posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, master);
        posix_spawn_file_actions_addclose(&actions, slave);
        pid_t pid = -1;
        // posix_spawn does not search PATH, so argv[0] must be the full path; stdin is inherited
        // from the test. The parent then closes its own slave descriptor, because reads on the
        // master only fail with EIO once no process holds the slave. Otherwise the loop would run
        // until the 60 s poll timeout.
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(slave);
        QByteArray out;
        char buf[4096];
        // The terminal reads as ended (EIO) once the tool and its children have let go of it.
        for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 60000) > 0;) {
            // A read of 0 or -1 (EIO once the terminal is released) ends the loop; so does a poll
            // timeout or error.
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            out.append(buf, n);
        }
        ::close(master);
        // Reaps the child. Anything but a normal exit with code 0 fails the test and shows the
        // captured terminal text.
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out.toStdString();
        // Only "\r\n" pairs are folded. A lone '\r' left by a progress redraw stays in place, and
        // the progress test counts those.
        return QString::fromUtf8(out).replace("\r\n", "\n");
    }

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
        // Waits until the first bytes are on disk, so the kill lands mid-download; the slow
        // location keeps the 900 KiB transfer from finishing first.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(local).size() > 0; }, 30000));
        first.kill();  // SIGKILL: no chance to tidy up
        first.waitForFinished(10000);
    }
    // The length left on disk after SIGKILL is where the second run must resume. If 300000 bytes
    // were written, the last access-log line must read "206 range=[bytes=300000-]".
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
    // Reads the tool's download table from its database under the temporary home; the row's path
    // must be the local file.
    sqlite3_prepare_v2(db, "SELECT state, _data, url FROM downloads", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
              local);
    // A second row would mean the resumed run added a new record instead of reusing the killed
    // one.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << "one row for the URL";
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // Complete already: not fetched again.
    EXPECT_EQ(Run({url}, &output), 0);
    EXPECT_TRUE(output.contains("already downloaded")) << output.toStdString();
}

TEST_F(CliDownload, ProgressRedrawsOneLineOnATerminalPlainLinesOnAPipeAndNothingWhenQuiet) {
    // About 2 s each at the slow location's 300 KB/s: several progress reports.
    nginx.Put("slow/a/rom.zip", RandomBytes(700 * 1024, 12));
    nginx.Put("slow/b/rom.zip", RandomBytes(700 * 1024, 13));
    nginx.Put("c/rom.zip", RandomBytes(700 * 1024, 14));
    auto progressLines = [](const QString& out) {
        // Keeps only progress lines. On a terminal every redraw starts with '\r' and none ends
        // with '\n', so all redraws fall into one split line.
        return out.split('\n').filter(QRegularExpression("^\r?downloaded "));
    };

    const QString tty = RunOnTerminal({nginx.Url("/slow/a/rom.zip")});
    const QStringList onTerminal = progressLines(tty);
    // One line holding at least two '\r' proves the progress was redrawn in place rather than
    // printed as new lines.
    ASSERT_EQ(onTerminal.size(), 1) << "one line, redrawn: " << tty.toStdString();
    EXPECT_GE(onTerminal[0].count('\r'), 2) << tty.toStdString();
    // "0:0\d left" means the time left shown is always under ten seconds for this 700 KiB file.
    EXPECT_TRUE(onTerminal[0].contains(QRegularExpression(
        "\rdownloaded +\\d+% [0-9.]+ KiB / 700.0 KiB, [0-9.]+ [KM]iB/s, 0:0\\d left")))
        << "per cent, speed and time left: " << tty.toStdString();
    EXPECT_TRUE(onTerminal[0].contains("\rdownloaded 100% 700.0 KiB / 700.0 KiB"))
        << tty.toStdString();

    QString piped;
    ASSERT_EQ(Run({nginx.Url("/slow/b/rom.zip")}, &piped), 0) << piped.toStdString();
    EXPECT_FALSE(piped.contains('\r')) << piped.toStdString();
    const QStringList onPipe = progressLines(piped);
    ASSERT_FALSE(onPipe.isEmpty()) << piped.toStdString();
    // On a pipe a line is printed at most every 10 %, so 0 % through 100 % gives at most 11 lines.
    EXPECT_LE(onPipe.size(), 11) << "a line every 10 %: " << piped.toStdString();
    EXPECT_TRUE(onPipe.last().startsWith("downloaded 100% 700.0 KiB / 700.0 KiB"))
        << piped.toStdString();

    QString quiet;
    ASSERT_EQ(Run({"--quiet", nginx.Url("/c/rom.zip")}, &quiet), 0) << quiet.toStdString();
    // The three downloads share the name rom.zip in one folder: slow/a took rom.zip, slow/b took
    // "rom (2).zip", so this one is "rom (3).zip". With --quiet the saved line is the only output.
    EXPECT_EQ(quiet, "saved " + RomFolder() + "rom (3).zip (700.0 KiB)\n");
}

TEST_F(CliDownload, ShowsTheChecksumAndGivesEachUrlItsOwnFile) {
    const QByteArray a = nginx.Put("a/rom.zip", RandomBytes(50000, 9));
    const QByteArray b = nginx.Put("b/rom.zip", RandomBytes(60000, 10));
    QString output;
    const QString sha = QString::fromLatin1(Sha256(a));
    // The expected SHA-256 rides in the URL fragment; the tool echoes it and reports the match.
    EXPECT_EQ(Run({nginx.Url("/a/rom.zip#sha256=") + sha}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("checks SHA-256 " + sha)) << output.toStdString();
    EXPECT_TRUE(output.contains("SHA-256 matches")) << output.toStdString();
    EXPECT_EQ(FileSha256(RomFolder() + "rom.zip"), Sha256(a));

    // Same name, other resource, wrong checksum: its own file, failed and removed.
    EXPECT_EQ(Run({nginx.Url("/b/rom.zip#sha256=") + sha}, &output), 1);
    EXPECT_TRUE(output.contains("download failed: Checksum Error")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(RomFolder() + "rom (2).zip"));
    EXPECT_EQ(FileSha256(RomFolder() + "rom.zip"), Sha256(a)) << "the first file is untouched";

    // The failed run removed "rom (2).zip", yet the next download gets "rom (3).zip", so the test
    // expects the failed name not to be used again.
    EXPECT_EQ(Run({nginx.Url("/b/rom.zip")}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("rom (3).zip")) << output.toStdString();
    EXPECT_EQ(FileSha256(RomFolder() + "rom (3).zip"), Sha256(b));
}

TEST_F(CliDownload, BadInputAndFailuresGiveClearErrors) {
    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    // Exit code 2 is for bad arguments (no URL, wrong scheme, no file name, unknown option); exit
    // code 1 is for a download that ran and failed.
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
    EXPECT_FALSE(QFileInfo::exists(home.filePath("elsewhere/missing.zip")))
        << "a download that failed before its first byte leaves no empty file";
}

}  // namespace

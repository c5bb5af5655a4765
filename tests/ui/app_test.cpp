#include <gtest/gtest.h>

#include <signal.h>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "mainwindow/aboutdlg.h"
#include "mainwindow/kestrelflasher.h"
#include "support/standin.h"
#include "uitest.h"

using namespace kf;

namespace {

TEST(AboutBox, ShowsNameVersionAndOkButton) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 KestrelFlasher"));
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("KestrelFlasher, Version 1.0")));
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_TRUE(ok->isDefault());
    about.show();
    ok->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_EQ(CKestrelFlasherApp::ID_APP_ABOUT, 57664);
}

TEST(StartUp, BrowserEngineHelperMustBeThere) {
    // qgetenv cannot tell an unset variable from an empty one, so an empty saved value is restored
    // by unsetting the variable.
    const QByteArray saved = qgetenv("QTWEBENGINE_PROCESS_PATH");
    qputenv("QTWEBENGINE_PROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    QString reason;
    EXPECT_FALSE(CKestrelFlasherApp::BrowserEngineAvailable(&reason));
    // The reason given is the helper path that was looked for.
    EXPECT_EQ(reason, QStringLiteral("/nonexistent/QtWebEngineProcess"));
    if (saved.isEmpty()) {
        qunsetenv("QTWEBENGINE_PROCESS_PATH");
    } else {
        qputenv("QTWEBENGINE_PROCESS_PATH", saved);
    }
    // The set-up installs the engine, so here it is found.
    EXPECT_TRUE(CKestrelFlasherApp::BrowserEngineAvailable());
}

// The real program, started twice for one user: the second start ends at once and silently.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        // Owner-only permissions, as an XDG runtime folder is expected to have.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An empty adb folder: no phone is ever found, no adb server is started.
        QDir(program.path()).mkpath(QStringLiteral("adb"));
        const QString binary = program.filePath(QStringLiteral("kestrelflasher"));
        // Copied into the temporary folder so that the empty adb folder sits beside the binary
        // that runs.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KF_TEST_BIN_DIR "/kestrelflasher"), binary));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        path = binary;
    }
    // Kills any instance still running, for example after a failed assertion, so none outlives the
    // test.
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    void Start(QProcess& p) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // The lock file appears in the runtime folder once the first instance holds the
    // single-instance lock.
    bool Locked() const {
        return QFile::exists(runtime.filePath(QStringLiteral("KestrelOnce.lock")));
    }

    QTemporaryDir runtime;
    QTemporaryDir program;
    QProcessEnvironment env;
    QString path;
    QProcess first;
    QProcess second;
};

TEST_F(ProgramRun, SecondStartEndsSilentlyAndTheFirstRunsOn) {
    Start(first);
    // Waiting for the lock file ensures the second start cannot begin before the first holds the
    // lock.
    ASSERT_TRUE(kftest::WaitFor([&] { return Locked(); }, 30000));
    Start(second);
    // The second must end by itself, normally and with code 0, while the first keeps running.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Once the first is gone, the next start is the only instance and stays.
    first.kill();
    // Killed, so the first had no chance to clean up; the next start must still become the only
    // instance.
    first.waitForFinished(10000);
    // Reuses the finished second QProcess; still running after 1.5 s counts as staying.
    Start(second);
    QThread::msleep(1500);
    EXPECT_EQ(second.state(), QProcess::Running);
}

// SIGTERM and SIGINT close the window as its close button does: the program ends cleanly, even
// while adb hangs, and neither that adb nor the device tracker's outlives it.
TEST(ProgramSignals, TerminationClosesTheWindowAndEndsEveryAdb) {
    for (const int signal : {SIGTERM, SIGINT}) {
        kftest::StandIn standIn;
        standIn.AddPhone(QStringLiteral("A"));
        standIn.Hang({QStringLiteral("devices")});
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(standIn.InstallProgram(QStringLiteral("kestrelflasher")), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The tracker, the search's hanging adb and that adb's helper.
        ASSERT_TRUE(kftest::WaitFor([&] { return standIn.Pids().size() >= 3; }, 60000))
            << program.readAll().toStdString();
        ::kill(pid_t(program.processId()), signal);
        // A normal exit with code 0 shows the signal was handled; ending by the signal's default
        // action would be reported as a crash exit.
        ASSERT_TRUE(program.waitForFinished(60000)) << signal;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
        EXPECT_TRUE(kftest::WaitFor([&] { return standIn.RunningPids().isEmpty(); }, 30000))
            << "adb outlived the program after signal " << signal;
    }
}

}  // namespace

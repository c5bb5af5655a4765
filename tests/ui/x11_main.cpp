#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "mainwindow/kestrelflasher.h"
#include "market/htmlctrl.h"

// Tests of what only a real window system shows (native windows made and made again): the
// windows go to a private X server, as on a desktop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        std::fprintf(stderr, "Xvfb is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    // Xvfb picks a free display and writes its number to standard output once it listens.
    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(10000)) {
        display += server.readAllStandardOutput();
    }
    if (!display.contains('\n')) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    int result = 0;
    {
        QApplication app(argc, argv);
        kf::CKestrelFlasherApp::InstallFonts();
        QApplication::setFont(QFont(QStringLiteral("微软雅黑"), 9));
        result = RUN_ALL_TESTS();
    }
    server.terminate();
    server.waitForFinished(5000);
    return result;
}

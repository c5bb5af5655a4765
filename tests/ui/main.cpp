#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "mainwindow/kestrelflasher.h"
#include "market/htmlctrl.h"

// Widgets need the application object, made once on the main thread before any test runs.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    QApplication app(argc, argv);
    kf::CKestrelFlasherApp::InstallFonts();
    QApplication::setFont(QFont(QStringLiteral("微软雅黑"), 9));
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "controls/theme.h"
#include "mainwindow/kestrelflasher.h"
#include "mainwindow/qttranslations.h"
#include "market/htmlctrl.h"

// As the program starts: the language is decided from the environment the test was given
// (KF_EXPECT_UI says which one it must be).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    QApplication app(argc, argv);
    if (!kf::InstallTranslations(&app)) {
        return 2;
    }
    kf::CKestrelFlasherApp::InstallFonts();
    QApplication::setFont(kf::UiFont(9));
    return RUN_ALL_TESTS();
}

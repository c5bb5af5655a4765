#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>

#include "mainwindow/kestrelflasher.h"
#include "mainwindow/qttranslations.h"
#include "market/htmlctrl.h"

// Widgets need the application object, made once on the main thread before any test runs.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The market page keeps its downloads in the documents folder: a private home for the run.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    // These suites check the window's own texts, whatever the shell's language: its language is
    // decided as the program decides it, from a locale that gives Chinese (ui_language_tests
    // runs the window in each language).
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        qunsetenv(name);
    }
    qputenv("LANG", "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    QApplication app(argc, argv);
    kf::InstallTranslations(&app);
    kf::CKestrelFlasherApp::InstallFonts();
    QApplication::setFont(QFont(QStringLiteral("微软雅黑"), 9));
    return RUN_ALL_TESTS();
}

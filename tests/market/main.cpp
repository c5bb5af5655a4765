#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "mainwindow/kestrelflasher.h"
#include "mainwindow/qttranslations.h"
#include "market/htmlctrl.h"

// The browser needs the application object, and the "app:" scheme before it.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        ::unsetenv(name);
    }
    // The browser's profile lives in the user's data folder: a private one for the run.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("XDG_CACHE_HOME", dataHome.path().toUtf8() + "/cache");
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
    return RUN_ALL_TESTS();
}

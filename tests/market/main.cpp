#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "mainwindow/kestrelflasher.h"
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
    ::testing::InitGoogleTest(&argc, argv);
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    QApplication app(argc, argv);
    kf::CKestrelFlasherApp::InstallFonts();
    return RUN_ALL_TESTS();
}

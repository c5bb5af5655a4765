#include "mainwindow/kestrelflasher.h"
#include "market/htmlctrl.h"

int main(int argc, char** argv) {
    // Before the application object: the engine reads its schemes when it starts.
    kf::RegisterAppUrlScheme();
    kf::CKestrelFlasherApp app(argc, argv);
    return app.Run();
}

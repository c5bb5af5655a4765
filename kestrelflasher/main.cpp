#include "mainwindow/kestrelflasher.h"

int main(int argc, char** argv) {
    kf::CKestrelFlasherApp app(argc, argv);
    return app.Run();
}

#include <QApplication>
#include <QLabel>

#include "platform/singleinstance.h"

int main(int argc, char** argv) {
    kf::SingleInstanceGuard guard;
    if (!guard.TryAcquire()) {
        return 0;
    }
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("KestrelFlasher"));
    placeholder.show();
    return app.exec();
}

/*
 * Gives tests one QCoreApplication for the whole process and a wait that keeps pumping events
 * until a condition holds or its time runs out.
 */
#include "support/qtapp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kftest {

void EnsureCoreApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // These are static because QCoreApplication keeps referring to argc and argv for as long as it
    // lives, so they must outlive this call.
    static int argc = 1;
    static char name[] = "kf-test";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: Qt allows one application object per process run.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Events run for up to 20 ms, then a 5 ms sleep keeps the loop from spinning. A timeout
        // can therefore run over by about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace kftest

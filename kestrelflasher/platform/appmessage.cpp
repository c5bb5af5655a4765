#include "platform/appmessage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace kf {

AppMessageEvent::AppMessageEvent(unsigned message, quintptr wParam, qintptr lParam)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}

QEvent::Type AppMessageEvent::EventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void PostAppMessage(QObject* receiver, unsigned message, quintptr wParam, qintptr lParam) {
    if (!receiver) {
        return;
    }
    QCoreApplication::postEvent(receiver, new AppMessageEvent(message, wParam, lParam));
}

qintptr SendAppMessage(QObject* receiver, unsigned message, quintptr wParam, qintptr lParam) {
    if (!receiver) {
        return 0;
    }
    // Atomic so the hand-over is visible to the thread sanitizer too: Qt's wait is not.
    std::atomic<qintptr> result{0};
    auto deliver = [receiver, message, wParam, lParam, &result] {
        AppMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(receiver, &event);
        result.store(event.result, std::memory_order_release);
    };
    if (receiver->thread() == QThread::currentThread()) {
        deliver();
    } else {
        // The receiver is the context object: if it dies first the call is dropped and the
        // waiting sender is released.
        QMetaObject::invokeMethod(receiver, deliver, Qt::BlockingQueuedConnection);
    }
    return result.load(std::memory_order_acquire);
}

}  // namespace kf

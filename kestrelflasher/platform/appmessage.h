#pragma once

#include <QEvent>
#include <QObject>
#include <QtGlobal>

namespace kf {

// The program's application messages keep their numbers so that senders and receivers read
// like the rest of the system's documents.
enum AppMessageId : unsigned {
    WM_USER = 0x400,
    WM_PHONE_CONNECTED = 0x502,
    WM_PHONE_ABSENT = 0x503,
    WM_SCREENSHOT_READY = 0x504,
    WM_JOB_ENDED = 0x505,
    WM_JOB_PROGRESS = 0x506,
    WM_FLASH_STATUS = 0x507,
    WM_FLASH_RUN = 0x508,
    WM_FLASH_PACKAGE = 0x509,
    WM_DOWNLOAD_LISTED = 0x50A,
    WM_DOWNLOAD_FAILED = 0x50B,
    WM_DOWNLOAD_COMPLETED = 0x50C,
    WM_DOWNLOAD_PROGRESS = 0x50D,
    WM_DOWNLOAD_POLL = 0x50E,
    WM_QUIT = 0x0012,
};

// One message delivered to a QObject's event(). A receiver overrides event(), checks
// AppMessageEvent::Is(e) and sets result for a sent message.
class AppMessageEvent : public QEvent {
public:
    AppMessageEvent(unsigned message, quintptr wParam, qintptr lParam);
    ~AppMessageEvent() override;

    static QEvent::Type EventType();
    // Call before touching an event that may come from another thread.
    static bool Is(const QEvent* e);

    const unsigned message;
    const quintptr wParam;
    const qintptr lParam;
    qintptr result = 0;
};

// A sent message's lParam that carries the address of an object of the sender's, and that
// address back at the receiver: the one place the cast happens.
template <typename T>
qintptr PayloadParam(const T* payload) {
    return reinterpret_cast<qintptr>(payload);
}
template <typename T>
const T* Payload(const AppMessageEvent& message) {
    return reinterpret_cast<const T*>(message.lParam);
}

// Queued: returns at once. Messages to a null receiver go nowhere.
void PostAppMessage(QObject* receiver, unsigned message, quintptr wParam = 0, qintptr lParam = 0);

// Synchronous: runs the receiver's handler on the receiver's thread and waits for it, so an
// address passed in lParam stays valid for the whole call. Returns the handler's result, or 0
// when the receiver is null or goes away before it runs.
qintptr SendAppMessage(QObject* receiver, unsigned message, quintptr wParam = 0,
                       qintptr lParam = 0);

}  // namespace kf

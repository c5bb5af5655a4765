#include "platform/appmessage.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kf {
namespace {

// Qt hands posted events between threads inside its own library, where thread checkers cannot
// see it. Senders publish through this counter before posting and receivers acquire it before
// reading, so the hand-over is visible to them too; it costs one atomic operation.
std::atomic<unsigned> g_handOver{0};

void PublishHandOver() {
    g_handOver.fetch_add(1, std::memory_order_release);
}
void AcquireHandOver() {
    (void)g_handOver.load(std::memory_order_acquire);
}

struct Reply {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    qintptr result = 0;
};

// A message sent from another thread. Qt deletes it once it has been handled, or unhandled when
// the receiver dies first; either way its end releases the waiting sender.
class SentAppMessageEvent : public AppMessageEvent {
public:
    SentAppMessageEvent(unsigned message, quintptr wParam, qintptr lParam,
                        std::shared_ptr<Reply> reply)
        : AppMessageEvent(message, wParam, lParam), m_reply(std::move(reply)) {}
    ~SentAppMessageEvent() override {
        AcquireHandOver();
        {
            std::lock_guard guard(m_reply->lock);
            m_reply->result = result;
            m_reply->finished = true;
        }
        m_reply->done.notify_all();
    }

private:
    std::shared_ptr<Reply> m_reply;
};

}  // namespace

AppMessageEvent::AppMessageEvent(unsigned message, quintptr wParam, qintptr lParam)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}

AppMessageEvent::~AppMessageEvent() {
    AcquireHandOver();
}

QEvent::Type AppMessageEvent::EventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool AppMessageEvent::Is(const QEvent* e) {
    AcquireHandOver();
    return e && e->type() == EventType();
}

void PostAppMessage(QObject* receiver, unsigned message, quintptr wParam, qintptr lParam) {
    if (!receiver) {
        return;
    }
    auto* event = new AppMessageEvent(message, wParam, lParam);
    PublishHandOver();
    QCoreApplication::postEvent(receiver, event);
}

qintptr SendAppMessage(QObject* receiver, unsigned message, quintptr wParam, qintptr lParam) {
    if (!receiver) {
        return 0;
    }
    if (receiver->thread() == QThread::currentThread()) {
        AppMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(receiver, &event);
        return event.result;
    }
    // Queued to the receiver's thread; the sender waits until the event is done with, so an
    // address in lParam stays valid for the whole call.
    const auto reply = std::make_shared<Reply>();
    auto* event = new SentAppMessageEvent(message, wParam, lParam, reply);
    PublishHandOver();
    QCoreApplication::postEvent(receiver, event);
    std::unique_lock lock(reply->lock);
    reply->done.wait(lock, [&] { return reply->finished; });
    return reply->result;
}

}  // namespace kf

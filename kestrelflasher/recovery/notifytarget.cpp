#include "recovery/notifytarget.h"

#include <mutex>

#include "platform/appmessage.h"

namespace kf {

struct NotifyTarget::State {
    std::mutex lock;
    QObject* window = nullptr;
};

NotifyTarget::~NotifyTarget() {
    Set(nullptr);
}

void NotifyTarget::Set(QObject* window) {
    if (m_watch) {
        QObject::disconnect(m_watch);
    }
    m_state.reset();
    if (!window) {
        return;
    }
    auto state = std::make_shared<State>();
    state->window = window;
    // A functor without a context object runs directly in destroyed(), on the window's own
    // thread before its memory goes; the lock makes it wait for a post that is under way.
    m_watch = QObject::connect(window, &QObject::destroyed, [state] {
        std::lock_guard guard(state->lock);
        state->window = nullptr;
    });
    m_state = std::move(state);
}

void NotifyTarget::Post(unsigned message, quintptr wParam, qintptr lParam) const {
    if (!m_state) {
        return;
    }
    std::lock_guard guard(m_state->lock);
    PostAppMessage(m_state->window, message, wParam, lParam);
}

}  // namespace kf

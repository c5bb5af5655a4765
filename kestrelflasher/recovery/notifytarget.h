#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>

namespace kf {

// The window a job reports to, reachable from any thread. Posts reach it only while it exists:
// a window that is being destroyed waits for a post in flight and receives nothing after.
class NotifyTarget {
public:
    NotifyTarget() = default;
    ~NotifyTarget();
    NotifyTarget(const NotifyTarget&) = delete;
    NotifyTarget& operator=(const NotifyTarget&) = delete;

    void Set(QObject* window);
    void Post(unsigned message, quintptr wParam = 0, qintptr lParam = 0) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_watch;
};

}  // namespace kf

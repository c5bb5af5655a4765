#pragma once

#include <QObject>

class QSocketNotifier;

namespace kf {

// Turns SIGTERM and SIGINT into a signal on the thread that made this object (a self-pipe
// read by a QSocketNotifier), after the handler has killed the registered adb process groups.
// A second signal while the first is being handled ends the process at once.
class TerminationNotifier : public QObject {
    Q_OBJECT

public:
    explicit TerminationNotifier(QObject* parent = nullptr);
    ~TerminationNotifier() override;

signals:
    void terminationRequested();

private:
    void OnReadable();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_pNotifier = nullptr;
};

}  // namespace kf

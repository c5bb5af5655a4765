#include "platform/terminationnotifier.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include "platform/processrunner.h"

namespace kf {

TerminationNotifier::TerminationNotifier(QObject* parent) : QObject(parent) {
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        InstallTerminationHandler(-1);
        return;
    }
    m_pNotifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TerminationNotifier::OnReadable);
    InstallTerminationHandler(m_fds[1]);
}

TerminationNotifier::~TerminationNotifier() {
    // Without a reader, a later signal ends the process as it would by default, after the
    // registered groups were killed.
    InstallTerminationHandler(-1);
    for (int fd : m_fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationNotifier::OnReadable() {
    char bytes[16];
    while (::read(m_fds[0], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}

}  // namespace kf

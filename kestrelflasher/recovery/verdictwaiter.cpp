#include "recovery/verdictwaiter.h"

#include <QMetaObject>
#include <QPointer>

namespace kf {

CVerdictWaiter::CVerdictWaiter(QObject* parent)
    : QObject(parent), m_stop(std::make_unique<ProcessStop>()) {}

CVerdictWaiter::~CVerdictWaiter() {
    Stop();
}

void CVerdictWaiter::Stop() {
    m_stop->Stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CVerdictWaiter::Start(const VerdictRequest& request, int limitSeconds, Callback done) {
    Stop();
    m_stop = std::make_unique<ProcessStop>();
    ProcessStop* stop = m_stop.get();
    const quint64 generation = ++m_generation;
    m_thread = std::thread([this, stop, generation, request, limitSeconds, done = std::move(done)] {
        const RecoveryVerdict verdict = AwaitRecoveryVerdict(request, limitSeconds, *stop);
        if (stop->Stopped()) {
            return;
        }
        // Queued to this object: dropped if it is gone (it joins this thread first anyway).
        QMetaObject::invokeMethod(
            this,
            [this, generation, verdict, done] {
                // A wait stopped or replaced after it posted says nothing any more.
                if (generation != m_generation || m_stop->Stopped()) {
                    return;
                }
                if (m_thread.joinable()) {
                    m_thread.join();
                }
                done(verdict);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kf

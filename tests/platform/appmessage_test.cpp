/*
 * Checks the messaging between threads. PostAppMessage queues an AppMessageEvent that the receiver
 * handles on its own thread's event loop. g_windowRegistry.Send, called from another thread, waits
 * until the handler returns its result, and AutoResetEvent lets one Wait take each Set. Recorder
 * is the receiver: it logs each message with its value and the thread that handled it, and answers
 * 42.
 */
#include "platform/appmessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "platform/autoresetevent.h"
#include "platform/windowregistry.h"

namespace kf {
namespace {

struct Recorder : QObject {
    std::vector<std::pair<unsigned, qintptr>> seen;
    Qt::HANDLE handledOn = nullptr;
    // Only app messages are recorded; every other event goes on to QObject.
    bool event(QEvent* e) override {
        if (!AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<AppMessageEvent*>(e);
        handledOn = QThread::currentThreadId();
        // A sent address must still be valid here.
        const qintptr value = m->message == WM_DOWNLOAD_PROGRESS
                                  ? reinterpret_cast<const QString*>(m->lParam)->size()
                                  : m->lParam;
        seen.emplace_back(m->message, value);
        // The result written here is what Send hands back to the sending thread.
        m->result = 42;
        return true;
    }
};

// QCoreApplication keeps references to argc and argv, so they live at namespace scope, outliving
// each test's app.
int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

TEST(AppMessage, PostedMessagesArriveInOrderOnTheReceiversThread) {
    QCoreApplication app(argc, argv);
    Recorder r;
    std::thread worker([&] {
        PostAppMessage(&r, WM_PHONE_CONNECTED);
        PostAppMessage(&r, WM_JOB_PROGRESS, 0, 50);
        // A null receiver is dropped, as the size check of 2 below shows.
        PostAppMessage(nullptr, WM_JOB_PROGRESS);
    });
    worker.join();
    // The worker has already joined, so every post is queued before this single pass delivers
    // them.
    QCoreApplication::processEvents();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0], std::make_pair(unsigned(WM_PHONE_CONNECTED), qintptr(0)));
    EXPECT_EQ(r.seen[1], std::make_pair(unsigned(WM_JOB_PROGRESS), qintptr(50)));
    EXPECT_EQ(r.handledOn, QThread::currentThreadId());
}

TEST(AppMessage, SendFromAnotherThreadWaitsForTheHandler) {
    QCoreApplication app(argc, argv);
    Recorder r;
    g_windowRegistry.Set(slotMarket, &r);
    qintptr result = 0;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        const QString text = QStringLiteral("a@b@c");
        result = g_windowRegistry.Send(slotMarket, WM_DOWNLOAD_PROGRESS, 0,
                                       reinterpret_cast<qintptr>(&text));
        done = true;
    });
    // Send keeps the worker waiting until the handler runs on this thread, so this thread must
    // keep pumping events or both would wait on each other.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    g_windowRegistry.Clear(slotMarket, &r);
    EXPECT_EQ(result, 42);
    ASSERT_EQ(r.seen.size(), 1u);
    // 5 is the length of "a@b@c", read through the pointer while the worker was still blocked in
    // Send.
    EXPECT_EQ(r.seen[0].second, 5);
    // After Clear, Send on the empty slot returns 0 without calling anything.
    EXPECT_EQ(g_windowRegistry.Send(slotMarket, WM_DOWNLOAD_PROGRESS), 0) << "empty slot";
}

TEST(AutoResetEvent, OneWaiterTakesTheSignal) {
    AutoResetEvent event;
    // Wait(0) only polls, and a new event starts unset.
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)) << "reset itself";
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait());
    setter.join();
}

}  // namespace
}  // namespace kf

// The phone page showing the live screen of a phone of today (1080 x 2400, RGBA_8888, through
// the phone stand-in): frames per second while the page is shown and while it is hidden, the
// longest stall of the window's thread (the largest gap between ticks of a 10 ms timer) and the
// process's memory.
//
//   QT_QPA_PLATFORM=offscreen build/bin/ui_livescreen_bench [SECONDS] [WIDTH] [HEIGHT]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "benchprocess.h"
#include "capture/screencapturethread.h"
#include "devicelink/phoneinfo.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/kestrelflasher.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "market/htmlctrl.h"
#include "pages/pageview.h"
#include "support/standin.h"

namespace {

using kfbench::StatusKb;
using kfbench::WaitUntil;

// The figures from one watch: elapsed seconds, new frames counted, longest gap between timer ticks
// in milliseconds, and the highest VmRSS sampled, in kilobytes.
struct Window {
    double seconds = 0;
    int frames = 0;
    qint64 longestGapMs = 0;
    long rssPeakKb = 0;
};

// Runs the event loop for a while, counting new screenshots and the longest gap between ticks.
Window Watch(kf::SharedPhoneInfo& phone, int seconds) {
    Window w;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    // Starts from the current picture's cache key, so a frame already shown when the watch begins
    // is not counted.
    qint64 key = phone.Screenshot().Image().cacheKey();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // last starts at 0, so the first gap runs from the clock's start. A blocked thread shows
        // up as a late tick: ticks at 10 ms and 95 ms give a gap of 85 ms.
        w.longestGapMs = std::max(w.longestGapMs, now - last);
        last = now;
        // A new screenshot is noticed when its cache key changes. Frames replaced between two
        // ticks count as one.
        const qint64 current = phone.Screenshot().Image().cacheKey();
        if (current != key) {
            key = current;
            ++w.frames;
        }
        w.rssPeakKb = std::max(w.rssPeakKb, StatusKb("VmRSS:"));
    });
    tick.start(10);
    // WaitUntil polls every 20 ms, so a window can run a little past its length; seconds is
    // therefore read from the clock, not taken from the request.
    WaitUntil([&] { return clock.elapsed() >= seconds * 1000; });
    w.seconds = clock.elapsed() / 1000.0;
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    // A platform the caller already set is kept; offscreen is only the default.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kf::CKestrelFlasherApp::PrepareProcess();
    kf::RegisterAppUrlScheme();
    QApplication app(argc, argv);
    kf::CKestrelFlasherApp::InstallFonts();
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const QString width = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("1080");
    const QString height = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("2400");

    kftest::StandIn standIn;
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("screen_width")] = width;
    options.config[QStringLiteral("screen_height")] = height;
    standIn.AddPhone(QStringLiteral("BENCH0001"), options);

    kf::CMainFrame frame(nullptr, kf::CMainFrame::Options{true, 200});
    if (!frame.Create()) {
        std::fprintf(stderr, "cannot make the main window\n");
        return 1;
    }
    frame.show();
    // Waits for the status lamp, then shows the phone page, then waits for the first screenshot,
    // so the watch starts with a frame already in hand.
    WaitUntil([&] { return frame.BottomStatusView()->IsLampOn(); });
    frame.MiddleFrm()->ShowPage(kf::pagePhone);
    kf::SharedPhoneInfo& phone = frame.GetPhoneInfo();
    WaitUntil([&] { return !phone.Screenshot().IsNull(); });
    const long rssShown = StatusKb("VmRSS:");

    const Window shown = Watch(phone, seconds);
    frame.MiddleFrm()->ShowPage(kf::pageNoPhone);
    // The hidden window lasts a third of the shown one, but at least 3 s: 15 gives 5, and 6 gives
    // 3.
    const Window hidden = Watch(phone, std::max(3, seconds / 3));

    std::printf("live screen of a %s x %s phone of today (RGBA_8888 through exec-out)\n",
                qPrintable(width), qPrintable(height));
    std::printf(
        "page shown:  %d frames in %.1f s = %.2f frames/s; UI thread: longest gap between 10 ms "
        "ticks %lld ms\n",
        shown.frames, shown.seconds, shown.frames / shown.seconds, shown.longestGapMs);
    std::printf("page hidden: %d frames in %.1f s (the capture waits); longest gap %lld ms\n",
                hidden.frames, hidden.seconds, hidden.longestGapMs);
    std::printf(
        "memory: RSS %.1f MB with the first frame, at most %.1f MB while shown (one frame is "
        "%.1f MB); peak RSS %.1f MB\n",
        rssShown / 1024.0, shown.rssPeakKb / 1024.0,
        width.toDouble() * height.toDouble() * 4 / 1048576.0, StatusKb("VmHWM:") / 1024.0);
    frame.close();
    return 0;
}

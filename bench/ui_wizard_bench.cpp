// The flash wizard while a large package is copied to the phone stand-in: the page's memory and
// the longest stall of the window's thread (the largest gap between ticks of a 10 ms timer).
//
//   QT_QPA_PLATFORM=offscreen build/bin/ui_wizard_bench [SIZE_MB] [PUSH_MB_PER_S]
//
// Defaults: 200 MB at 40 MB/s. Builds the package in a temporary folder and removes it.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "benchprocess.h"
#include "devicelink/phoneinfo.h"
#include "mainwindow/kestrelflasher.h"
#include "pages/brushromview.h"
#include "platform/appmessage.h"
#include "support/rompackage.h"
#include "support/standin.h"

namespace {

using kfbench::StatusKb;
using kfbench::WaitUntil;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kf::CKestrelFlasherApp::PrepareProcess();
    QApplication app(argc, argv);
    kf::CKestrelFlasherApp::InstallFonts();
    // The defaults are 200 MB at 40 MB/s; an argument that is not a number reads as 0.
    const qint64 sizeMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 speedMb = argc > 2 ? QByteArray(argv[2]).toLongLong() : 40;

    QTemporaryDir tmp;
    kftest::StandIn standIn;
    const QString serial = QStringLiteral("BENCH0001");
    standIn.AddPhone(serial);
    standIn.SetConfig(serial, QStringLiteral("push_bytes_per_s"),
                      QString::number(speedMb * 1024 * 1024));
    const QString rom = tmp.filePath(QStringLiteral("bench.zip"));
    kftest::RomPackage package;
    package.exactSize = sizeMb * 1024 * 1024;
    if (!kftest::WriteRomPackage(rom, package)) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }

    kf::SharedPhoneInfo phone;
    kf::PhoneInfo info;
    info.nState = kf::phoneConnected;
    info.strSerial = serial;
    phone.PublishProbe(info);

    // The first page also loads the fonts and the artwork renderer; the second is the page.
    const long rssStart = StatusKb("VmRSS:");
    {
        // The first page lives only inside this block, so rssBefore - rssStart is what it leaves
        // behind after it is destroyed.
        kf::CBrushRomView first;
        first.show();
        QCoreApplication::processEvents();
    }
    const long rssBefore = StatusKb("VmRSS:");
    // Made on the heap and deleted at the end, after the job has finished.
    auto* view = new kf::CBrushRomView;
    view->SetPhoneInfo(&phone);
    view->show();
    QCoreApplication::processEvents();
    const long rssPage = StatusKb("VmRSS:");

    // The message carries the package path's address, so rom has to outlive the message; it stays
    // alive until main returns.
    kf::SendAppMessage(view, kf::WM_FLASH_PACKAGE, 0, reinterpret_cast<qintptr>(&rom));
    auto* next = view->findChild<QWidget*>(QString::number(kf::CBrushRomView::idNext));
    // The two Next clicks should take the wizard into its flashing step; the check below stops the
    // run if they did not.
    QMetaObject::invokeMethod(next, "click");
    QMetaObject::invokeMethod(next, "click");
    if (view->Step() != kf::CBrushRomView::stepFlashing) {
        std::fprintf(stderr, "the wizard did not start the flash\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    qint64 longestWhileCopying = 0;
    qint64 ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // longestAt keeps the time at which the longest gap ended.
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
        }
        // Only gaps that end while the wizard is still in its flashing step count toward the
        // copying figure.
        if (view->Step() == kf::CBrushRomView::stepFlashing) {
            longestWhileCopying = std::max(longestWhileCopying, now - last);
        }
        last = now;
        ++ticks;
    });
    tick.start(10);
    long rssPeakDuringCopy = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { rssPeakDuringCopy = std::max(rssPeakDuringCopy, StatusKb("VmRSS:")); });
    // RSS is sampled every 100 ms on its own timer, apart from the 10 ms tick whose gaps are
    // measured.
    sample.start(100);
    // The clock started after the clicks, so seconds covers the job from there until it stops
    // running.
    WaitUntil([&] { return !view->IsJobRunning(); });
    const double seconds = clock.elapsed() / 1000.0;
    tick.stop();
    sample.stop();
    // Success means the wizard reached its done step; this also decides the exit code.
    const bool done = view->Step() == kf::CBrushRomView::stepDone;

    std::printf("flash of %lld MB through the wizard at %lld MB/s: %s in %.2f s\n", sizeMb, speedMb,
                done ? "step 3" : "FAILED", seconds);
    std::printf(
        "UI thread: longest gap between 10 ms ticks %lld ms (at %.2f s; %lld ms while in "
        "step 2), %lld ticks\n",
        longest, longestAt / 1000.0, longestWhileCopying, ticks);
    std::printf(
        "memory: first wizard page with fonts and artwork %.1f MB, another page %.1f MB "
        "(RSS %.1f -> %.1f MB); RSS during the copy at most %.1f MB; peak RSS of the "
        "process %.1f MB\n",
        (rssBefore - rssStart) / 1024.0, (rssPage - rssBefore) / 1024.0, rssStart / 1024.0,
        rssPage / 1024.0, rssPeakDuringCopy / 1024.0, StatusKb("VmHWM:") / 1024.0);
    delete view;
    QFile::remove(rom);
    return done ? 0 : 1;
}

// How long the window's pictures and controls take to draw: the artwork rendered from SVG
// (cold and cached), the main window built and painted whole, one progress bar repaint.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/ui_paint_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmapCache>

#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "mainwindow/kestrelflasher.h"
#include "mainwindow/mainfrm.h"

namespace {

// The artwork numbers drawn, 49 of them. The whole list is walked once per iteration.
const int kArtwork[] = {130, 131, 132, 133, 134, 135, 136, 137, 138, 140, 141, 142, 143,
                        144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
                        157, 158, 159, 160, 161, 162, 164, 165, 166, 167, 168, 169, 170,
                        171, 172, 173, 177, 178, 179, 180, 181, 182, 183};

void RenderAllArtworkCold(benchmark::State& state) {
    // The argument, 1 or 2, is the pixel ratio each piece of artwork is drawn at.
    const qreal ratio = qreal(state.range(0));
    for (auto _ : state) {
        for (int number : kArtwork) {
            benchmark::DoNotOptimize(kf::LoadBitmapImage(number, ratio));
        }
    }
    // Items are the pieces of artwork drawn: 49 per iteration.
    state.SetItemsProcessed(state.iterations() * std::size(kArtwork));
}
BENCHMARK(RenderAllArtworkCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void LoadBannerCached(benchmark::State& state) {
    // The first call, before the loop, fills the cache, so the loop times only repeat lookups.
    kf::LoadBitmapResource(135, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kf::LoadBitmapResource(135, 1));
    }
}
BENCHMARK(LoadBannerCached);

void CreateAndPaintMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        kf::CMainFrame frame(nullptr, kf::CMainFrame::Options{false});
        frame.Create();
        // The picture is sized after Create, once the frame has its size. Building the frame is
        // timed here along with the painting.
        QImage image(frame.size(), QImage::Format_ARGB32);
        frame.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(CreateAndPaintMainWindow)->Unit(benchmark::kMillisecond);

void PaintMainWindow(benchmark::State& state) {
    // Built once, so only the repaint is timed, against the same target picture each time.
    kf::CMainFrame frame(nullptr, kf::CMainFrame::Options{false});
    frame.Create();
    QImage image(frame.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        frame.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintMainWindow)->Unit(benchmark::kMillisecond);

void PaintProgressBar(benchmark::State& state) {
    kf::CBmpProgCtrl bar;
    bar.SetBitmaps(157, 155, 154, 156);
    bar.SetRange(0, 644);
    bar.resize(644, 15);
    QImage image(bar.size(), QImage::Format_ARGB32);
    int pos = 0;
    for (auto _ : state) {
        // The position steps by 7 modulo 645: 0, 7, ..., 644, then 6. Because the step is prime to
        // 645, every value in the range 0..644 comes up and each repaint draws a new position.
        bar.SetPos(pos = (pos + 7) % 645);
        bar.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintProgressBar)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Forces offscreen, unlike the other window benchmarks, which keep a platform the caller has
    // set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kf::CKestrelFlasherApp::PrepareProcess();
    QApplication app(argc, argv);
    kf::CKestrelFlasherApp::InstallFonts();
    // QApplication is made first and removes the arguments it recognises from argc and argv; the
    // benchmark library then parses the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

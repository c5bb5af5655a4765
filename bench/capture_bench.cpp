// Framebuffer conversion against a plain copy of the same output, the BMP writer, and one whole
// capture cycle against the phone stand-in (built beside this program as adb-standin).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "capture/androidraw.h"
#include "capture/bitmapfile.h"
#include "capture/pixelconvert.h"
#include "capture/screencapturethread.h"
#include "platform/knownfolders.h"

namespace {

// Every page and picture in these benchmarks is 1080 x 2400, the screen the live-screen benchmark
// also uses.
constexpr int kWidth = 1080;
constexpr int kHeight = 2400;

// One framebuffer page at the given bit depth: 1080 * 2400 * (16 / 8) = 5,184,000 bytes at 16
// bits, twice that at 32. The depth must be a multiple of 8. Each byte is i * 131 + (i >> 9) cut
// to a char, so the conversion never sees uniform data.
QByteArray Page(int depth) {
    QByteArray page(qsizetype(kWidth) * kHeight * (depth / 8), '\0');
    for (qsizetype i = 0; i < page.size(); ++i) {
        page[i] = char(i * 131 + (i >> 9));
    }
    return page;
}

void Convert(benchmark::State& state, int depth, bool keepOrder) {
    const QByteArray page = Page(depth);
    // The picture is made once, outside the timed loop, so only the conversion is measured.
    QImage image(kWidth, kHeight, kf::ImageFormatForFramebufferDepth(depth));
    for (auto _ : state) {
        kf::ConvertFramePage(reinterpret_cast<const uchar*>(page.constData()), kWidth, kHeight,
                             depth, keepOrder, image);
        benchmark::DoNotOptimize(image.constBits());
        // DoNotOptimize and ClobberMemory together stop the compiler from dropping the picture's
        // writes as unused.
        benchmark::ClobberMemory();
    }
    // Counts the bytes of the output picture, not the input page, so the figure compares directly
    // with the Memcpy runs of the same output size.
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
}

// The yardstick: copying as many bytes as the conversion writes.
void Memcpy(benchmark::State& state, int outputBytesPerPixel) {
    // The registrations below pair 3 bytes per pixel with rgb565 and 4 with rgb32; at 3 that is
    // 1080 * 2400 * 3 = 7,776,000 bytes per copy.
    const size_t size = size_t(kWidth) * kHeight * size_t(outputBytesPerPixel);
    std::vector<char> from(size, 1), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

BENCHMARK_CAPTURE(Convert, rgb565, 16, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memcpy, output_of_rgb565, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, rgb32_keep, 32, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, rgb32_swap, 32, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memcpy, output_of_rgb32, 4)->Unit(benchmark::kMillisecond);

// Conversion with the new picture's allocation, as each capture cycle does it.
void LoadRawFrameData(benchmark::State& state, int depth) {
    // The frame is the page twice, back to back. A fresh CAndroidRaw in each iteration puts the
    // new picture's allocation inside the timed work.
    const QByteArray frame = Page(depth).repeated(2);
    for (auto _ : state) {
        kf::CAndroidRaw raw;
        benchmark::DoNotOptimize(raw.LoadRawFrameData(frame, kWidth, kHeight, depth, true));
    }
}
BENCHMARK_CAPTURE(LoadRawFrameData, rgb565, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRawFrameData, rgb32, 32)->Unit(benchmark::kMillisecond);

void SaveBitmap(benchmark::State& state) {
    kf::CAndroidRaw raw;
    // The bitmap is loaded once, from a 16-bit frame; only writing is timed. The argument 16 or 32
    // goes to SaveBitmapToFile, and each iteration overwrites the same file in the temporary
    // folder.
    raw.LoadRawFrameData(Page(16).repeated(2), kWidth, kHeight, 16, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.bmp"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kf::SaveBitmapToFile(raw.Image(), path, int(state.range(0))));
    }
}
BENCHMARK(SaveBitmap)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// Two adb runs (geometry, pull of two pages) and the conversion, against a stand-in phone.
void CaptureCycle(benchmark::State& state) {
    const int depth = int(state.range(0));
    const QString standin = kf::GetProgramFolder() + QStringLiteral("adb-standin");
    if (!QFile::exists(standin)) {
        state.SkipWithError("build adb-standin first");
        return;
    }
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("prog/adb"));
    QDir().mkpath(root + QStringLiteral("phones/BENCH/root"));
    QFile::link(standin, root + QStringLiteral("prog/adb/adb"));
    QFile config(root + QStringLiteral("phones/BENCH/config"));
    if (!config.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the stand-in phone");
        return;
    }
    // At depth 16 the config reads fb_width=1080, fb_height=2400 and fb_depth=16, one key per
    // line.
    config.write(QStringLiteral("fb_width=%1\nfb_height=%2\nfb_depth=%3\n")
                     .arg(kWidth)
                     .arg(kHeight)
                     .arg(depth)
                     .toUtf8());
    config.close();
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("KF_STANDIN_DIR", QFile::encodeName(dir.path()));
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    kf::SetProgramFolderForTesting(root + QStringLiteral("prog"));

    kf::CAndroidRaw shot;
    for (auto _ : state) {
        QString error;
        if (!kf::ScreenCaptureThread::CaptureOnce(QStringLiteral("BENCH"), QStringLiteral("Heron"),
                                                  shot, &error)) {
            // The first failed cycle ends the run and reports its error text.
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    // Undoes the program folder and environment changes, so later benchmarks see the process as it
    // was.
    kf::SetProgramFolderForTesting({});
    qunsetenv("KF_STANDIN_DIR");
    qputenv("TMPDIR", savedTmp);
}
// Real time is used because most of each cycle runs in child processes, whose work this process's
// CPU time would miss.
BENCHMARK(CaptureCycle)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Writing a recovery script and reading a size out of an `ls -l` line: the two pieces of the
// recovery jobs that are the program's own work rather than adb's.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "recovery/getmobilefilesize.h"
#include "recovery/script/printwriter.h"

namespace {

void BM_WriteFlashScript(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("extendedcommand"));
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kf::WriteFlashScript(
            path, QStringLiteral("/home/me/刷机包/update v2.zip"), true, true, now));
    }
}
BENCHMARK(BM_WriteFlashScript);

void BM_ParseListedSize(benchmark::State& state) {
    const QString toolbox =
        QStringLiteral("----rwxr-x system   sdcard_rw 52428800 2011-06-01 14:03 update.zip\r\n");
    const QString busybox = QStringLiteral(
        "-rw-rw-r--    1 system   sdcard_rw  52428800 Jun  1 14:03 /sdcard/x.zip\r\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(kf::CGetMobileFileSize::ParseListedSize(toolbox));
        benchmark::DoNotOptimize(kf::CGetMobileFileSize::ParseListedSize(busybox));
    }
}
BENCHMARK(BM_ParseListedSize);

}  // namespace

BENCHMARK_MAIN();

// How fast the process runner drains a child's output, against cat draining the same bytes to
// /dev/null (the floor a pipe reader can reach on this machine).
#include <benchmark/benchmark.h>

#include "platform/processrunner.h"

namespace {

constexpr qint64 kBytes = 256LL * 1024 * 1024;

QStringList Shell(const QString& script) {
    return {QStringLiteral("-c"), script};
}

const QString kProduce = QStringLiteral("head -c %1 /dev/zero").arg(kBytes);

void BM_RunProcessBytes(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray out = kf::RunProcessBytes(QStringLiteral("/bin/sh"), Shell(kProduce));
        if (out.size() != kBytes) {
            state.SkipWithError("output cut short");
        }
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// The decoded form, as every adb operation uses it.
void BM_RunProcessDecoded(benchmark::State& state) {
    for (auto _ : state) {
        const QString out = kf::RunProcess(QStringLiteral("/bin/sh"), Shell(kProduce));
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CatToDevNull(benchmark::State& state) {
    for (auto _ : state) {
        kf::RunProcessBytes(QStringLiteral("/bin/sh"),
                            Shell(kProduce + QStringLiteral(" | cat > /dev/null")));
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

}  // namespace

BENCHMARK(BM_RunProcessBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RunProcessDecoded)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();

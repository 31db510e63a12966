// RenderBench.cpp: record, hand over and render N sprites, rectangles or glyphs per frame on an
// 800 x 600 window; and recording alone, without a window.
#include "BenchScene.h"

#include "ZARN_glfw3.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

bool HaveWindow()
{
    static int state = -1;
    if (state < 0) state = (getenv("DISPLAY") && BenchScene::Start(true)) ? 1 : 0;
    return state == 1;
}

template <void (*Record)(int)> void Frame(benchmark::State& st)
{
    if (!HaveWindow()) {
        st.SkipWithError("no display");
        return;
    }
    int n = (int)st.range(0);
    for (auto _ : st) {
        Record(n);
        BenchScene::Present();
    }
    st.counters["records"] = n;
}

void BM_FrameSprites(benchmark::State& st) { Frame<BenchScene::RecordSprites>(st); }
void BM_FrameRects(benchmark::State& st) { Frame<BenchScene::RecordRects>(st); }
void BM_FrameGlyphs(benchmark::State& st) { Frame<BenchScene::RecordGlyphs>(st); }

// Recording only: the update side's cost of a full list, then dropped by the hand-over.
void BM_RecordSprites(benchmark::State& st)
{
    static bool started = HaveWindow() || BenchScene::Start(false);
    if (!started) {
        st.SkipWithError("no sheet");
        return;
    }
    int n = (int)st.range(0);
    for (auto _ : st) {
        ASys.DrawTo = 0;
        BenchScene::RecordSprites(n);
        benchmark::DoNotOptimize(ASys.Draw[0]);
    }
    ASys.DrawTo = 0;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {1000, 5000, 10000, 16666}) b->Arg(n);
    // Process CPU time counts the rasterizer's own threads too; it is less at the mercy of a busy machine
    // than the wall time, which is what a player sees.
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5)->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK(BM_FrameSprites)->Apply(Sizes);
BENCHMARK(BM_FrameRects)->Apply(Sizes);
BENCHMARK(BM_FrameGlyphs)->Apply(Sizes);
BENCHMARK(BM_RecordSprites)->Arg(16666)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

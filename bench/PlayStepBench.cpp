// PlayStepBench.cpp: one play step (the dispatcher in play mode: the play step, the pause trigger
// and the particles) with 20 live enemies and a full pool of 256 particles, headless, with the
// game's real sprite sheets loaded so every sprite leaves its record.
//
//   bench_PlayStepBench                          Google Benchmark timing
//   valgrind --tool=callgrind --instr-atstart=no bench_PlayStepBench --steps 1000
//                                                instructions of exactly 1000 steps
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string SourceDir() { return WUMPLET_SOURCE_DIR; }

// A run in progress: solid ring, 20 walkers standing across it, the player standing, the pool full
// of long-lived drifting particles. Nothing in it ends or spawns, so every step costs the same.
void SetUpRun()
{
    MyGame& g = ThisGame;
    static bool loaded = false;
    if (!loaded) {
        snprintf(g.HomeDir, sizeof g.HomeDir, "%s", SourceDir().c_str());
        g.GameNum = 4127;
        g.SettleCanvas(800, 600, g.ScrW, g.ScrH);
        g.LoadFont(ImageFont, "entplain");
        g.LoadImgFull(ImageSprites, "gfx", 32);
        g.LoadImgFull(ImageShieldGlow, "gfxb", 32);
        g.LoadImgFull(ImageTrees, "trees", 64);
        g.LoadImg(ImageParticles, "particles", 32);
        g.LoadImgFull(ImageIcons, "icons", 64);
        loaded = true;
    }
    g.SeedRnd(4127);
    g.Difficulty = DifficultyNormal;
    g.GameMode = ModeStartRun;
    g.Overlay = OverlayNone;
    g.LoopTarget();  // LoadGame: mode 10
    for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = ColumnSolid;
    for (int k = 0; k < 20; k++) {
        float* e = &g.Enemies[k * EnemyFields];
        e[EType] = k % 2 == 0 ? EnemyWalker : EnemyShellWalker;
        e[ECol] = 6 + k;   // one per column, away from the player at column 0
        e[EHeight] = 0;
        e[ESpeed] = 0;     // standing still keeps them where they are
        e[EFall] = 0.8f;
        e[EGround] = 2;
    }
    for (int i = 0; i < MyGame::ParticlePool; i++) {
        g.ThrowParticle(400, 300, i, i % ParticleSheetRows, ParticleDrifting, i * 7, 1);
        g.Particles[i * ParticleFields + PAlpha] = 1e9f;  // never fades out
    }
    g.FrameFactor = 0.96f;
    ASys.DrawTo = 0;
}

void Step()
{
    ASys.DrawTo = 0;
    ASys.CurBlend = BlendNormal;
    ThisGame.ResetDraw();
    ThisGame.LoopTarget();
}

void BM_PlayStep(benchmark::State& st)
{
    SetUpRun();
    for (int i = 0; i < 60; i++) Step();  // the camera settles
    for (auto _ : st) {
        Step();
        benchmark::DoNotOptimize(ASys.DrawTo);
    }
    st.counters["records"] = ASys.DrawTo;
    int live = 0;
    for (int k = 0; k < 20; k++) live += ThisGame.Enemies[k * EnemyFields + EType] != EnemyFree;
    st.counters["enemies"] = live;
}
BENCHMARK(BM_PlayStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--steps") == 0) {
        int n = atoi(argv[2]);
        SetUpRun();
        for (int i = 0; i < 60; i++) Step();
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < n; i++) Step();
        CALLGRIND_STOP_INSTRUMENTATION;
        printf("%d play steps, %d records in the last\n", n, ASys.DrawTo);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// RunReplayBench.cpp: what recorded runs cost. Headless replay speed in multiples of real time
// (the committed runs, and bot runs played until each player dies), the size of a ten-minute run
// file for a busy and a calm player, and the recording's cost beside the play step it records,
// both measured here in the same run, and what writing the files costs the update that ends a run.
//
//   bench_RunReplayBench          Google Benchmark timing, then the file sizes
#include "MyGame.h"
#include "Dice.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

const uint32_t TenMinutes = 10 * 60 * 60;  // updates at 60 Hz

// A run of `updates` updates: keys flipped at random, a change per key every 1000/perMille updates
// on average, and the 16 and 17 ms of a 60 Hz clock in random order.
RunFile::Run BotRun(uint32_t seed, uint32_t updates, int perMille)
{
    Dice d{seed * 2654435761u + 7};
    RunFile::Run run;
    run.gameVersion = MyGame::WumpletVersion;
    run.difficulty = (uint8_t)(1 + seed % 3);
    run.random = {(int32_t)d.Next(), 0, (int32_t)(d.Next() % 256), (int32_t)(d.Next() % 13817278), 0, 0};
    RunFile::Update u;
    const int keys[] = {VKeyLeft, VKeyRight, VKeyButton1, VKeyButton2};
    for (uint32_t i = 0; i < updates; i++) {
        for (int k : keys)
            if (d.Chance(perMille)) u.keys[k] = u.keys[k] == 0 ? 1.0f : 0.0f;
        u.elapsedMs = (uint8_t)(16 + d.Next() % 2);
        RunFile::Append(run, u, 800, 600);
    }
    return run;
}

// A stick player's run: the stick held part way for 0.2 to 2 s at a time, its reading wandering by
// up to 4e-4 as a real stick's does, jumping now and then; the reading as the pad gives it, or in
// the steps play reads it in.
RunFile::Run StickRun(uint32_t seed, uint32_t updates, bool stepped)
{
    Dice d{seed * 2654435761u + 11};
    RunFile::Run run;
    run.gameVersion = MyGame::WumpletVersion;
    run.difficulty = 2;
    RunFile::Update u;
    float hold = 0;
    for (uint32_t i = 0, next = 0; i < updates; i++) {
        if (i == next) hold = (float)d.Between(300, 1000) / 1000.0f, next = i + (uint32_t)d.Between(12, 120);
        float reading = hold + (float)d.Between(-400, 400) / 1e6f;
        u.keys[VKeyRight] = stepped ? std::floor(reading * RunFile::StickSteps + 0.5f) / RunFile::StickSteps : reading;
        if (d.Chance(30)) u.keys[VKeyButton1] = u.keys[VKeyButton1] == 0 ? 1.0f : 0.0f;
        u.elapsedMs = (uint8_t)(16 + d.Next() % 2);
        RunFile::Append(run, u, 800, 600);
    }
    return run;
}

std::vector<RunFile::Run> CommittedRuns()
{
    std::vector<RunFile::Run> runs;
    std::string dir = std::string(WUMPLET_SOURCE_DIR) + "/tests/fixtures/runs";
    std::ifstream list(dir + "/expected.txt");
    std::string name, rest;
    while (list >> name && std::getline(list, rest)) {
        RunFile::Run run;
        std::string why;
        if (LoadRunFile(dir + "/" + name + ".run", run, why)) runs.push_back(run);
    }
    return runs;
}

double RealSeconds(const RunFile::Run& run, uint32_t updates)
{
    double ms = 0;
    for (uint32_t i = 0; i < updates && i < run.elapsed.size(); i++) ms += run.elapsed[i];
    return ms / 1000;
}

// Replays every run once per iteration; the counters give replayed updates per second and how
// many seconds of play one second of replay covers.
void ReplayAll(benchmark::State& st, const std::vector<RunFile::Run>& runs)
{
    MyGame& g = ThisGame;
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);
    double updates = 0, played = 0;
    for (auto _ : st)
        for (const RunFile::Run& run : runs) {
            RunReplay r = g.ReplayRun(run);
            updates += r.updates;
            played += RealSeconds(run, r.updates);
        }
    st.counters["updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
    st.counters["x_real_time"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
    st.counters["updates"] = updates / (double)st.iterations();
}

void BM_ReplayCommittedRuns(benchmark::State& st) { ReplayAll(st, CommittedRuns()); }
BENCHMARK(BM_ReplayCommittedRuns)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Forty bot runs of up to ten minutes each, every one played until its player dies.
void BM_ReplayBotRuns(benchmark::State& st)
{
    std::vector<RunFile::Run> runs;
    for (uint32_t s = 1; s <= 40; s++) runs.push_back(BotRun(s, TenMinutes, 30));
    ReplayAll(st, runs);
}
BENCHMARK(BM_ReplayBotRuns)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The recording's share of an update in play: the keys read and appended, as Update does it.
void BM_RecordUpdate(benchmark::State& st)
{
    MyGame& g = ThisGame;
    g.GameMode = ModePlay;
    g.Overlay = OverlayNone;
    g.Paused = 0;
    g.ElapsedMs = 16;
    RunFile::Run run;
    Dice d{5};
    uint32_t i = 0;
    for (auto _ : st) {
        if (d.Chance(30)) g.HoldJoy(VKeyRight, g.Joy(VKeyRight) == 0 ? 1.0f : 0.0f);
        g.ElapsedMs = 16 + (int)(i & 1);
        g.BeginRecording();
        RunFile::Update u = g.LiveRunUpdate();
        RunFile::Append(run, u, g.ScrW, g.ScrH);
        if (++i == TenMinutes) {
            run = RunFile::Run();
            i = 0;
        }
    }
    benchmark::DoNotOptimize(run.updates);
}
BENCHMARK(BM_RecordUpdate)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The play step it records, in the field the step benchmark uses: 20 walkers standing on a solid
// ring and a full pool of particles, headless.
void BM_PlayStepForReference(benchmark::State& st)
{
    MyGame& g = ThisGame;
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);
    g.SeedRnd(4127);
    g.Difficulty = DifficultyNormal;
    g.StartRun();
    for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = ColumnSolid;
    for (int k = 0; k < 20; k++) {
        float* e = &g.Enemies[k * EnemyFields];
        e[EType] = k % 2 == 0 ? EnemyWalker : EnemyShellWalker;
        e[ECol] = 6 + k;
        e[EHeight] = 0;
        e[EFall] = 0.8f;
        e[EGround] = 2;
    }
    for (int i = 0; i < MyGame::ParticlePool; i++) {
        g.ThrowParticle(400, 300, i, i % ParticleSheetRows, ParticleDrifting, i * 7, 1);
        g.Particles[i * ParticleFields + PAlpha] = 1e9f;
    }
    RunFile::Update u;
    u.elapsedMs = 16;
    for (auto _ : st) {
        g.ReplayStep(u, false, 800, 600);
        g.DiscardDraw();
    }
}
BENCHMARK(BM_PlayStepForReference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A busy player changes a key every 8 updates or so; a calm one about every 80.
    for (int perMille : {30, 3}) {
        RunFile::Run run = BotRun(99, TenMinutes, perMille);
        std::string bytes = RunFile::Write(run);
        printf("ten-minute run file, key change every %.0f updates on average: %zu bytes (%zu spans)\n",
               1000.0 / (perMille * 4), bytes.size(), run.spans.size());
    }
    for (bool stepped : {false, true}) {
        std::string bytes = RunFile::Write(StickRun(5, TenMinutes, stepped));
        printf("ten-minute run file of a stick held part way, its reading %s: %zu bytes\n",
               stepped ? "in the 1/64 steps play reads" : "as the pad gives it", bytes.size());
    }
    // The end of a run writes the last run and a new best (each to disk before its rename): the
    // one update that pays for it, in a temporary folder.
    char folder[] = "/tmp/wumplet-runbench.XXXXXX";
    if (mkdtemp(folder)) {
        MyGame& g = ThisGame;
        snprintf(g.HomeDir, sizeof g.HomeDir, "%s", folder);
        g.GameNum = 4127;
        const int times = 20;
        double total = 0, most = 0;
        for (int i = 0; i < times; i++) {
            g.Recording = BotRun(99, TenMinutes, 30);
            g.Score = (float)(1000 + i);  // each a new best
            auto t0 = std::chrono::steady_clock::now();
            g.FinishRecording();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            total += ms;
            if (ms > most) most = ms;
        }
        printf("end of a ten-minute run, both files written: %.2f ms on average, %.2f ms at most (%d runs)\n",
               total / times, most, times);
        for (const char* f : {"Run_4127_last.run", "Run_4127_best1.run", "Run_4127_best2.run", "Run_4127_best3.run"})
            unlink((std::string(folder) + "/" + f).c_str());
        rmdir(folder);
    }
    return 0;
}

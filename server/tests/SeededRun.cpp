// SeededRun.cpp: wumplet-seeded-run, the test players' recorder: runs of random keys started from
// the seed a ticket handed out, played through by the game's own replay until the player's end;
// the shortest that scores is written as the run file the game would upload, its claim the score
// the play step reached. Short runs keep the tests' waits (a run arrives no sooner than its length) short.
//
//   wumplet-seeded-run SEED DIFFICULTY TRIES OUT.run   prints "SCORE UPDATES PLAYEDMS"
#include "BuildConfig.h"
#include "Dice.h"
#include "MyGame.h"
#include "RunFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

const uint32_t MostUpdates = 30000;   // every bot has died long before
const int FlipsPerMille = 60;          // a key changes about every sixteen updates

RunFile::Run BotRun(int32_t seed, int difficulty, uint32_t dice, uint32_t updates)
{
    MyGame& g = ThisGame;
    g.SeedRnd(seed);
    RandomState s = g.GetRandomState();
    RunFile::Run run;
    run.gameVersion = MyGame::WumpletVersion;
    run.difficulty = (uint8_t)difficulty;
    run.random = {s.seed, s.count, s.bit, s.plus, s.out, s.tSeed};
    Dice d{dice * 2654435761u + 7};
    RunFile::Update u;
    const int keys[] = {VKeyLeft, VKeyRight, VKeyButton1, VKeyButton2};
    for (uint32_t i = 0; i < updates; i++) {
        for (int k : keys)
            if ((int)(d.Next() % 1000) < FlipsPerMille) u.keys[k] = u.keys[k] == 0 ? 1.0f : 0.0f;
        u.elapsedMs = (uint8_t)(16 + d.Next() % 2);
        RunFile::Append(run, u, 800, 600);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: wumplet-seeded-run SEED DIFFICULTY TRIES OUT.run\n");
        return 2;
    }
    // The game logs to stdout; the figures go out alone on the real one.
    FILE* figures = fdopen(dup(1), "w");
    if (!figures || dup2(2, 1) < 0) return 1;
    MyGame& g = ThisGame;
    g.GameNum = WUMPLET_GAME_NUMBER;
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);
    const int32_t seed = (int32_t)strtol(argv[1], nullptr, 10);
    const int difficulty = atoi(argv[2]);
    const uint32_t tries = (uint32_t)strtoul(argv[3], nullptr, 10);
    RunFile::Run run;
    for (uint32_t dice = 1; dice <= tries; dice++) {
        RunReplay r = g.ReplayRun(BotRun(seed, difficulty, dice, MostUpdates));
        if (!r.ended || r.score <= 0 || (run.updates > 0 && r.updates >= run.updates)) continue;
        run = BotRun(seed, difficulty, dice, r.updates);  // the same keys, cut where it ended
        run.score = r.score;
    }
    if (run.updates == 0) return 1;
    std::ofstream(argv[4], std::ios::binary) << RunFile::Write(run);
    int64_t played = 0;
    for (uint8_t e : run.elapsed) played += e;
    fprintf(figures, "%d %u %lld\n", run.score, run.updates, (long long)played);
    fclose(figures);
    return 0;
}

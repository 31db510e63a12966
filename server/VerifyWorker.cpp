// VerifyWorker.cpp: wumplet-verify, the score server's replay worker. It links the game itself, so a
// run is replayed by the very play step that recorded it; the game's singletons allow one run at a
// time per process, so the server keeps a few of these apart from its event loops.
//
// Frames on stdin, one at a time (little-endian): u32 length of the run file, u32 the seed its
// ticket handed out, then the file. One line on stdout per frame:
//   "verified SCORE UPDATES DIGEST DIFFICULTY VERSION\n" (DIGEST 16 hex digits) or "refused REASON\n".
#include "BuildConfig.h"
#include "MyGame.h"
#include "RunFile.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const uint32_t FrameHeadBytes = 8;

bool ReadExactly(std::string& out, size_t n)
{
    out.resize(n);
    return n == 0 || fread(&out[0], 1, n, stdin) == n;
}

uint32_t Le32(const std::string& b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// A run counts only from the generator state its ticket's seed gives; the time-mixed counter
// feeds nothing the play step reads.
bool StartsFromSeed(const RunFile::Run& run, int32_t seed)
{
    MyGame& g = ThisGame;
    RandomState before = g.GetRandomState();
    g.SeedRnd(seed);
    RandomState s = g.GetRandomState();
    g.SetRandomState(before);
    const RunFile::Random& r = run.random;
    return r.seed == s.seed && r.count == s.count && r.bit == s.bit && r.plus == s.plus && r.out == s.out;
}

std::string Verify(const std::string& bytes, int32_t seed)
{
    RunFile::Run run;
    std::string why;
    if (!RunFile::Read(bytes, run, why)) return "refused " + why;
    if (run.gameVersion != (uint32_t)MyGame::WumpletVersion) return "refused another game version";
    if (!StartsFromSeed(run, seed)) return "refused not started from its ticket's seed";
    MyGame& g = ThisGame;
    RunReplay r = g.ReplayRun(run);
    if (!r.ended || r.score != run.score || r.updates != run.updates)
        return "refused the replay does not reach the score it claims";
    char line[128];
    snprintf(line, sizeof line, "verified %d %u %016llx %d %u", r.score, r.updates, (unsigned long long)r.digest,
             (int)run.difficulty, run.gameVersion);
    return line;
}

}  // namespace

int main()
{
    // The game writes its log lines to stdout; they go to stderr so the answers stay alone.
    FILE* answers = fdopen(dup(1), "w");
    if (!answers || dup2(2, 1) < 0) return 1;
    MyGame& g = ThisGame;
    g.GameNum = WUMPLET_GAME_NUMBER;  // the seed recipe mixes it in, as the game's start-up sets it
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);  // a sane draw scale; each run sets its own canvas
    std::string head, bytes;
    while (ReadExactly(head, FrameHeadBytes)) {
        const uint32_t size = Le32(head, 0);
        const int32_t seed = (int32_t)Le32(head, 4);
        if (size > RunFile::MaxBytes) return 1;  // the server never sends one: a broken pipe
        if (!ReadExactly(bytes, size)) return 1;
        const std::string answer = Verify(bytes, seed);
        fprintf(answers, "%s\n", answer.c_str());
        fflush(answers);
    }
    return 0;
}

// RunFileFuzz.cpp: the run file's reader, as --verify, --watch and the scoreboard use it. What it
// accepts must write back to a file it accepts again with the same updates, and a short one must
// replay through the play step without a fault.
#include "FuzzSupport.h"
#include "MyGame.h"

#include <cstdlib>

namespace {

const uint32_t ReplayedUpdates = 1000;  // longer accepted runs are only read, to keep the pace up

bool SameUpdates(const RunFile::Run& a, const RunFile::Run& b)
{
    RunFile::Cursor ca, cb;
    RunFile::Update ua, ub;
    float wa, ha, wb, hb;
    while (RunFile::Next(a, ca, ua, wa, ha)) {
        if (!RunFile::Next(b, cb, ub, wb, hb)) return false;
        if (ua != ub || ua.elapsedMs != ub.elapsedMs || wa != wb || ha != hb) return false;
    }
    return !RunFile::Next(b, cb, ub, wb, hb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        FuzzSupport::QuietLog();
        ThisGame.SettleCanvas(800, 600, ThisGame.ScrW, ThisGame.ScrH);
        ready = true;
    }
    RunFile::Run run;
    std::string why;
    if (!RunFile::Read(data, size, run, why)) {
        if (why.empty()) abort();  // a refusal always says why
        return 0;
    }
    RunFile::Run again;
    std::string bytes = RunFile::Write(run);
    if (!RunFile::Read(bytes, again, why) || !SameUpdates(run, again) || again.score != run.score) abort();
    if (run.updates <= ReplayedUpdates) ThisGame.ReplayRun(run);
    return 0;
}

// Run.cpp: the ready loop, so a game needs no loop of its own. It keeps the framework's two
// cadences: with input focus an update and a render each at most every 16 ms, rescheduled from
// now so a late pass never catches up; without focus a poll and a re-presented frame every 150 ms.
#include "ZARNCore.h"

namespace {

struct Cadence {
    int period;    // ms between two runs of a block
    bool fromNow;  // due at the tick and rescheduled from now; otherwise due after it and advanced
};
const Cadence Focused = {16, true};
const Cadence Unfocused = {150, false};
const int ClockJumpBackMs = 10000;  // a clock gone back further rebuilds the schedule

// One block of a pass: when its tick is due, reschedule and run it; a clock that went back more
// than ten seconds also runs it and schedules from now. True when the block ran.
template <class Block>
bool RunWhenDue(ZARNCore& core, int& tick, const Cadence& c, Block block)
{
    bool ran = false;
    if (c.fromNow ? core.Mills() >= tick : core.Mills() > tick) {
        tick = c.fromNow ? core.Mills() + c.period : tick + c.period;
        block();
        ran = true;
    }
    if (core.Mills() < tick - ClockJumpBackMs) {
        tick = core.Mills() + c.period;
        block();
        ran = true;
    }
    return ran;
}

float CanvasW, CanvasH;  // where RenderGame leaves the canvas size; the game reads ViewWidth, ViewHeight

}  // namespace

void ZARNCore::RunUpdate(const std::function<void()>& update, const std::function<void()>& draw)
{
    PollInput(RunInvertY);
    ServiceURLs();
    ResetDraw();
    if (update) update();
    if (draw) draw();
    BufferGame();
}

void ZARNCore::RunPass(const std::function<void()>& update, const std::function<void()>& draw)
{
    if (RunState == 1) {
        bool updated = RunWhenDue(*this, NextUpdateTick, Focused, [&] { RunUpdate(update, draw); });
        bool rendered = RunWhenDue(*this, NextRenderTick, Focused, [&] { RenderGame(CanvasW, CanvasH); });
        // Without a waiting buffer swap (vsync off) an idle pass would spin a core. A sleep ends
        // late on a busy machine, so it stops a millisecond short of the due tick and the last
        // stretch is slept in single milliseconds: the cadence stays at 16 ms.
        if (!updated && !rendered && RunState == 1) {
            int wait = (NextUpdateTick < NextRenderTick ? NextUpdateTick : NextRenderTick) - Mills() - 1;
            Rest(wait < 1 ? 1 : (wait > Focused.period ? Focused.period : wait));
        }
        if (MusicPaused == 0) MusicHandler();
    }
    if (RunState > 0) return;
    RunWhenDue(*this, NextUpdateTick, Unfocused, [&] { PollInput(RunInvertY); });
    if (QuitRequested) return;  // closed from the background: no rest before leaving
    if (RunState > 0) {
        NextUpdateTick = NextRenderTick = Mills();  // a returning player is answered at once
        return;
    }
    RunWhenDue(*this, NextRenderTick, Unfocused, [&] { RenderGame(CanvasW, CanvasH); });
    if (RestUnfocused(Unfocused.period)) NextUpdateTick = Mills() - 1;
}

void ZARNCore::Run(std::function<void()> update, std::function<void()> draw)
{
    DeriveCanvas(CanvasW, CanvasH);  // the first update already knows the canvas
    NextUpdateTick = NextRenderTick = Mills();
    QuitRequested = 0;
    while (QuitRequested == 0) RunPass(update, draw);
}

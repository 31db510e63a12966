// Run.cpp: the ready loop, so a game needs no loop of its own. It keeps the framework's two
// cadences: with input focus an update and a render each at most every 16 ms, rescheduled from
// now so a late pass never catches up; without focus a poll and a re-presented frame every 150 ms.
#include "ZARNCore.h"

namespace {

const int ClockJumpBackMs = 10000;  // a clock gone back further rebuilds the schedule

float CanvasW, CanvasH;  // where RenderGame leaves the canvas size; the game reads ViewWidth, ViewHeight

}  // namespace

bool ZARNCore::RunWhenDue(int& tick, bool focused, const std::function<void()>& block)
{
    const int period = focused ? FocusedPeriodMs : UnfocusedPeriodMs;
    bool ran = false;
    if (focused ? Mills() >= tick : Mills() > tick) {
        tick = focused ? Mills() + period : tick + period;
        block();
        ran = true;
    }
    if (Mills() < tick - ClockJumpBackMs) {
        tick = Mills() + period;
        block();
        ran = true;
    }
    return ran;
}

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
        bool updated = RunWhenDue(NextUpdateTick, true, [&] { RunUpdate(update, draw); });
        bool rendered = RunWhenDue(NextRenderTick, true, [&] { RenderGame(CanvasW, CanvasH); });
        // Without a waiting buffer swap (vsync off) an idle pass would spin a core. A sleep ends
        // late on a busy machine, so it stops a millisecond short of the due tick and the last
        // stretch is slept in single milliseconds: the cadence stays at 16 ms.
        if (!updated && !rendered && RunState == 1) {
            int wait = (NextUpdateTick < NextRenderTick ? NextUpdateTick : NextRenderTick) - Mills() - 1;
            Rest(wait < 1 ? 1 : (wait > FocusedPeriodMs ? FocusedPeriodMs : wait));
        }
        if (MusicPaused == 0) MusicHandler();
    }
    if (RunState > 0) return;
    RunWhenDue(NextUpdateTick, false, [&] { PollInput(RunInvertY); });
    if (QuitRequested) return;  // closed from the background: no rest before leaving
    if (RunState > 0) {
        NextUpdateTick = NextRenderTick = Mills();  // a returning player is answered at once
        return;
    }
    RunWhenDue(NextRenderTick, false, [&] { RenderGame(CanvasW, CanvasH); });
    if (RestUnfocused(UnfocusedPeriodMs)) NextUpdateTick = Mills() - 1;
}

void ZARNCore::Run(std::function<void()> update, std::function<void()> draw)
{
    DeriveCanvas(CanvasW, CanvasH);  // the first update already knows the canvas
    NextUpdateTick = NextRenderTick = Mills();
    QuitRequested = 0;
    while (QuitRequested == 0) RunPass(update, draw);
}

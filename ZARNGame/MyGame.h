// MyGame.h: the game class. One instance, ThisGame, holds every piece of game state in fixed-size
// fields; the sections follow the game's subsystems.
#pragma once

#include "ZARNCore.h"

#include <string>

class MyGame : public ZARNCore {
public:
    // ==== Launch and the main loop ============================================================
    float ScrW, ScrH;
    int Settings[200];
    int SaveStep;
    int PrevUpdateTick, ThisUpdateTick;
    float FrameFactor;
    int AnyPointerDown;
    int RequireWindow;        // the real program refuses to run blind; tests may run headless

    int UpdateCount, RenderCount;  // totals since start, for the statistics and the tests

    void Launch(const char* path);
    void SetHomeDir(const char* path);
    void GameLoop();
    void KeepAlive();
    void Update();
    void Render();

    // ==== Game modes, loader and screen flow ==================================================
    int GameMode;
    int Difficulty;
    int Overlay;
    int Paused;

    // ==== Level ring and start of a run =======================================================

    // ==== Play step and player ================================================================

    // ==== Enemies, hazards, scoring ===========================================================

    // ==== Scenery and play texts ==============================================================

    // ==== Particles ===========================================================================

    // ==== Menu ================================================================================

    // ==== Options =============================================================================

    // ==== Pause menu ==========================================================================

    // ==== Credits =============================================================================
    std::string CreditLines[2048];

    // ==== Name entry ==========================================================================

    // ==== Redefine keys =======================================================================

    // ==== Local scoreboards and loading screen ================================================

    // ==== Default key bindings ================================================================
    void KeyDefaults();

    // ==== Settings and score files ============================================================

    // ==== Online scores =======================================================================
};

extern MyGame ThisGame;

// Runs one pass of the main loop, for a host that drives the loop itself.
void Heartbeat();

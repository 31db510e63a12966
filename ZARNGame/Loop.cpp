// Loop.cpp: launch, the two-cadence main loop, and the top level of one update and one render.
//
// With focus the loop runs at most one update and one render per 16 ms, scheduled from the current
// time so a late pass never triggers catch-up updates. Without focus it only polls and re-presents
// every 150 ms and sleeps in between; focus coming back ends the sleep and the next pass updates,
// so a player (or a just-mapped window) is never kept waiting for the idle schedule.
#include "MyGame.h"
#include "ZARN_glfw3.h"
#include "BuildConfig.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

MyGame ThisGame;

void Heartbeat() { ThisGame.KeepAlive(); }

// The executable's folder: everything before the last slash or backslash, or "." for a bare name.
void MyGame::SetHomeDir(const char* path)
{
    snprintf(HomeDir, sizeof HomeDir, ".");
    const char* cut = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') cut = p;
    if (cut) snprintf(HomeDir, sizeof HomeDir, "%.*s", (int)(cut - path), path);
#ifdef ZARN_MAC_SHELL
    // The program sits in the bundle's Contents/MacOS; its data is in Contents/Resources.
    std::string base = HomeDir;
    std::string suffix = "/../Resources";
    if (base.size() + suffix.size() >= sizeof HomeDir) base.resize(sizeof HomeDir - 1 - suffix.size());
    snprintf(HomeDir, sizeof HomeDir, "%s%s", base.c_str(), suffix.c_str());
#endif
}

// A copied program or a broken install finds no data at all: one clear line and status 1 before
// any window opens, instead of a blank window and a log full of failed loads. A folder that is
// there but lacks a file is left to the loaders, which log it and carry on.
void MyGame::RequireDataFolder()
{
    std::string folder = std::string(HomeDir) + "/Data/" + std::to_string(WUMPLET_GAME_NUMBER);
    struct stat st;
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    char whole[PATH_MAX];
    std::string shown = realpath(HomeDir, whole) ? std::string(whole) + "/Data/" + std::to_string(WUMPLET_GAME_NUMBER)
                                                 : folder;
    fprintf(stderr,
            "wumplet: the game's data folder %s is missing; run the game from its build folder, or reinstall the "
            "package\n",
            shown.c_str());
    exit(1);
}

void MyGame::Launch(const char* path)
{
    SetHomeDir(path);
    RequireDataFolder();
    // The loader's images are decoded on a worker thread while the window and audio open.
    GameNum = WUMPLET_GAME_NUMBER;
    PrefetchLoaderImages();
    Begin(WUMPLET_GAME_NUMBER, "Wumplet");
    if (RequireWindow && window == nullptr) {
        fprintf(stderr, "wumplet: no display could be opened (is DISPLAY set?); the game needs a window\n");
        exit(1);
    }
    GameVersion = WumpletVersion;
    SetKeyword(WUMPLET_KEYWORD);
    Smooth(0);
    BoardCount = 3;
    DefaultSettings();
    KeyDefaults();
    Load();
    AddDefaultCredits();
    ShowStats = Settings[SettingDebugStats];
    LoadStep = 1;
    ResetToTitle();
    FlushGame();
    NextUpdateTick = 0;
    NextRenderTick = 0;
    Save();
    GameLoop();
}

// The settings of a fresh installation; the settings file, when there is one, overwrites them.
void MyGame::DefaultSettings()
{
    for (int& s : Settings) s = 0;
    Settings[SettingSfxVolume] = 7;
    Settings[SettingMusicVolume] = 7;
    Settings[SettingInvertStickY] = 0;
    Settings[SettingDifficulty] = DifficultyNormal;
}

// The screens as the game opens: the title page with Start highlighted, no run chosen yet.
void MyGame::ResetToTitle()
{
    GameMode = ModeMenu;
    Difficulty = 0;
    Overlay = OverlayNone;
    MenuPage = MenuTitlePage;
    TitleCursor = EntryStart;
    MenuZoom = 1.0f;
    ScorePanelTimer = 0;
    ScorePanelPage = PanelTopFive;
    ScorePanelSlide = 0;
    ShownScore = 0;
}

void MyGame::GameLoop()
{
    QuitRequested = 0;
    while (QuitRequested == 0) KeepAlive();
    while (SaveStep > 0) SaveBit();  // a save spread over frames is finished before exit
    Terminate();
}

void MyGame::KeepAlive()
{
    SFXVol = Settings[SettingSfxVolume] / float(SettingLevelMax);
    MusicVol = Settings[SettingMusicVolume] / float(SettingLevelMax);
    OverscanAmount = Settings[SettingOverscan] / 50.0f;

    if (RunState == 1) {
        bool updated = RunWhenDue(NextUpdateTick, true, [this] { Update(); });
        bool rendered = RunWhenDue(NextRenderTick, true, [this] { Render(); });
        // Without a waiting buffer swap (Xvfb, vsync off) an idle pass would spin a core; sleep
        // until the earlier of the two due ticks instead.
#ifndef WUMPLET_SPIN_WHEN_IDLE  // defined only by bench/idle_cpu.sh, to measure the difference
        if (!updated && !rendered && RunState == 1) {
            int now = Mills();
            int due = NextUpdateTick < NextRenderTick ? NextUpdateTick : NextRenderTick;
            int wait = due - now;
            if (wait > FocusedPeriodMs) wait = FocusedPeriodMs;
            Rest(wait < 1 ? 1 : wait);
        }
#else
        (void)updated;
        (void)rendered;
#endif
        if (Paused == 0) MusicHandler();
    }
    if (RunState > 0) return;

    RunWhenDue(NextUpdateTick, false, [this] { PollInput(Settings[SettingInvertStickY]); });
    if (RunState > 0) {
        // The idle schedule may lie up to a period ahead; the game answers its returning player now.
        NextUpdateTick = NextRenderTick = Mills();
        return;
    }
    RunWhenDue(NextRenderTick, false, [this] { Render(); });
    if (RestUnfocused(UnfocusedPeriodMs)) NextUpdateTick = Mills() - 1;  // focus came back mid-rest: poll next pass
}

// A stick's reading wanders in its last bits while the player holds it still. Read in steps, it
// stays the same from update to update, and a run records the hold once instead of every update.
void MyGame::SettleStickReadings()
{
    for (int k = 0; k < RunFile::KeyCount; k++) {
        float v = Joy(k);
        float stepped = std::floor(v * RunFile::StickSteps + 0.5f) / RunFile::StickSteps;
        if (stepped != v) HoldJoy(k, stepped);
    }
}

void MyGame::Update()
{
    UpdateCount++;
    AnyPointerDown = mdall();
    PrevUpdateTick = ThisUpdateTick;
    ThisUpdateTick = Mills();
    int d = ThisUpdateTick - PrevUpdateTick;
    if (d > RunFile::ElapsedMost) d = RunFile::ElapsedMost;
    if (d < RunFile::ElapsedLeast) d = RunFile::ElapsedLeast;
    ElapsedMs = d;
    FrameFactor = FrameFactorOf(d);
    PollInput(Settings[SettingInvertStickY]);  // reads what the last render's event pump left (RenderSys)
    SettleStickReadings();
    ServiceURLs();  // score replies that arrived since the last update take effect here
    SendScoresWhenDue();
    ResetDraw();
    if (LoadStep > 0) {
        Loader();
        BufferGame();
        return;
    }
    if (WatchPending) {
        WatchPending = 0;
        StartWatching(Watched);
    }
    if (RunWatching) {
        WatchUpdate();
        SaveBit();
        BufferGame();
        return;
    }
    // The step reads the canvas the last render derived; the recording takes it before the step.
    BeginRecording();
    RunFile::Update run = LiveRunUpdate();
    float w = ScrW, h = ScrH;
    int endBefore = EndReason;
    LoopTarget();
    SaveBit();
    EndBanner();
    RecordUpdate(run, w, h, endBefore);
    BufferGame();
}

void MyGame::Render()
{
    RenderCount++;
    RenderGame(ScrW, ScrH);
}

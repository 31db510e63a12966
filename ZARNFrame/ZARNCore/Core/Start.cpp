// Start.cpp: framework start-up, the millisecond clock and the farewell.
//
// Mills() measures wall-clock time from Begin through the Clock seam (ZARNSeams.h), so tests can
// drive the main loop with a manual clock and check every cadence rule exactly.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

struct timeval starttick, curtick;
long GameStartTime = 0;
int DebugToggle = 0, ScreenshotToggle = 0;

#ifndef ZARNFRAME_VERSION
#define ZARNFRAME_VERSION "0.0.0"  // the build names the package's version
#endif

// Wumplet's banner names the framework's version as it first shipped, and its players' logs are
// compared with it; games started with Start show the package's own version instead.
static const char* const FirstShippedVersion = "0.95";

static void Banner(const char* version)
{
    puts("\n-=-=-=-=-=-=-=-=-");
    printf("ZARNFrame - v%s\n", version);
    fflush(stdout);
}

const char* ZARNCore::Version() { return ZARNFRAME_VERSION; }

void ZARNCore::Begin(int gameNumber, std::string title)
{
    Banner(FirstShippedVersion);
    Open(gameNumber, title);
}

// A stable number in 10000..99999 from the title (FNV-1a), so a game that names no number still
// salts its save files and scrambler with one of its own.
static int NumberOfTitle(const std::string& title)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : title) h = (h ^ c) * 16777619u;
    return (int)(h % 90000u) + 10000;
}

void ZARNCore::Start(std::string title)
{
    if (HomeDir[0] == 0) snprintf(HomeDir, sizeof HomeDir, "%s", ProgramFolder().c_str());
    Banner(ZARNFRAME_VERSION);
    Open(GameNum > 0 ? GameNum : NumberOfTitle(title), title);
    ShowStats = 0;
    SaveInPlayerFolder = 1;
}

void ZARNCore::Open(int gameNumber, const std::string& title)
{
    GameStartTime = (long)clock();
    Clock::Now(&starttick);
    RunState = 1;
    GameNum = gameNumber;
    JoystickAsKeys = 1;
    DebugToggle = 0;
    ShowStats = 1;
    ScreenshotToggle = 0;
    HideHud = 0;
    snprintf(GameTitle, sizeof GameTitle, "%s", title.c_str());  // longer titles are cut to 1023
    ASys.LoadWindowIcon((std::string(HomeDir) + "/Data/" + std::to_string(GameNum)).c_str());
    ASys.SysInit(GameTitle);
    SeedRnd();
}

// Integer milliseconds of both readings are taken before the subtraction, in 32 bits, so the
// products may wrap; the difference stays right for runs shorter than about 24.8 days.
int ZARNCore::Mills()
{
    Clock::Now(&curtick);
    uint32_t now = (uint32_t)((uint32_t)curtick.tv_sec * 1000u + (uint32_t)(curtick.tv_usec / 1000));
    uint32_t start = (uint32_t)((uint32_t)starttick.tv_sec * 1000u + (uint32_t)(starttick.tv_usec / 1000));
    return (int)(now - start);
}

int ZARNCore::StartTick() { return (int)GameStartTime; }

void ZARNCore::Rest(int ms) { Clock::Sleep(ms); }

bool ZARNCore::RestUnfocused(int ms) { return Devices::AwaitFocus(ms); }

void ZARNCore::Terminate()
{
    ASys.Close();
    // The window is gone; what is still on its way to the score server shares one deadline.
    FinishURLs();
    int s = Mills() / 1000;
    printf("Runtime : %d:%02d\n", s / 60, s % 60);
    puts("Farewell happy gamer");
    puts("-=-=-=-=-=-=-=-=-\n");
    fflush(stdout);
}

void ZARNCore::SetTitle(std::string title)
{
    snprintf(GameTitle, sizeof GameTitle, "%s", title.c_str());
    Rescramble();
}

void ZARNCore::SetWindowTitle(std::string caption) { ASys.SetWindowTitleSys(caption.c_str()); }

std::string ZARNCore::GetTitle() { return GameTitle; }

void ZARNCore::SetNum(int n)
{
    GameStartTime = (long)clock();
    GameNum = n;
    Rescramble();
}

int ZARNCore::GetNum() { return GameNum; }

// Start.cpp: framework start-up, the millisecond clock and the farewell.
//
// Mills() measures wall-clock time from Begin through the Clock seam (ZARNSeams.h), so tests can
// drive the main loop with a manual clock and check every cadence rule exactly.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <cstdio>
#include <cstring>
#include <ctime>

struct timeval starttick, curtick;
long GameStartTime = 0;
int DebugToggle = 0, ScreenshotToggle = 0;

void ZARNCore::Begin(int gameNumber, std::string title)
{
    puts("\n-=-=-=-=-=-=-=-=-");
    puts("ZARNFrame - v0.95");
    fflush(stdout);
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
    // The window is gone; a score still on its way gets its own deadline to reach the server.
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

std::string ZARNCore::GetTitle() { return GameTitle; }

void ZARNCore::SetNum(int n)
{
    GameStartTime = (long)clock();
    GameNum = n;
    Rescramble();
}

int ZARNCore::GetNum() { return GameNum; }

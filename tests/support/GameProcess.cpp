// GameProcess.cpp: starting, driving, capturing and stopping the real game for the end-to-end tests;
// every wait is bounded.
#include "GameProcess.h"

#include <lodepng.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace TestSupport {

bool GameProcess::Start(const std::string& exe, const std::vector<std::string>& env)
{
    Stop();
    std::vector<std::string> all = {"ALSOFT_DRIVERS=null"};
    all.insert(all.end(), env.begin(), env.end());
    proc_ = Spawn({exe}, all, home_);
    win_ = FocusGameWindow("Wumplet", 20000);
    return win_ != 0;
}

bool GameProcess::Start(const std::string& exe, const std::vector<std::string>& env, const char* title)
{
    Stop();
    std::vector<std::string> all = {"ALSOFT_DRIVERS=null"};
    all.insert(all.end(), env.begin(), env.end());
    proc_ = Spawn({exe}, all, home_);
    win_ = FocusGameWindow(title, 20000);
    return win_ != 0;
}

void GameProcess::Hold(const std::string& key, int holdMs, int times)
{
    std::string w = std::to_string(win_);
    char hold[32], settle[32];
    snprintf(hold, sizeof hold, "%.3f", holdMs / 1000.0);
    snprintf(settle, sizeof settle, "%.3f", SettleMs / 1000.0);
    std::string cmd = "windowfocus --sync " + w;
    for (int i = 0; i < times; i++)
        cmd += " keydown --window " + w + " " + key + " sleep " + hold + " keyup --window " + w + " " + key +
               " sleep " + settle;
    Xdotool(cmd);
}

bool GameProcess::Capture(std::vector<unsigned char>& rgba, unsigned& w, unsigned& h)
{
    for (std::string f; !(f = NewestScreenshot(home_)).empty();) unlink(f.c_str());
    Hold("F10");
    // The program writes the file within a frame of the press; a file caught mid-write does not
    // decode yet.
    bool ok = WaitFor([&] {
        std::string f = NewestScreenshot(home_);
        rgba.clear();
        return !f.empty() && lodepng::decode(rgba, w, h, f) == 0 && w > 0;
    }, 5000);
    for (std::string f; !(f = NewestScreenshot(home_)).empty();) unlink(f.c_str());
    return ok;
}

void GameProcess::Stop()
{
    if (proc_.pid <= 0) return;
    proc_.Kill(SIGKILL);
    proc_.Wait(5000);
}

}  // namespace TestSupport

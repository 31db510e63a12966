// GameProcess.h: the real game under the test display as the end-to-end tests drive it: started in
// a home of its own, focused, keys held for a time, frames captured with its own screenshot key,
// stopped. One set of timings for every end-to-end test.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class GameProcess {
public:
    // How long a tap holds its key: several updates, as the game polls once per update and acts on
    // the level; and how long the game is left to act on the release.
    static const int TapMs = 250;
    static const int SettleMs = 200;

    explicit GameProcess(std::string home) : home_(std::move(home)) {}
    // A game still running when the test ends (a failed assertion) is killed, so no stray window
    // stays on the shared display to take the next test's keys.
    ~GameProcess() { Stop(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts `exe` in the home with a silent audio device and waits for its real window, which it
    // focuses. False when no window appeared.
    bool Start(const std::string& exe, const std::vector<std::string>& env = {});
    // The same for another game on the framework, whose window carries `title`.
    bool Start(const std::string& exe, const std::vector<std::string>& env, const char* title);
    unsigned long Window() const { return win_; }
    Process& Proc() { return proc_; }

    // Holds `key` (an X key name) for holdMs, `times` times over. One xdotool process runs the
    // whole series, so a busy machine cannot stretch a press into a held key (which would repeat)
    // by delaying the start of a second process.
    void Hold(const std::string& key, int holdMs = TapMs, int times = 1);
    void Tap(const std::string& key, int times = 1) { Hold(key, TapMs, times); }

    // One frame through the game's F10 key: earlier screenshots are removed, the new one decoded.
    bool Capture(std::vector<unsigned char>& rgba, unsigned& w, unsigned& h);

    // Waits for the game to end by itself; its status is then in Proc().exitStatus.
    bool WaitExit(int timeoutMs) { return proc_.Wait(timeoutMs); }
    // Ends the game now, if it still runs.
    void Stop();

private:
    std::string home_;
    Process proc_;
    unsigned long win_ = 0;
};

// An end-to-end test: a temporary home holding links to the game and its data, and the game process
// for it, stopped and removed when the test ends.
class GameHomeTest : public ::testing::Test {
protected:
    std::string home, exe;
    std::unique_ptr<GameProcess> game;

    void SetUp() override
    {
        ASSERT_TRUE(HaveDisplay()) << "these tests run under the Xvfb screen of test.sh";
        home = MakeTempDir("wumplet-e2e");
        exe = MakeGameHome(home);
        ASSERT_FALSE(exe.empty());
        game = std::make_unique<GameProcess>(home);
    }
    void TearDown() override
    {
        game.reset();
        RemoveTree(home);
    }
};

}  // namespace TestSupport

// The real program under the test display, driven by xdotool: from the title page open Options,
// change the SFX volume and the motion reduction, enter the name "WUMP", rebind "Button 1" to M,
// save and quit; a second start keeps all of it, and M makes the player jump.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

using namespace TestSupport;

namespace {

const int kSettingsInts = 1124;

// Ends the program when a failed assertion leaves the test early, so no stray window stays on the
// shared display to take the next test's keys.
struct StopOnExit {
    Process& p;
    ~StopOnExit()
    {
        if (p.exitStatus >= 0 || p.pid <= 0) return;
        p.Kill(SIGKILL);
        p.Wait(5000);
    }
};

std::vector<int> ReadSettings(const std::string& path)
{
    std::string bytes = ReadFile(path);
    std::vector<int> v;
    if (bytes.size() != kSettingsInts * 4) return v;
    const unsigned char* p = (const unsigned char*)bytes.data();
    for (int i = 0; i < kSettingsInts; i++, p += 4) v.push_back(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    return v;
}

// The newest binding of virtual key v in the file: the table is stored key by key, 64 rows each.
int NewestBinding(const std::vector<int>& s, int v) { return s[100 + v * 64 + 63]; }

class OptionsFlowTest : public ::testing::Test {
protected:
    std::string home, exe;
    unsigned long win = 0;

    void SetUp() override
    {
        ASSERT_TRUE(HaveDisplay()) << "these tests run under the Xvfb screen of test.sh";
        home = MakeTempDir("wumplet-options");
        exe = MakeGameHome(home);
        ASSERT_FALSE(exe.empty());
    }
    void TearDown() override { RemoveTree(home); }

    // Starts the game and waits for the title page: the loader's last sound, then a few updates.
    Process Start()
    {
        Process p = Spawn({exe}, {"ALSOFT_DRIVERS=null"}, home);
        win = FocusGameWindow("Wumplet", 20000);
        EXPECT_NE(win, 0u) << p.Out() << p.Err();
        bool loaded = WaitFor([&] { return p.Out().find("Load SFX   : 8\n") != std::string::npos; }, 30000);
        EXPECT_TRUE(loaded) << p.Out();
        usleep(600 * 1000);
        return p;
    }

    // Keys are held for several updates: the game polls once per update and acts on the level.
    // One xdotool process runs a whole series, so a busy machine cannot stretch a press into a
    // held key (which would repeat) by delaying the start of a second process.
    void Press(const std::string& key, int times = 1)
    {
        std::string w = std::to_string(win);
        std::string cmd;
        for (int i = 0; i < times; i++)
            cmd += " keydown --window " + w + " " + key + " sleep 0.25 keyup --window " + w + " " + key + " sleep 0.2";
        Xdotool(cmd);
    }
    void Keys(std::initializer_list<const char*> keys)
    {
        for (const char* k : keys) Press(k);
    }

    // Waits for the incremental save that follows `since` (the file's bytes before it).
    std::vector<int> WaitForSave(const std::string& before)
    {
        std::string path = home + "/Settings.sav";
        WaitFor([&] { return ReadFile(path) != before && ReadFile(path).size() == kSettingsInts * 4; }, 10000);
        usleep(300 * 1000);
        return ReadSettings(path);
    }

    void Quit(Process& p)
    {
        bool quit = false;
        for (int attempt = 0; attempt < 3 && !quit; attempt++) {
            Press("Escape");
            quit = p.Wait(5000);
        }
        ASSERT_TRUE(quit) << p.Out();
        EXPECT_EQ(p.exitStatus, 0) << p.Err();
    }

    // One screenshot with the program's own key; returns its pixels (RGB or RGBA rows).
    bool Screenshot(std::vector<unsigned char>& rgba, unsigned& w, unsigned& h)
    {
        auto shots = [&] {
            std::vector<std::string> names;
            DIR* d = opendir(home.c_str());
            if (!d) return names;
            while (dirent* e = readdir(d))
                if (strncmp(e->d_name, "Screenshot_", 11) == 0) names.push_back(home + "/" + e->d_name);
            closedir(d);
            return names;
        };
        for (const std::string& n : shots()) remove(n.c_str());
        Press("F10");
        std::vector<std::string> names;
        if (!WaitFor([&] { names = shots(); return !names.empty(); }, 5000)) return false;
        usleep(200 * 1000);  // the file is complete once the frame's write has returned
        bool ok = lodepng::decode(rgba, w, h, names[0]) == 0;
        for (const std::string& n : shots()) remove(n.c_str());
        return ok;
    }

    // Lowest row of the player's bright orange body in the middle of the screen, or -1.
    static int PlayerBottom(const std::vector<unsigned char>& px, unsigned w, unsigned h)
    {
        int bottom = -1;
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = w / 2 - 60; x < w / 2 + 60; x++) {
                const unsigned char* p = &px[(y * w + x) * 4];
                if (p[0] > 220 && p[1] > 140 && p[1] < 210 && p[2] < 110) bottom = (int)y;
            }
        return bottom;
    }
};

TEST_F(OptionsFlowTest, OptionsNameAndBindingSurviveARestart)
{
    // First start: everything at its defaults.
    Process p = Start();
    StopOnExit stop{p};
    std::string initial = ReadFile(home + "/Settings.sav");

    Keys({"Right", "z"});                                 // title page: Options
    Keys({"Down", "Left", "Left"});                       // SFX Volume 7 -> 5
    Keys({"Down", "Down", "Down", "Down", "z"});          // Motion Reduction on
    Keys({"Up", "Up", "z"});                              // Online Name
    Press("Down", 34);                                    // space .. "W"
    Keys({"z", "Up", "Up"});                              // next slot, "W" -> "U"
    Press("z");
    Press("Up", 8);                                       // "U" -> "M"
    Keys({"z", "Down", "Down", "Down"});                  // "M" -> "P"
    Press("Return");                                      // done: back to the options on "Back"
    Press("Down", 7);
    Press("z");                                           // Controller: the redefine screen on "Test"
    Keys({"Down", "Down", "Down", "Down", "Right"});      // Button 1
    Press("z");                                           // capture
    usleep(200 * 1000);
    Press("m");
    ASSERT_TRUE(WaitFor([&] { return p.Out().find("Button Caught 77\n") != std::string::npos; }, 3000))
        << p.Out();
    Keys({"Up", "Up", "Up", "Up", "Up", "z"});            // Save: back to the options
    Press("Escape");                                      // close them: saved again
    std::vector<int> s = WaitForSave(initial);
    ASSERT_EQ(s.size(), (size_t)kSettingsInts);
    usleep(1500 * 1000);  // let the second save finish too
    Quit(p);

    s = ReadSettings(home + "/Settings.sav");
    ASSERT_EQ(s.size(), (size_t)kSettingsInts);
    EXPECT_EQ(s[0], 5) << "SFX Volume";
    EXPECT_EQ(s[1], 7) << "Music Volume untouched";
    EXPECT_EQ(s[23], 1) << "Motion Reduction";
    // "WUMP": W 34, U 32, M 24, P 27, two 6-bit codes per entry, odd slot in the high byte.
    EXPECT_EQ(s[50], 32 * 256 + 34);
    EXPECT_EQ(s[51], 27 * 256 + 24);
    for (int i = 52; i <= 55; i++) EXPECT_EQ(s[i], 0) << "entry " << i;
    EXPECT_EQ(NewestBinding(s, 10), 77) << "M is the newest binding of Button 1";

    // Second start: launch loads both files and then saves what it holds, settings first. With
    // the score file gone, its return marks the end of that save, and the settings rewritten
    // before it can only hold the chosen values if they were read back.
    std::string scores = home + "/Save_4127_Wumplet.sav";
    ASSERT_TRUE(FileExists(scores));
    remove(scores.c_str());
    Process p2 = Start();
    StopOnExit stop2{p2};
    ASSERT_TRUE(WaitFor([&] { return ReadFile(scores).size() == 90788; }, 10000)) << p2.Out();
    std::vector<int> s2 = ReadSettings(home + "/Settings.sav");
    ASSERT_EQ(s2.size(), (size_t)kSettingsInts);
    EXPECT_EQ(s2[0], 5);
    EXPECT_EQ(s2[23], 1);
    EXPECT_EQ(s2[50], 32 * 256 + 34);
    EXPECT_EQ(s2[51], 27 * 256 + 24);
    EXPECT_EQ(NewestBinding(s2, 10), 77);

    // A run: the player stands on the ground until M is held.
    Keys({"z", "z"});  // Start, then Normal
    usleep(1200 * 1000);
    std::vector<unsigned char> a, b;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(Screenshot(a, w, h));
    int standing = PlayerBottom(a, w, h);
    Xdotool("keydown --window " + std::to_string(win) + " m");
    usleep(300 * 1000);
    bool shotB = Screenshot(b, w, h);
    Xdotool("keyup --window " + std::to_string(win) + " m");
    ASSERT_TRUE(shotB);
    int jumping = PlayerBottom(b, w, h);
    EXPECT_GT(standing, 400) << "the player stands near the ground line at y 440";
    EXPECT_GE(jumping, 0) << "the player is in view";
    EXPECT_LT(jumping, standing - 40) << "M lifts the player: lowest body row " << jumping << " while held, "
                                      << standing << " before";

    ASSERT_TRUE(SendCloseRequest(win));
    ASSERT_TRUE(p2.Wait(15000)) << p2.Out();
    EXPECT_EQ(p2.exitStatus, 0) << p2.Err();
}

}  // namespace

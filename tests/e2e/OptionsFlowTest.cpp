// The real program under the test display, driven by xdotool: from the title page open Options,
// change the SFX volume and the motion reduction, enter the name "WUMP", rebind "Button 1" to M,
// save and quit; a second start keeps all of it, and M makes the player jump.
#include "GameProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace TestSupport;

namespace {

const int kSettingsInts = 1124;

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

class OptionsFlowTest : public GameHomeTest {
protected:
    // Starts the game and waits for the title page: the loader's last sound, then a few updates.
    Process& Start()
    {
        EXPECT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
        Process& p = game->Proc();
        bool loaded = WaitFor([&] { return p.Out().find("Load SFX   : 8\n") != std::string::npos; }, 30000);
        EXPECT_TRUE(loaded) << p.Out();
        usleep(600 * 1000);
        return p;
    }

    void Press(const std::string& key, int times = 1) { game->Tap(key, times); }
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
    Process& p = Start();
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
    Process& p2 = Start();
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
    ASSERT_TRUE(game->Capture(a, w, h));
    int standing = PlayerBottom(a, w, h);
    std::string win = std::to_string(game->Window());
    Xdotool("keydown --window " + win + " m");
    usleep(300 * 1000);
    bool shotB = game->Capture(b, w, h);
    Xdotool("keyup --window " + win + " m");
    ASSERT_TRUE(shotB);
    int jumping = PlayerBottom(b, w, h);
    EXPECT_GT(standing, 400) << "the player stands near the ground line at y 440";
    EXPECT_GE(jumping, 0) << "the player is in view";
    EXPECT_LT(jumping, standing - 40) << "M lifts the player: lowest body row " << jumping << " while held, "
                                      << standing << " before";

    ASSERT_TRUE(SendCloseRequest(game->Window()));
    ASSERT_TRUE(p2.Wait(15000)) << p2.Out();
    EXPECT_EQ(p2.exitStatus, 0) << p2.Err();
}

}  // namespace

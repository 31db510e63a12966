// The real program's menus driven by taps of one millisecond each, released long before the next
// poll: from the title page into Options, down to Online Name, ten taps of Down on its first
// letter, back and closed. The saved name then holds the tenth letter: every tap was seen once.
#include "GameProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace TestSupport;

namespace {

const int SettingsInts = 1124;  // the settings file, four bytes each
const int NameEntry = 50;       // the first two letters of the online name, the first in the low byte
const int LetterBits = 0xFF;

int SettingAt(const std::string& path, int i)
{
    std::string bytes = ReadFile(path);
    if (bytes.size() != SettingsInts * 4) return -1;
    const unsigned char* p = (const unsigned char*)bytes.data() + 4 * i;
    return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
}

class MenuTapsTest : public GameHomeTest {
protected:
    void Tap(const char* key, int times = 1) { game->Hold(key, 1, times); }
};

TEST_F(MenuTapsTest, TenOneMillisecondTapsInTheMenusAreTenSteps)
{
    ASSERT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
    Process& p = game->Proc();
    ASSERT_TRUE(WaitFor([&] { return p.Out().find("Load SFX   : 8\n") != std::string::npos; }, 30000)) << p.Out();
    usleep(600 * 1000);
    std::string settings = home + "/Settings.sav", before = ReadFile(settings);

    Tap("Right"), Tap("z");       // title page: Options
    Tap("Down", 3), Tap("z");     // Online Name
    const int Taps = 10;
    Tap("Down", Taps);            // its first letter, from the space, one step per tap
    Tap("Return"), Tap("Escape"); // done, then close the options: saved
    ASSERT_TRUE(WaitFor([&] { return ReadFile(settings) != before && SettingAt(settings, 0) >= 0; }, 10000)) << p.Out();
    usleep(1500 * 1000);  // the save runs over several updates
    int seen = SettingAt(settings, NameEntry) & LetterBits;
    EXPECT_EQ(seen, Taps) << "1 ms taps seen in the name entry";

    ASSERT_TRUE(SendCloseRequest(game->Window()));
    ASSERT_TRUE(p.Wait(15000)) << p.Out();
    EXPECT_EQ(p.exitStatus, 0) << p.Err();
}

}  // namespace

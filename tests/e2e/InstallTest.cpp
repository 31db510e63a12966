// `cmake --install` into a temporary prefix: the launcher in bin/ starts the installed game from
// the player's own folder, it shows the title page, and its files land in that folder.
#include "TestSupport.h"

#include <lodepng.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TestSupport;

namespace {

TEST(InstallTest, InstalledGameStartsFromItsLauncherAndShowsTheTitlePage)
{
    ASSERT_TRUE(HaveDisplay());
    std::string root = MakeTempDir("wumplet-install");
    std::string prefix = root + "/prefix", home = root + "/home";
    std::string cmd = "mkdir -p '" + home + "' && cmake --install '" + BinaryDir() + "' --prefix '" + prefix +
                      "' >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(FileExists(prefix + "/games/wumplet/wumplet"));
    ASSERT_TRUE(FileExists(prefix + "/games/wumplet/Data/4127/entplain.png"));
    ASSERT_TRUE(FileExists(prefix + "/bin/wumplet"));

    Process p = Spawn({"/bin/sh", prefix + "/bin/wumplet"}, {"HOME=" + home, "XDG_DATA_HOME", "ALSOFT_DRIVERS=null"});
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << p.Out() << p.Err();
    std::string own = home + "/.local/share/wumplet";
    ASSERT_TRUE(WaitFor([&] { return FileExists(own + "/Settings.sav"); }, 20000)) << p.Out();

    // Give the loader time to finish, then take one screenshot with the game's own key.
    usleep(4000 * 1000);
    std::string shot;
    for (int attempt = 0; attempt < 3 && shot.empty(); attempt++) {
        Xdotool("windowfocus --sync " + std::to_string(win));
        Xdotool("keydown --window " + std::to_string(win) + " F10");
        usleep(200 * 1000);
        Xdotool("keyup F10");
        WaitFor([&] { return !(shot = NewestScreenshot(own)).empty(); }, 3000);
    }
    ASSERT_FALSE(shot.empty()) << "no screenshot in " << own;
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(px, w, h, shot), 0u);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    // The title page is a picture, not an empty clear: count distinct colours on a coarse grid.
    std::vector<unsigned> colours;
    for (unsigned y = 0; y < h; y += 20)
        for (unsigned x = 0; x < w; x += 20) {
            const unsigned char* c = &px[(y * w + x) * 4];
            unsigned v = (c[0] << 16) | (c[1] << 8) | c[2];
            if (std::find(colours.begin(), colours.end(), v) == colours.end()) colours.push_back(v);
        }
    EXPECT_GT(colours.size(), 20u);

    ASSERT_TRUE(SendCloseRequest(FindWindow("Wumplet", 2000)));
    ASSERT_TRUE(p.Wait(20000));
    EXPECT_EQ(p.exitStatus, 0);
    RemoveTree(root);
}

}  // namespace

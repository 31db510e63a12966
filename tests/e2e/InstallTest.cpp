// `cmake --install` into a temporary prefix: the installed game, started by its bare name from
// PATH as a shell would, finds its data in the shared folder of that prefix, shows the title page,
// and its files land in the player's own data folder (here a custom XDG_DATA_HOME), none in the prefix.
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace DesktopSupport;

namespace {

TEST(InstallTest, InstalledGameStartsByNameAndShowsTheTitlePage)
{
    ASSERT_TRUE(HaveDisplay());
    std::string root = MakeTempDir("wumplet-install");
    std::string prefix = root + "/prefix", home = root + "/home";
    std::string cmd = "mkdir -p '" + home + "' && cmake --install '" + BinaryDir() + "' --prefix '" + prefix +
                      "' >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(FileExists(prefix + "/games/wumplet"));
    ASSERT_TRUE(FileExists(prefix + "/share/games/wumplet/Data/4127/entplain.png"));
    EXPECT_FALSE(FileExists(prefix + "/bin/wumplet")) << "the game needs no launcher script";
    std::string installedFiles = ListTree(prefix);

    std::string own = root + "/data/wumplet";
    Process p = Spawn({"/bin/sh", "-c", "exec wumplet"},
                      {"HOME=" + home, "XDG_DATA_HOME=" + root + "/data", "PATH=" + prefix + "/games:/usr/bin:/bin",
                       "ALSOFT_DRIVERS=null"},
                      "/");
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << p.Out() << p.Err();
    ASSERT_TRUE(WaitFor([&] { return FileExists(own + "/Settings.sav"); }, 20000)) << p.Out();

    // Give the loader time to finish, then take one screenshot with the game's own key.
    usleep(4000 * 1000);
    std::string shot = TakeScreenshot(win, own);
    ASSERT_FALSE(shot.empty()) << "no screenshot in " << own;
    Picture title = ReadPicture(shot);
    EXPECT_EQ(title.w, 800u);
    EXPECT_EQ(title.h, 600u);
    EXPECT_GT(DistinctColours(title), 20u) << "the title page is a picture, not an empty clear";

    ASSERT_TRUE(SendCloseRequest(FindWindow("Wumplet", 2000)));
    ASSERT_TRUE(p.Wait(20000));
    EXPECT_EQ(p.exitStatus, 0);
    EXPECT_TRUE(FileExists(own + "/Save_4127_Wumplet.sav"));
    EXPECT_EQ(ListTree(prefix), installedFiles) << "the game wrote into its installation";
    EXPECT_FALSE(FileExists(home + "/.local")) << "XDG_DATA_HOME was given, so the home stays untouched";
    RemoveTree(root);
}

}  // namespace

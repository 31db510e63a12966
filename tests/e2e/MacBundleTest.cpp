// The Linux build of wumplet-mac started from inside a bundle-shaped folder tree with "/" as its
// working directory, as a file browser starts an application: data comes from the bundle's
// resources, the save files go to the player's application-support folder and are read back.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

TEST(MacBundleTest, ReadsBundleDataAndKeepsSavesInApplicationSupport)
{
    ASSERT_TRUE(HaveDisplay());
    std::string root = MakeTempDir("wumplet-bundle");
    std::string macos = root + "/Wumplet.app/Contents/MacOS";
    std::string resources = root + "/Wumplet.app/Contents/Resources";
    std::string home = root + "/home";
    std::string cmd = "mkdir -p '" + macos + "' '" + resources + "' '" + home + "' && cp '" + BinaryDir() +
                      "/wumplet-mac' '" + macos + "/' && ln -s '" + SourceDir() + "/Data' '" + resources + "/Data'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string saves = home + "/Library/Application Support/Wumplet";

    auto runOnce = [&](std::string* out) {
        Process p = Spawn({macos + "/wumplet-mac"}, {"HOME=" + home, "ALSOFT_DRIVERS=null"}, "/");
        unsigned long win = FocusGameWindow("Wumplet", 20000);
        ASSERT_NE(win, 0u) << p.Out() << p.Err();
        // The launch saves the merged settings over the first updates.
        ASSERT_TRUE(WaitFor([&] { return FileExists(saves + "/Settings.sav"); }, 20000)) << p.Out();
        ASSERT_TRUE(WaitFor([&] { return p.Out().find("Loaded Spritesheet of 96 x 32x32") != std::string::npos; },
                            20000))
            << "the font was not read from the bundle\n" << p.Out();
        usleep(1500 * 1000);  // let the save finish its steps
        win = FindWindow("Wumplet", 2000);
        ASSERT_TRUE(SendCloseRequest(win));
        ASSERT_TRUE(p.Wait(20000));
        EXPECT_EQ(p.exitStatus, 0) << p.Err();
        *out = p.Out();
    };

    std::string first, second;
    runOnce(&first);
    EXPECT_NE(first.find("Reset User"), std::string::npos) << first;
    EXPECT_FALSE(FileExists(macos + "/Settings.sav"));
    EXPECT_FALSE(FileExists("/Settings.sav"));
    runOnce(&second);
    EXPECT_EQ(second.find("Reset User"), std::string::npos) << "the identity saved by the first start was not read back\n"
                                                            << second;
    RemoveTree(root);
}

}  // namespace

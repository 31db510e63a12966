// The real wumplet program without its data: a missing data folder ends it before any window with
// one line naming the folder and what to do; a folder that lacks one file is logged and played on.
#include "BuildConfig.h"
#include "GameProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestSupport;

namespace {

// A home holding a copy of the program and, when asked, a copy of the data without one file.
class MissingDataTest : public ::testing::Test {
protected:
    std::string home, exe;
    void SetUp() override
    {
        home = MakeTempDir("nodata");
        ASSERT_FALSE(home.empty());
        exe = home + "/wumplet";
        ASSERT_EQ(system(("cp '" + BinaryDir() + "/wumplet' '" + exe + "'").c_str()), 0);
    }
    void TearDown() override { RemoveTree(home); }
    bool CopyDataWithout(const std::string& file)
    {
        std::string cmd = "cp -r '" + SourceDir() + "/Data' '" + home + "/Data' && rm '" + home + "/Data/" +
                          std::to_string(WUMPLET_GAME_NUMBER) + "/" + file + "'";
        return system(cmd.c_str()) == 0;
    }
};

// Started by its full path, from another folder, or with an empty Data/ beside it: the line names
// the folder where this build looked, never a window.
TEST_F(MissingDataTest, NoDataFolderIsOneLineAndStatusOne)
{
    std::string folder = home + "/Data/" + std::to_string(WUMPLET_GAME_NUMBER);
    struct Row {
        const char* what;
        std::string cwd;
        bool emptyData;
    } rows[] = {
        {"by full path", "/", false},
        {"from its own folder", home, false},
        {"an empty Data folder", "/", true},
    };
    for (const Row& r : rows) {
        if (r.emptyData) {
            ASSERT_EQ(mkdir((home + "/Data").c_str(), 0755), 0);
        }
        Process p = Spawn({r.cwd == home ? "./wumplet" : exe}, {"ALSOFT_DRIVERS=null"}, r.cwd);
        ASSERT_TRUE(p.Wait(15000)) << r.what;
        EXPECT_EQ(p.exitStatus, 1) << r.what;
        std::string err = p.Err();
        EXPECT_EQ(err, "wumplet: the game's data folder " + folder +
                           " is missing; run the game from its build folder, or reinstall the package\n")
            << r.what;
        EXPECT_EQ(p.Out().find("Opened Window"), std::string::npos) << r.what << ": a window was opened";
        EXPECT_EQ(p.Out().find("Error"), std::string::npos) << r.what;
    }
}

// The installed program looks in the shared folder beside its own, the macOS program in its
// bundle's Resources: each names that folder.
TEST_F(MissingDataTest, OtherLayoutsNameTheirOwnFolder)
{
    const std::string number = std::to_string(WUMPLET_GAME_NUMBER);
    struct Row {
        const char* built;   // the program in the build folder
        const char* placed;  // where it is put in the home
        std::string folder;  // where it looks for its data
    } rows[] = {
        {"installed/wumplet", "games/wumplet", home + "/games/../share/games/wumplet/Data/" + number},
        {"wumplet-mac", "Contents/MacOS/wumplet-mac", home + "/Contents/MacOS/../Resources/Data/" + number},
    };
    for (const Row& r : rows) {
        std::string program = home + "/" + r.placed;
        std::string cmd = "mkdir -p \"$(dirname '" + program + "')\" && cp '" + BinaryDir() + "/" + r.built + "' '" +
                          program + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        Process p = Spawn({program}, {"ALSOFT_DRIVERS=null", "HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg"}, "/");
        ASSERT_TRUE(p.Wait(15000)) << r.built;
        EXPECT_EQ(p.exitStatus, 1) << r.built;
        EXPECT_EQ(p.Err(), "wumplet: the game's data folder " + r.folder +
                               " is missing; run the game from its build folder, or reinstall the package\n")
            << r.built;
        EXPECT_EQ(p.Out().find("Opened Window"), std::string::npos) << r.built;
    }
}

// One file gone from a present folder: the failed load is logged and the game comes up as before.
TEST_F(MissingDataTest, OneMissingFileIsLoggedAndTheGameRuns)
{
    ASSERT_TRUE(CopyDataWithout("trees.png"));
    GameProcess game(home);
    ASSERT_TRUE(game.Start(exe)) << game.Proc().Out() << game.Proc().Err();
    EXPECT_TRUE(WaitFor([&] { return game.Proc().Out().find("OMGERRORZ") != std::string::npos; }, 20000))
        << game.Proc().Out();
    usleep(500 * 1000);
    EXPECT_EQ(kill(game.Proc().pid, 0), 0) << "the game ended";
    game.Stop();
}

}  // namespace

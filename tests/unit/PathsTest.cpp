// The player's data folder an installed game uses, and the folder maker that creates it: which
// environment gives which folder, and what is made with which rights; a game's folder named after
// its title, and the saves of a game that asks for it kept there.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace TestSupport;

namespace {

// Checks how the player's data folder is chosen, named and created, and that saves land in it.
// PlayerDataFolder and FolderName are tested as plain functions of the strings passed in, so those
// tests leave the process environment alone. The save test instead goes through ThisGame, which
// picks up XDG_DATA_HOME, HomeDir and GameTitle; it changes these shared values and puts them back
// at its end. The tests that touch the disk work under a temporary folder and remove it when done.
TEST(PathsTest, PlayerDataFolderFollowsXdgDataHomeThenHome)
{
    // A nullptr stands for a variable that is not set, and an empty result means that no folder
    // could be chosen. An absolute XDG path is enough by itself, so HOME may then be missing.
    struct Row {
        const char* xdg;
        const char* home;
        const char* folder;
    } rows[] = {
        {"/data/alice", "/home/alice", "/data/alice/wumplet"},
        {nullptr, "/home/alice", "/home/alice/.local/share/wumplet"},
        {"", "/home/alice", "/home/alice/.local/share/wumplet"},          // set but empty counts as unset
        {"relative/dir", "/home/alice", "/home/alice/.local/share/wumplet"},  // relative: invalid, ignored
        {"/data/alice", nullptr, "/data/alice/wumplet"},
        {nullptr, nullptr, ""},                                            // nowhere of the player's own
        {nullptr, "", ""},
        {nullptr, "home", ""},                                             // a relative home is no home
    };
    for (const Row& r : rows)
        EXPECT_EQ(ZARNCore::PlayerDataFolder(r.xdg, r.home), r.folder)
            << "XDG_DATA_HOME=" << (r.xdg ? r.xdg : "(unset)") << " HOME=" << (r.home ? r.home : "(unset)");
}

TEST(PathsTest, AGamesFolderIsNamedAfterItsTitle)
{
    // Letters become lower case, and a run of other characters turns into a single hyphen, with
    // none left at either end. The "/../" in the third title thus becomes one hyphen, so a title
    // cannot lead out of the parent folder, and the two bytes of the accented letter merge with
    // the space after them. A title with nothing usable gets the fixed name.
    const struct {
        const char* title;
        const char* name;
    } rows[] = {
        {"Wumplet", "wumplet"},          {"Brick Rain 2", "brick-rain-2"}, {"  Tower!  ", "tower"},
        {"Space/../Invaders", "space-invaders"}, {"", "zarnframe-game"}, {"!!!", "zarnframe-game"},
        {"caf\xc3\xa9 ROYALE", "caf-royale"},
    };
    for (const auto& r : rows) EXPECT_EQ(ZARNCore::FolderName(r.title), r.name) << "title \"" << r.title << "\"";
    // The third argument replaces the last part of the path, which is "wumplet" when it is left
    // out as in the test above.
    EXPECT_EQ(ZARNCore::PlayerDataFolder("/data/bob", "/home/bob", "brick-rain-2"), "/data/bob/brick-rain-2");
    EXPECT_EQ(ZARNCore::PlayerDataFolder(nullptr, "/home/bob", "tower"), "/home/bob/.local/share/tower");
    EXPECT_EQ(ZARNCore::PlayerDataFolder("relative", nullptr, "tower"), "");
}

TEST(PathsTest, AGameThatAsksSavesInItsOwnFolderAndAsksForAFileWithoutALogLine)
{
    std::string root = MakeTempDir("wumplet-ownfolder");
    std::string oldHome = ThisGame.HomeDir, oldTitle = ThisGame.GameTitle;
    const char* xdg = getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the text that getenv pointed to.
    // Afterwards xdg serves just to tell set from unset.
    std::string oldXdg = xdg ? xdg : "";
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s/program", root.c_str());
    snprintf(ThisGame.GameTitle, sizeof ThisGame.GameTitle, "Brick Rain");
    ThisGame.SaveInPlayerFolder = 1;
    std::string own = root + "/data/brick-rain";

    // The HasFile results are stored here and checked once the capture has ended, since a failure
    // message printed in between would disappear into the captured text.
    testing::internal::CaptureStdout();
    int before = ThisGame.HasFile("best.sav");
    ASSERT_EQ(ThisGame.WriteFile("best.sav"), 1);
    ThisGame.WriteInt(42);
    ThisGame.CloseFile();
    int after = ThisGame.HasFile("best.sav"), folderIsNoFile = ThisGame.HasFile("");
    std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(folderIsNoFile, 0);
    EXPECT_EQ(printed, "") << "asking for a file that is not there prints nothing";
    EXPECT_EQ(ThisGame.SaveDir(), own);
    // One WriteInt makes 4 bytes, which shows that the value reached this folder and that nothing
    // was added around it.
    EXPECT_EQ(ReadFile(own + "/best.sav").size(), 4u);
    ThisGame.SaveInPlayerFolder = 0;
    EXPECT_EQ(ThisGame.SaveDir(), root + "/program") << "otherwise beside the program";

    // A variable that was unset is removed again and not set to an empty string, so that later
    // tests see the environment as it was.
    if (xdg) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", oldHome.c_str());
    snprintf(ThisGame.GameTitle, sizeof ThisGame.GameTitle, "%s", oldTitle.c_str());
    RemoveTree(root);
}

TEST(PathsTest, MakeFoldersMakesEveryMissingFolderForItsOwnerOnly)
{
    std::string root = MakeTempDir("wumplet-paths");
    // Rights that differ from the 0700 expected of new folders, so that the check further down
    // would notice if MakeFolders changed a folder it found in place.
    chmod(root.c_str(), 0755);
    std::string deep = root + "/home/.local/share/wumplet";
    ASSERT_TRUE(ZARNCore::MakeFolders(deep));
    for (const std::string& made : {root + "/home", root + "/home/.local", deep}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        // The mask keeps the nine permission bits and drops the file type, which st_mode carries
        // as well.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    struct stat st;
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "a folder that was already there keeps its rights";
    EXPECT_TRUE(ZARNCore::MakeFolders(deep)) << "a second call finds it in place";
    EXPECT_TRUE(ZARNCore::MakeFolders(deep + "/")) << "a trailing slash names the same folder";

    // The unnamed stream is destroyed at the end of the statement, so the file is closed and on
    // disk before the next line.
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(ZARNCore::MakeFolders(root + "/file")) << "a file is not a folder";
    // A file in the middle of the path stops the call as well, not just one at its end.
    EXPECT_FALSE(ZARNCore::MakeFolders(root + "/file/below"));
    RemoveTree(root);
}

}  // namespace

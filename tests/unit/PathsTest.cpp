// The player's data folder an installed game uses, and the folder maker that creates it: which
// environment gives which folder, and what is made with which rights.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace TestSupport;

namespace {

TEST(PathsTest, PlayerDataFolderFollowsXdgDataHomeThenHome)
{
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

TEST(PathsTest, MakeFoldersMakesEveryMissingFolderForItsOwnerOnly)
{
    std::string root = MakeTempDir("wumplet-paths");
    chmod(root.c_str(), 0755);
    std::string deep = root + "/home/.local/share/wumplet";
    ASSERT_TRUE(ZARNCore::MakeFolders(deep));
    for (const std::string& made : {root + "/home", root + "/home/.local", deep}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    struct stat st;
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "a folder that was already there keeps its rights";
    EXPECT_TRUE(ZARNCore::MakeFolders(deep)) << "a second call finds it in place";
    EXPECT_TRUE(ZARNCore::MakeFolders(deep + "/")) << "a trailing slash names the same folder";

    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(ZARNCore::MakeFolders(root + "/file")) << "a file is not a folder";
    EXPECT_FALSE(ZARNCore::MakeFolders(root + "/file/below"));
    RemoveTree(root);
}

}  // namespace

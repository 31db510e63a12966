// The macOS deliverable's own rules, compiled into its Linux build: the data folder inside the
// bundle, the save folder in the player's application support, and no browser.
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string TempDir()
{
    char tmpl[] = "/tmp/wumplet-mac.XXXXXX";
    return mkdtemp(tmpl);
}

bool IsDir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(MacShellTest, DataIsReadFromTheBundleResources)
{
    struct Row {
        const char* path;
        const char* home;
    } rows[] = {
        {"wumplet-mac", "./../Resources"},  // a bare name gets the suffix too
        {"./wumplet-mac", "./../Resources"},
        {"/Applications/Wumplet.app/Contents/MacOS/wumplet-mac",
         "/Applications/Wumplet.app/Contents/MacOS/../Resources"},
        {"dir\\wumplet-mac", "dir/../Resources"},
    };
    for (const Row& r : rows) {
        ThisGame.SetHomeDir(r.path);
        EXPECT_STREQ(ThisGame.HomeDir, r.home) << r.path;
    }
}

TEST(MacShellTest, SaveFilesGoToApplicationSupportWhateverTheWorkingDirectory)
{
    std::string home = TempDir();
    const char* old = getenv("HOME");
    std::string saved = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    ThisGame.SetHomeDir("/nowhere/Wumplet.app/Contents/MacOS/wumplet-mac");
    std::string dir = ThisGame.SaveDir();
    EXPECT_EQ(dir, home + "/Library/Application Support/Wumplet");
    EXPECT_TRUE(IsDir(dir));
    EXPECT_EQ(ThisGame.SaveDir(), dir);  // a second call finds it in place
    setenv("HOME", saved.c_str(), 1);
    std::string cmd = "rm -rf '" + home + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace

// The macOS deliverable's own rules, compiled into its Linux build: the data folder inside the
// bundle, the save folder in the player's application support, and no browser.
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <filesystem>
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
    std::error_code error;
    std::filesystem::remove_all(home, error);
    EXPECT_FALSE(error) << error.message();
}

}  // namespace

namespace {

// A stand-in xdg-open on PATH that leaves a mark when run: the macOS build must never start it.
TEST(MacShellTest, OpenBrowserStartsNothing)
{
    std::string dir = TempDir();
    std::string mark = dir + "/opened";
    std::string script = dir + "/xdg-open";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "#!/bin/sh\necho \"$1\" > '%s'\n", mark.c_str());
    fclose(f);
    chmod(script.c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    ThisGame.OpenBrowser("http://localhost/; touch /tmp/never");
    usleep(300 * 1000);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "the browser helper ran";
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    EXPECT_FALSE(error) << error.message();
}

}  // namespace

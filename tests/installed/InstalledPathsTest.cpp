// The installed build of the game: its data comes from the shared folder at the fixed place
// beside the program, and the settings, scores and screenshots go to the player's own data folder,
// which is made when missing.
#include "MyGame.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string TempDir()
{
    const char* base = getenv("WUMPLET_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/wumplet-installed.XXXXXX";
    // mkdtemp replaces the X's inside the string's own buffer, so afterwards pattern holds the
    // name of the new folder. On failure the result is empty, which the tests assert against
    // before using it as a root.
    return mkdtemp(pattern.data()) ? pattern : "";
}

// Removing a folder that does not exist is no error here, so a caller may pass paths that were
// never made.
void RemoveTree(const std::string& dir)
{
    std::error_code err;
    std::filesystem::remove_all(dir, err);
    EXPECT_FALSE(err) << "cannot remove " << dir << ": " << err.message();
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets or clears an environment variable for one test and puts it back afterwards.
class EnvVar {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // do.
    EnvVar(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        // The old value is copied before setenv or unsetenv runs, since either may invalidate the
        // pointer getenv gave.
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // A variable that was set but empty goes back to empty, not to unset; had_ keeps the two cases
    // apart.
    ~EnvVar()
    {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

TEST(InstalledPathsTest, SavesGoToXdgDataHomeOrTheHomesLocalShare)
{
    std::string root = TempDir();
    ASSERT_FALSE(root.empty());
    struct Row {
        std::string xdg;  // "" leaves XDG_DATA_HOME unset
        std::string expect;
    } rows[] = {
        {root + "/xdg", root + "/xdg/wumplet"},
        {"", root + "/home/.local/share/wumplet"},
        {"not/absolute", root + "/home/.local/share/wumplet"},
    };
    // HOME points below the temporary root at a folder not yet made, so the fallback rows need the
    // whole .local/share/wumplet chain created.
    EnvVar home("HOME", (root + "/home").c_str());
    snprintf(ThisGame.GameTitle, sizeof ThisGame.GameTitle, "Wumplet");  // the folder is named after the title
    for (const Row& r : rows) {
        EnvVar xdg("XDG_DATA_HOME", r.xdg.empty() ? nullptr : r.xdg.c_str());
        // The second and third rows expect the same folder, so the removals ending each pass are
        // what let this hold for the third.
        ASSERT_FALSE(IsDir(r.expect));
        EXPECT_EQ(ThisGame.SaveDir(), r.expect) << "XDG_DATA_HOME=" << r.xdg;
        EXPECT_TRUE(IsDir(r.expect)) << "the folder is made when missing: " << r.expect;
        RemoveTree(root + "/home");
        RemoveTree(root + "/xdg");
    }
    RemoveTree(root);
}

TEST(InstalledPathsTest, SettingsFileAndScreenshotsLandInThePlayersFolderNotTheDataFolder)
{
    std::string root = TempDir();
    ASSERT_FALSE(root.empty());
    EnvVar home("HOME", (root + "/home").c_str());
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s/shared", root.c_str());
    snprintf(ThisGame.GameTitle, sizeof ThisGame.GameTitle, "Wumplet");
    std::string own = root + "/home/.local/share/wumplet";

    ASSERT_EQ(ThisGame.WriteFile("Settings.sav"), 1);
    ThisGame.WriteInt(7);
    ThisGame.CloseFile();
    struct stat st;
    ASSERT_EQ(stat((own + "/Settings.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
    // Nothing creates the shared folder beforehand, so its absence shows the write went elsewhere.
    EXPECT_FALSE(IsDir(root + "/shared"));
    EXPECT_STREQ(ThisGame.ShotDir(), own.c_str());
    RemoveTree(root);
}

TEST(InstalledPathsTest, DataComesFromTheSharedFolderBesideTheProgramWhateverItWasCalled)
{
    char self[PATH_MAX];
    // readlink adds no terminating zero; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string folder = self;
    folder.erase(folder.rfind('/'));
    for (const char* argv0 : {"wumplet", "./wumplet", "/elsewhere/wumplet"}) {
        ThisGame.SetHomeDir(ThisGame.LaunchPath(argv0).c_str());
        EXPECT_EQ(std::string(ThisGame.HomeDir), folder + "/../share/games/wumplet") << argv0;
    }
}

}  // namespace

// The framework as another game gets it: `cmake --install` of the development files into a
// temporary prefix holds the public headers and no private one, the example game Orchard configures
// and builds against that prefix alone (through the CMake package, and through pkg-config), and
// the program built that way shows its title page as the committed picture. Then a scripted round
// of the example: move both ways and score, pause by key and by losing the focus, the best score
// saved, a restart, the best score read back, and a tampered save file refused. The second
// example, Tower, built from the same prefix (through CMake and through the README's pkg-config
// lines as written), runs with no file of its own and sees every one of ten 1 ms taps.
//
// To recapture the picture after a change meant to alter it: WUMPLET_GOLDEN_CAPTURE=1 (as for the
// game's own golden screens, tests/golden/README.md).
#include "DesktopSupport.h"
#include "GameProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstring>

using namespace TestSupport;

namespace {

const char* const Title = "Orchard";
const char* const GoldenName = "orchard_title";
const int ScreenW = 800, ScreenH = 600;

// Headers a game includes; the installed tree must hold each of them.
const char* const PublicHeaders[] = {"ZARNCore.h",      "BlendModes.h",       "TextAlign.h",       "FontWidths.h",
                                     "ZARNFixedKeys.h", "ZARNInputRecords.h", "ZARNVirtualKeys.h", "ZARNKeyCodes.h"};
// Headers of the back end, the test seams, the record layout and the game: never installed.
const char* const PrivateHeaders[] = {"Internals.h", "Trim.h",        "DrawCommon.h", "ZARN_glfw3.h", "ZARNSeams.h",
                                      "DrawRecord.h", "DrawState.h",  "ZARNScramble.h", "BuildConfig.h", "MyGame.h",
                                      "TestSupport.h"};

struct Result {
    int status = -1;
    std::string out;
};

// One shell command with its output, errors included; "$1".. are `args`.
Result Shell(const std::string& script, const std::vector<std::string>& args = {}, int timeoutMs = 600000)
{
    ShellResult r = RunShell(script + " 2>&1", args, {}, timeoutMs);
    return {r.status, r.out + r.err};
}

bool Capturing()
{
    const char* v = getenv("WUMPLET_GOLDEN_CAPTURE");
    return v && *v && strcmp(v, "0") != 0;
}

// A frame of the game (RGBA as its screenshot key writes it) against tests/golden/<name>.png, or
// stored there while capturing. "" when they match, else what differs.
std::string CheckAgainstGolden(const std::vector<unsigned char>& rgba, unsigned w, unsigned h, const std::string& name)
{
    std::string path = SourceDir() + "/tests/golden/" + name + ".png";
    if (w != (unsigned)ScreenW || h != (unsigned)ScreenH) return "the frame is " + std::to_string(w) + "x" + std::to_string(h);
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++) memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    if (Capturing()) return lodepng::encode(path, rgb, w, h, LCT_RGB, 8) ? "could not write " + path : "";
    std::vector<unsigned char> want;
    unsigned ww = 0, wh = 0;
    if (lodepng::decode(want, ww, wh, path, LCT_RGB, 8) != 0 || ww != w || wh != h) return "no readable reference " + path;
    long differ = 0;
    int largest = 0;
    for (size_t i = 0; i < rgb.size(); i++) {
        int d = std::abs(rgb[i] - want[i]);
        if (d) differ++, largest = std::max(largest, d);
    }
    if (differ == 0) return "";
    std::string kept = MakeTempDir("golden-" + name) + "/" + name + ".png";
    lodepng::encode(kept, rgb, w, h, LCT_RGB, 8);
    return std::to_string(differ) + " channels differ, by up to " + std::to_string(largest) + "; frame in " + kept;
}

// Gives the input focus to a window of the test's own, as a player switching to another program
// does; the window is destroyed when the returned closer runs.
class OtherWindow {
public:
    OtherWindow()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return;
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 10, 10, 200, 100, 0, 0, 0);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    ~OtherWindow()
    {
        if (!dpy_) return;
        XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    bool TakeFocus()
    {
        if (!dpy_) return false;
        XWindowAttributes a;
        bool mapped = WaitFor([&] { return XGetWindowAttributes(dpy_, win_, &a) && a.map_state == IsViewable; }, 5000);
        XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
        XSync(dpy_, False);
        return mapped;
    }

private:
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

// The example's log as the process wrote it, and waiting for a line in it.
bool LogShows(Process& p, const std::string& text, int timeoutMs)
{
    return WaitFor([&] { return p.Out().find(text) != std::string::npos; }, timeoutMs);
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The last number after `marker` in the log, or -1.
int LastNumberAfter(const std::string& text, const std::string& marker)
{
    size_t at = text.rfind(marker);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + marker.size());
}

TEST(ExampleGameTest, InstalledPackageAloneBuildsTheExampleWhichShowsItsTitlePage)
{
    ASSERT_TRUE(HaveDisplay());
    std::string root = MakeTempDir("orchard-installed");
    std::string prefix = root + "/prefix", src = root + "/orchard", obj = root + "/build";
    Result install = Shell("cmake --install \"$1\" --prefix \"$2\" --component dev", {BinaryDir(), prefix});
    ASSERT_EQ(install.status, 0) << install.out;

    std::string tree = DesktopSupport::ListTree(prefix);
    for (const char* h : PublicHeaders)
        EXPECT_TRUE(FileExists(prefix + "/include/ZARNFrame/" + h)) << h << " is not installed:\n" << tree;
    for (const char* h : PrivateHeaders) EXPECT_EQ(tree.find(std::string("/") + h + "\n"), std::string::npos) << h << " is installed";
    EXPECT_NE(tree.find("/libzarnframe.a\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("/ZARNFrameConfig.cmake\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("/pkgconfig/zarnframe.pc\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("/share/doc/libzarnframe-dev/html/classZARNCore.html\n"), std::string::npos) << tree;

    // The example's own files only, outside the source tree; the prefix is the one way to the framework.
    ASSERT_EQ(Shell("mkdir -p \"$2\" && cp \"$1\"/CMakeLists.txt \"$1\"/*.cpp \"$2\"/",
                    {SourceDir() + "/examples/orchard", src}).status, 0);
    Result configure = Shell("cmake -S \"$1\" -B \"$2\" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=\"$3\"",
                             {src, obj, prefix});
    ASSERT_EQ(configure.status, 0) << configure.out;
    Result build = Shell("cmake --build \"$1\" -j2", {obj});
    ASSERT_EQ(build.status, 0) << build.out;
    Result leaks = Shell("grep -rlF \"$1\" \"$2\" --include=*.make --include=*.txt --include=*.cmake || true", {SourceDir(), obj});
    EXPECT_EQ(leaks.out, "") << "the example's build reaches into the source tree";

    // pkg-config gives a compiler line that builds the same program.
    Result pc = Shell("PKG_CONFIG_PATH=$(dirname \"$(find \"$1\" -name zarnframe.pc)\") && export PKG_CONFIG_PATH && "
                      "c++ -std=c++17 -DORCHARD_GAME_NUMBER=7301 \"$2\"/Orchard.cpp -o \"$3\"/orchard-pc "
                      "$(pkg-config --cflags --libs zarnframe)",
                      {prefix, src, root});
    EXPECT_EQ(pc.status, 0) << pc.out;
    EXPECT_TRUE(FileExists(root + "/orchard-pc"));

    GameProcess game(obj);
    ASSERT_TRUE(game.Start(obj + "/orchard", {}, Title)) << game.Proc().Out() << game.Proc().Err();
    ASSERT_TRUE(LogShows(game.Proc(), "Best score: none saved yet", 10000)) << game.Proc().Out();
    usleep(500 * 1000);  // a few frames of the title page
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(game.Capture(rgba, w, h));
    EXPECT_EQ(CheckAgainstGolden(rgba, w, h, GoldenName), "");
    ASSERT_TRUE(SendCloseRequest(game.Window()));
    ASSERT_TRUE(game.WaitExit(20000));
    EXPECT_EQ(game.Proc().exitStatus, 0) << game.Proc().Err();
    EXPECT_NE(game.Proc().Out().find("Farewell happy gamer"), std::string::npos);
    RemoveTree(root);
}

// The lines of the README that start with `start`, in order, with <prefix> filled in.
std::string ReadmeLine(const std::string& start, const std::string& prefix)
{
    std::string readme = ReadFile(SourceDir() + "/README.md");
    size_t at = readme.find("\n" + start);
    if (at == std::string::npos) return "";
    std::string line = readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
    for (size_t p; (p = line.find("<prefix>")) != std::string::npos;) line.replace(p, 8, prefix);
    return line;
}

// Tower's log lines that answer a tap: one per tap, whatever the tap did.
int TapAnswers(const std::string& log)
{
    return Count(log, "> Tower: start\n") + Count(log, "> Tower: placed ") + Count(log, "> Tower: fell");
}

TEST(ExampleGameTest, TowerBuildsFromThePrefixAloneNeedsNoFileAndSeesEveryOneMillisecondTap)
{
    ASSERT_TRUE(HaveDisplay());
    std::string root = MakeTempDir("tower-installed");
    std::string prefix = root + "/prefix", src = root + "/tower", obj = root + "/build";
    std::string data = root + "/data", own = data + "/tower";
    ASSERT_EQ(Shell("cmake --install \"$1\" --prefix \"$2\" --component dev", {BinaryDir(), prefix}).status, 0);
    ASSERT_EQ(Shell("mkdir -p \"$2\" \"$3\" && cp \"$1\"/CMakeLists.txt \"$1\"/Tower.cpp \"$2\"/",
                    {SourceDir() + "/examples/tower", src, own}).status, 0);
    Result configure = Shell("cmake -S \"$1\" -B \"$2\" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=\"$3\"", {src, obj, prefix});
    ASSERT_EQ(configure.status, 0) << configure.out;
    Result build = Shell("cmake --build \"$1\" -j2", {obj});
    ASSERT_EQ(build.status, 0) << build.out;

    // The README's two pkg-config lines, as written, in the folder of Tower.cpp.
    std::string exportLine = ReadmeLine("export PKG_CONFIG_PATH=", prefix), compileLine = ReadmeLine("c++ -std=c++17 Tower.cpp", prefix);
    ASSERT_NE(exportLine, "");
    ASSERT_NE(compileLine, "");
    Result pc = Shell("cd \"$1\" && " + exportLine + " && " + compileLine, {src});
    EXPECT_EQ(pc.status, 0) << exportLine << "\n" << compileLine << "\n" << pc.out;
    EXPECT_TRUE(FileExists(src + "/tower"));

    // A first run: no save file yet, and no complaint about it; the sound it writes is loaded by
    // its full path; text shows in the built-in font. A round: one block placed, then a fall.
    GameProcess game(own);
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "HOME=" + root};
    ASSERT_TRUE(game.Start(obj + "/tower", env, "Tower")) << game.Proc().Out() << game.Proc().Err();
    Process& p = game.Proc();
    ASSERT_TRUE(LogShows(p, "Tower: best 0\n", 10000)) << p.Out();
    EXPECT_NE(p.Out().find(std::string("ZARNFrame - v") + WUMPLET_VERSION_FOR_TESTS + "\n"), std::string::npos) << p.Out();
    EXPECT_NE(p.Out().find("Load Wave " + own + "/drop.wav to 1\n"), std::string::npos) << p.Out();
    EXPECT_NE(p.Out().find("     Load 5512 bytes\n"), std::string::npos) << p.Out();
    EXPECT_EQ(p.Out().find("Error Reading File"), std::string::npos) << p.Out();
    EXPECT_EQ(p.Out().find("Missing file"), std::string::npos) << p.Out();
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(game.Capture(rgba, w, h));
    long white = 0;  // the title line, centred at mid height, in white glyphs on a blue sky
    for (unsigned y = h / 2 - 12; y < h / 2 + 12; y++)
        for (unsigned x = 0; x < w; x++) white += rgba[(y * w + x) * 4] == 255 && rgba[(y * w + x) * 4 + 2] == 255;
    EXPECT_GT(white, 500) << "the title line drawn with the built-in font";

    game.Hold("space", 1);
    ASSERT_TRUE(LogShows(p, "Tower: start\n", 3000)) << p.Out();
    usleep(1500 * 1000);  // the sliding block reaches the first one
    game.Hold("space", 1);
    ASSERT_TRUE(LogShows(p, "Tower: placed 1\n", 3000)) << p.Out();
    for (int i = 0; i < 40 && p.Out().find("Tower: fell") == std::string::npos; i++) game.Hold("space", 1);
    ASSERT_TRUE(LogShows(p, "Tower: fell, score ", 3000)) << p.Out();
    int best = LastNumberAfter(p.Out(), "best ");
    EXPECT_GE(best, 1);
    EXPECT_TRUE(FileExists(own + "/best.sav"));
    ASSERT_TRUE(SendCloseRequest(game.Window()));
    ASSERT_TRUE(game.WaitExit(20000));
    EXPECT_EQ(p.exitStatus, 0) << p.Err();

    // The best is read back; then ten taps of 1 ms each, 200 ms apart, each answered once.
    ASSERT_TRUE(game.Start(obj + "/tower", env, "Tower"));
    ASSERT_TRUE(LogShows(game.Proc(), "Tower: best " + std::to_string(best) + "\n", 10000)) << game.Proc().Out();
    const int Taps = 10;
    game.Hold("space", 1, Taps);
    WaitFor([&] { return TapAnswers(game.Proc().Out()) >= Taps; }, 3000);
    usleep(300 * 1000);
    EXPECT_EQ(TapAnswers(game.Proc().Out()), Taps) << "1 ms taps seen\n" << game.Proc().Out();
    game.Stop();
    RemoveTree(root);
}

class ExampleRound : public ::testing::Test {
protected:
    std::string home, exe;
    void SetUp() override
    {
        ASSERT_TRUE(HaveDisplay());
        home = MakeTempDir("orchard-home");
        std::string built = BinaryDir() + "/examples/orchard";
        exe = home + "/orchard";
        ASSERT_EQ(symlink((built + "/orchard").c_str(), exe.c_str()), 0);
        ASSERT_EQ(symlink((built + "/Data").c_str(), (home + "/Data").c_str()), 0);
    }
    void TearDown() override { RemoveTree(home); }
    std::string SaveFile() const { return home + "/Orchard_Best.sav"; }
};

TEST_F(ExampleRound, MoveScorePauseSaveRestartAndReadTheBestBack)
{
    GameProcess game(home);
    ASSERT_TRUE(game.Start(exe, {}, Title)) << game.Proc().Err();
    Process& p = game.Proc();
    ASSERT_TRUE(LogShows(p, "Best score: none saved yet", 10000)) << p.Out();
    EXPECT_EQ(p.Out().find("Error Reading File"), std::string::npos) << "a first run has no save file to read";

    game.Tap("space");
    ASSERT_TRUE(LogShows(p, "Round 1 starts", 5000)) << p.Out();
    // The first fruit falls at the right edge, the second at the left: the basket must go there.
    game.Hold("Right", 900);
    ASSERT_TRUE(LogShows(p, "Caught: score 1", 6000)) << p.Out();
    game.Hold("Left", 900);
    ASSERT_TRUE(LogShows(p, "Caught: score 2", 6000)) << p.Out();

    // Paused by key, nothing falls: no fruit is caught or missed for a while.
    game.Tap("p");
    ASSERT_TRUE(LogShows(p, "> Paused\n", 3000)) << p.Out();
    std::string before = p.Out();
    usleep(1500 * 1000);
    EXPECT_EQ(Count(p.Out(), "Caught:") + Count(p.Out(), "Missed:"), Count(before, "Caught:") + Count(before, "Missed:"));
    game.Tap("p");
    ASSERT_TRUE(LogShows(p, "Resumed", 3000)) << p.Out();

    // Paused by losing the focus; back in the window, Space resumes.
    OtherWindow other;
    ASSERT_TRUE(other.TakeFocus());
    ASSERT_TRUE(LogShows(p, "Paused: the window lost the focus", 5000)) << p.Out();
    game.Tap("space");
    ASSERT_TRUE(WaitFor([&] { return Count(p.Out(), "Resumed") == 2; }, 3000)) << p.Out();

    // Three fruits reach the grass; the round ends and its score is the new best, saved.
    ASSERT_TRUE(LogShows(p, "Round over: score ", 30000)) << p.Out();
    int score = LastNumberAfter(p.Out(), "Round over: score ");
    EXPECT_GE(score, 2);
    EXPECT_EQ(Count(p.Out(), "Missed:"), 3) << p.Out();
    ASSERT_TRUE(LogShows(p, "Best score saved: " + std::to_string(score) + "\n", 3000)) << p.Out();
    ASSERT_TRUE(FileExists(SaveFile()));

    // Restart in the same run, then quit and start again: the best is read back.
    game.Tap("space");
    ASSERT_TRUE(LogShows(p, "Round 2 starts", 3000)) << p.Out();
    ASSERT_TRUE(SendCloseRequest(game.Window()));
    ASSERT_TRUE(game.WaitExit(20000));
    EXPECT_EQ(p.exitStatus, 0);

    ASSERT_TRUE(game.Start(exe, {}, Title));
    ASSERT_TRUE(LogShows(game.Proc(), "Best score read: " + std::to_string(score) + "\n", 10000)) << game.Proc().Out();
    game.Stop();

    // A best score edited by hand fails the check value and counts as none.
    std::string bytes = ReadFile(SaveFile());
    ASSERT_EQ(bytes.size(), 12u);
    bytes[4] = (char)(bytes[4] + 50);
    ASSERT_TRUE(WriteFile(SaveFile(), bytes));
    ASSERT_TRUE(game.Start(exe, {}, Title));
    ASSERT_TRUE(LogShows(game.Proc(), "the save file fails its check", 10000)) << game.Proc().Out();
    EXPECT_EQ(game.Proc().Out().find("Best score read:"), std::string::npos);
}

}  // namespace

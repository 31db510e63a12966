// The real program under the test display, driven with xdotool in a temporary home: a run is
// started from the title page, a frame of play is checked for sky, ground and player where they
// belong, then the player walks right (into the first gap, unless an enemy gets it first) until the
// run ends and the "Game" "Over" banner shows. Frames come from the program's own screenshot key
// (F10), sampled while it is held.
#include "GameProcess.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>

using namespace TestSupport;

namespace {

struct Rgb {
    int r, g, b;
};

// A decoded screenshot with canvas-unit addressing (the canvas is 800 units wide here).
struct Shot {
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    float scale = 1;  // pixels per canvas unit
    float ScrH() const { return h / scale; }
    Rgb At(float cx, float cy) const
    {
        int x = (int)(cx * scale), y = (int)(cy * scale);
        if (x < 0 || y < 0 || x >= (int)w || y >= (int)h) return {-1, -1, -1};
        const unsigned char* p = &px[4 * (y * w + x)];
        return {p[0], p[1], p[2]};
    }
    // Canvas rows and columns of the pixels of exactly one colour inside a box.
    bool Find(Rgb c, float x0, float y0, float x1, float y1, float& meanY, int& count) const
    {
        count = 0;
        double sumY = 0;
        for (int y = std::max(0, (int)(y0 * scale)); y < std::min((int)h, (int)(y1 * scale)); y++)
            for (int x = std::max(0, (int)(x0 * scale)); x < std::min((int)w, (int)(x1 * scale)); x++) {
                const unsigned char* p = &px[4 * (y * w + x)];
                if (p[0] == c.r && p[1] == c.g && p[2] == c.b) count++, sumY += y / scale;
            }
        meanY = count ? (float)(sumY / count) : 0;
        return count > 0;
    }
    int Bright(float x0, float y0, float x1, float y1) const
    {
        int n = 0;
        for (int y = std::max(0, (int)(y0 * scale)); y < std::min((int)h, (int)(y1 * scale)); y++)
            for (int x = std::max(0, (int)(x0 * scale)); x < std::min((int)w, (int)(x1 * scale)); x++) {
                const unsigned char* p = &px[4 * (y * w + x)];
                n += p[0] > 230 && p[1] > 230 && p[2] > 230;
            }
        return n;
    }
};

// The most common opaque colour of one 32-pixel frame of the sprite sheet: sprites are drawn
// unfiltered, so that exact colour marks the sprite on screen.
Rgb SheetColour(const std::string& path, int frame)
{
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    if (lodepng::decode(px, w, h, path) != 0) return {-1, -1, -1};
    int across = w / 32, fx = frame % across * 32, fy = frame / across * 32;
    std::map<int, int> counts;
    for (int y = fy; y < fy + 32; y++)
        for (int x = fx; x < fx + 32; x++) {
            const unsigned char* p = &px[4 * (y * w + x)];
            if (p[3] == 255) counts[p[0] << 16 | p[1] << 8 | p[2]]++;
        }
    int best = -1, n = 0;
    for (auto& kv : counts)
        if (kv.second > n) best = kv.first, n = kv.second;
    return {best >> 16 & 255, best >> 8 & 255, best & 255};
}

class PlayRunTest : public GameHomeTest {
protected:

    // Keys go to the focused window through XTEST, as a player's would.
    void Key(const char* how, const char* key) { Xdotool(std::string(how) + " " + key); }
    static std::string Run(const std::string& cmd)
    {
        std::string out;
        FILE* f = popen(("timeout 5 " + cmd + " 2>/dev/null").c_str(), "r");
        if (!f) return out;
        char buf[256];
        while (fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
        return out;
    }
    // Gives the program's visible window the input focus and checks that it holds it; the
    // program only runs its updates while focused. Every xdotool call is bounded in time.
    bool Focus(int pid)
    {
        return WaitFor([&] {
            unsigned long id = 0;
            std::string ids = Run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name Wumplet");
            for (size_t at = 0; at < ids.size();) {
                id = strtoul(ids.c_str() + at, nullptr, 10);
                size_t nl = ids.find('\n', at);
                at = nl == std::string::npos ? ids.size() : nl + 1;
            }
            if (id == 0) return false;
            Run("xdotool windowfocus " + std::to_string(id));
            usleep(50 * 1000);
            return strtoul(Run("xdotool getwindowfocus").c_str(), nullptr, 10) == id;
        }, 20000);
    }
    // The newest complete screenshot; while F10 is held the program rewrites it every frame.
    bool Latest(Shot& s, struct timespec& seen)
    {
        std::string f = NewestScreenshot(home);
        struct stat st;
        if (f.empty() || stat(f.c_str(), &st) != 0) return false;
        if (st.st_mtim.tv_sec == seen.tv_sec && st.st_mtim.tv_nsec == seen.tv_nsec) return false;
        s.px.clear();
        if (lodepng::decode(s.px, s.w, s.h, f) != 0 || s.w == 0) return false;  // caught mid-write
        seen = st.st_mtim;
        s.scale = s.w / 800.0f;
        return true;
    }
    bool Grab(Shot& s)
    {
        if (!game->Capture(s.px, s.w, s.h)) return false;
        s.scale = s.w / 800.0f;
        return true;
    }
};

TEST_F(PlayRunTest, WalkIntoTheFirstGapDieAndSeeTheBanner)
{
    Rgb body = SheetColour(SourceDir() + "/Data/4127/gfx.png", 0);
    Rgb dirt = SheetColour(SourceDir() + "/Data/4127/gfx.png", 24);
    ASSERT_GE(body.r, 0) << "gfx.png missing";
    // The ground is drawn tinted (80, 255, 80).
    Rgb ground = {dirt.r * 80 / 255, dirt.g, dirt.b * 80 / 255};

    ASSERT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
    Process& p = game->Proc();
    int pid = p.pid;
    ASSERT_TRUE(Focus(pid)) << p.Out() << p.Err();
    // The loader's last asset, then the title page.
    ASSERT_TRUE(WaitFor([&] { return p.Out().find("Load SFX   : 8") != std::string::npos; }, 20000)) << p.Out();
    usleep(800 * 1000);
    game->Tap("z");  // Start
    usleep(300 * 1000);
    game->Tap("z");  // Normal
    usleep(1500 * 1000);  // the sky colour eases in and the camera settles on the player

    Shot play;
    ASSERT_TRUE(Grab(play)) << p.Out();
    float H = play.ScrH();
    // Player: standing on the ground line (ScrH - 160) at the middle of the canvas.
    float y = 0;
    int n = 0;
    EXPECT_TRUE(play.Find(body, 360, H - 200, 440, H - 120, y, n)) << "no player at the centre";
    EXPECT_NEAR(y, H - 160, 40) << "on the ground line";
    // Ground: the opening columns are all solid, tiles 128 units high under the ground line.
    int solid = 0;
    for (int x = 8; x < 800; x += 16) {
        float gy = 0;
        int gn = 0;
        solid += play.Find(ground, x - 8, H - 128, x + 8, H, gy, gn);
    }
    EXPECT_GE(solid, 45) << "ground tiles across the bottom (of 50 strips)";
    float none = 0;
    int above = 0;
    play.Find(ground, 0, 0, 800, H - 140, none, above);
    EXPECT_EQ(above, 0) << "nothing of the ground above the ground line";
    // Sky: at the top the grey half of the gradient over the clear colour of hue 160 (a green
    // blue at value 0.5); no sprite reaches up there.
    for (float x : {150.0f, 650.0f}) {
        Rgb s = play.At(x, 60);
        EXPECT_TRUE(s.g > s.r + 15 && s.g >= s.b && s.g > 90 && s.g < 160)
            << "sky at " << x << ": " << s.r << "," << s.g << "," << s.b;
    }
    EXPECT_EQ(play.Bright(320 - 70, H / 2 - 48, 320 + 70, H / 2), 0) << "no banner yet";

    // Walk right with the screenshot key held, sampling frames until the banner stands.
    Focus(pid);
    Key("keydown", "Right");
    Key("keydown", "F10");
    float standing = y, lowest = 0, riseAfterFall = 0;
    bool fell = false, banner = false;
    struct timespec seen = {0, 0};
    std::string path;  // the player's height in each sampled frame, for the failure message
    for (int waited = 0; waited < 60000 && !banner; waited += 40) {
        Shot s;
        if (!Latest(s, seen)) {
            usleep(40 * 1000);
            continue;
        }
        float py = 0;
        int pn = 0;
        bool found = s.Find(body, 0, 0, 800, H, py, pn) && pn > 20;  // only the player has this exact colour
        path += found ? std::to_string((int)py) + " " : "- ";
        if (found) {
            if (py > standing + 40) fell = true, lowest = std::max(lowest, py);
            if (fell && lowest - py > riseAfterFall) riseAfterFall = lowest - py;
        }
        banner = s.Bright(320 - 70, H / 2 - 48, 320 + 70, H / 2) > 50 &&
                 s.Bright(480 - 70, H / 2, 480 + 70, H / 2 + 48) > 50;
    }
    Key("keyup", "F10");
    Key("keyup", "Right");
    RecordProperty("heights", path);
    // Enemies fall at random in the real program, so the way the run ends varies (usually the
    // gap, sometimes a second enemy); the heights of the body are kept with the test results.
    RecordProperty("fell_below_ground", fell ? 1 : 0);
    RecordProperty("rise_after_fall", (int)riseAfterFall);
    EXPECT_TRUE(banner) << "no \"Game\" \"Over\" banner; heights of the body: " << path;

    game->Tap("F4");
    EXPECT_TRUE(game->WaitExit(10000)) << p.Out();
}

}  // namespace

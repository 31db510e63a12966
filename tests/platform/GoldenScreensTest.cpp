// Every screen of the game, and scenes holding every record kind, drawn by the real game and
// framework code on a real window (Xvfb, Mesa llvmpipe) and compared with committed pictures.
//
// Two sets of pictures hold the renderer (tests/golden/README.md). tests/golden/reference/ is the
// picture of record, drawn by the first renderer: a frame may differ from it only where a texel
// edge moved by a pixel (texel-shift equivalence, below). tests/golden/ holds what the current
// renderer draws, byte for byte, so that any change to drawing is seen at once. WUMPLET_GOLDEN_CAPTURE=1
// rewrites only the current pictures, and only those that pass against the reference.
#include "RenderSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace RenderSupport;

namespace {

const int ScreenW = 800, ScreenH = 600;
const int UpdateMs = 16;

bool Capturing()
{
    const char* v = getenv("WUMPLET_GOLDEN_CAPTURE");
    return v && *v && strcmp(v, "0") != 0;
}

std::string GoldenDir() { return TestSupport::SourceDir() + "/tests/golden/"; }
std::string CurrentPath(const std::string& name) { return GoldenDir() + name + ".png"; }
std::string ReferencePath(const std::string& name) { return GoldenDir() + "reference/" + name + ".png"; }

// An RGB picture, rows from the top.
using Rgb = std::vector<unsigned char>;

// The frame on screen as RGB rows from the top; the window has no alpha worth keeping.
Rgb ScreenRgb()
{
    std::vector<unsigned char> gl = ReadScreen();
    Rgb rgb((size_t)ScreenW * ScreenH * 3);
    for (int y = 0; y < ScreenH; y++)
        for (int x = 0; x < ScreenW; x++)
            memcpy(&rgb[((size_t)y * ScreenW + x) * 3], &gl[((size_t)(ScreenH - 1 - y) * ScreenW + x) * 4], 3);
    return rgb;
}

bool LoadPicture(const std::string& path, Rgb& out)
{
    unsigned w = 0, h = 0;
    return lodepng::decode(out, w, h, path, LCT_RGB, 8) == 0 && w == (unsigned)ScreenW && h == (unsigned)ScreenH;
}

// The largest channel difference between pixel i of a and pixel j of b.
int PixelDifference(const Rgb& a, size_t i, const Rgb& b, size_t j)
{
    int worst = 0;
    for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(a[i * 3 + c] - b[j * 3 + c]));
    return worst;
}

// Texel-shift equivalence: a texel edge that lands one pixel over shows, at that pixel, what the
// reference shows at a neighbouring one. So a pixel that differs from the reference passes when it
// equals, within ShiftTolerance levels per channel, some reference pixel of its 3 x 3
// neighbourhood. A missing sprite, a wrong tint or blend, or a sprite out of place leaves pixels
// that match nothing around them.
const int ShiftTolerance = 8;
const int WorstShown = 5;

struct BadPixel {
    int x, y, difference;
};

struct Equivalence {
    long changed = 0;    // pixels that differ from the reference at all
    long unmatched = 0;  // of those, pixels with no neighbour within ShiftTolerance
    int worst = 0;       // the largest difference left after the neighbourhood match
    std::vector<BadPixel> worstPixels;  // the unmatched pixels that differ most, worst first
    bool Holds() const { return unmatched == 0; }
};

// The smallest difference between pixel (x, y) of got and the reference's pixels around it.
int NeighbourhoodDifference(const Rgb& got, const Rgb& ref, int x, int y)
{
    size_t i = (size_t)y * ScreenW + x;
    int best = 256;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= ScreenW || ny >= ScreenH) continue;
            best = std::min(best, PixelDifference(got, i, ref, (size_t)ny * ScreenW + nx));
        }
    return best;
}

Equivalence CompareWithReference(const Rgb& got, const Rgb& ref)
{
    Equivalence e;
    std::vector<BadPixel> bad;
    for (int y = 0; y < ScreenH; y++)
        for (int x = 0; x < ScreenW; x++) {
            size_t i = (size_t)y * ScreenW + x;
            if (PixelDifference(got, i, ref, i) == 0) continue;
            e.changed++;
            int d = NeighbourhoodDifference(got, ref, x, y);
            e.worst = std::max(e.worst, d);
            if (d > ShiftTolerance) bad.push_back({x, y, d});
        }
    e.unmatched = (long)bad.size();
    size_t shown = std::min(bad.size(), (size_t)WorstShown);
    std::partial_sort(bad.begin(), bad.begin() + shown, bad.end(),
                      [](const BadPixel& a, const BadPixel& b) { return a.difference > b.difference; });
    e.worstPixels.assign(bad.begin(), bad.begin() + shown);
    return e;
}

std::string ShowPixel(const Rgb& p, int x, int y)
{
    size_t i = ((size_t)y * ScreenW + x) * 3;
    return "(" + std::to_string(p[i]) + ", " + std::to_string(p[i + 1]) + ", " + std::to_string(p[i + 2]) + ")";
}

std::string Describe(const Equivalence& e, const Rgb& got, const Rgb& ref)
{
    std::string s = std::to_string(e.unmatched) + " of " + std::to_string(e.changed) +
                    " changed pixels match no reference pixel around them; worst:";
    for (const BadPixel& b : e.worstPixels)
        s += " at (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ") " + ShowPixel(got, b.x, b.y) +
             " where the reference has " + ShowPixel(ref, b.x, b.y) + ", " + std::to_string(b.difference) +
             " levels from its nearest neighbour;";
    return s;
}

// How a frame differs from the current picture byte for byte: the pixels, the largest difference
// in any channel, and where the first one is.
std::string ByteDifference(const Rgb& got, const Rgb& want)
{
    long pixels = 0;
    int largest = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < (size_t)ScreenW * ScreenH; i++) {
        int d = PixelDifference(got, i, want, i);
        if (d == 0) continue;
        if (pixels++ == 0) firstX = (int)(i % ScreenW), firstY = (int)(i / ScreenW);
        largest = std::max(largest, d);
    }
    if (pixels == 0) return "";
    return std::to_string(pixels) + " pixels differ from the current picture, by up to " + std::to_string(largest) +
           " levels, the first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
}

// The frame that failed is kept beside the other test files for a look.
std::string Keep(const std::string& name, const Rgb& got)
{
    std::string kept = TestSupport::MakeTempDir("golden-" + name) + "/" + name + ".png";
    lodepng::encode(kept, got, ScreenW, ScreenH, LCT_RGB, 8);
    return "; frame in " + kept;
}

// Holds the frame on screen to the reference of record, then to the current picture `name`
// byte for byte (or, while capturing, stores it as the current picture once it passes the
// reference). Returns an empty string when it passes, else what differs.
std::string CheckAgainstGolden(const std::string& name)
{
    Rgb got = ScreenRgb(), ref, current;
    if (!LoadPicture(ReferencePath(name), ref)) return name + ": no readable reference at " + ReferencePath(name);
    Equivalence e = CompareWithReference(got, ref);
    printf("[ golden   ] %-14s %6ld pixels changed from the reference, worst %3d levels after the neighbourhood match\n",
           name.c_str(), e.changed, e.worst);
    fflush(stdout);
    if (!e.Holds()) return name + ": " + Describe(e, got, ref) + Keep(name, got);
    if (Capturing()) {
        unsigned err = lodepng::encode(CurrentPath(name), got, ScreenW, ScreenH, LCT_RGB, 8);
        return err ? name + ": could not write " + CurrentPath(name) : "";
    }
    if (!LoadPicture(CurrentPath(name), current)) return name + ": no readable picture at " + CurrentPath(name);
    std::string d = ByteDifference(got, current);
    return d.empty() ? "" : name + ": " + d + Keep(name, got);
}

// A port on 127.0.0.1 that refuses connections: bound, never listening. The loader's score
// exchange then fails at once and the online table stays empty, as it would offline.
struct RefusingPort {
    int sock = -1;
    int port = 0;
    RefusingPort()
    {
        sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (sock >= 0 && bind(sock, (sockaddr*)&a, sizeof a) == 0 && getsockname(sock, (sockaddr*)&a, &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~RefusingPort()
    {
        if (sock >= 0) close(sock);
    }
};

// One pass of the main loop on the manual clock: an update, then a render.
void Passes(int n)
{
    for (int i = 0; i < n; i++) {
        Clock::Advance(UpdateMs);
        ThisGame.Update();
        ThisGame.Render();
    }
}

class GoldenScreens : public ::testing::Test {
protected:
    static std::string home;
    static RefusingPort* refusing;

    static void SetUpTestSuite()
    {
        if (!OpenWindow(ScreenW, ScreenH)) return;
        TestSupport::UseManualClock();
        TestSupport::ScriptDevices();
        // A private home that sees the committed assets: saves never land in the source tree.
        home = TestSupport::MakeTempDir("golden");
        std::string link = home + "/Data";
        if (symlink((TestSupport::SourceDir() + "/Data").c_str(), link.c_str()) != 0) home.clear();
        TestSupport::UseHome(home);
        refusing = new RefusingPort;
        URLPort = refusing->port;
        ASys.SysInitKeyNames();
    }
    static void TearDownTestSuite()
    {
        TestSupport::StopScripting();
        TestSupport::UseRealClock();
        delete refusing;
        refusing = nullptr;
        URLPort = 80;
        if (!home.empty()) TestSupport::RemoveTree(home);
    }
    void SetUp() override
    {
        if (window == nullptr) GTEST_SKIP() << "no display";
        ASSERT_FALSE(home.empty()) << "no private home for the game";
        ASSERT_GT(refusing->port, 0);
    }

    // The game as Launch leaves it, from the first loader step, with a fixed random sequence.
    static void StartGame()
    {
        MyGame& g = ThisGame;
        g.Smooth(0);
        g.BoardCount = 3;
        g.DefaultSettings();
        g.KeyDefaults();
        g.AddDefaultCredits();
        g.ShowStats = 0;
        g.LoadStep = 1;
        g.ResetToTitle();
        g.FlushGame();
        g.SaveStep = 0;
        g.SeedRnd(4127);
    }
};

std::string GoldenScreens::home;
RefusingPort* GoldenScreens::refusing = nullptr;

// One walk through the game, each row going on from where the one before left it: the loading
// screen halfway and at its end, then the title page, the difficulty page, a run on a fixed seed,
// its pause menu, and the overlays opened from the title page.
TEST_F(GoldenScreens, EveryScreenMatchesItsPicture)
{
    MyGame& g = ThisGame;
    struct Row {
        const char* name;
        std::function<void()> enter;
        int passes;
    } walk[] = {
        {"loading_wave", [] { StartGame(); }, 15},
        {"loading_end", [] {}, 55},
        {"title", [&] { ASSERT_EQ(g.LoadStep, 0) << "the loader takes 70 updates"; }, 60},
        {"difficulty", [&] { g.MenuPage = MenuDifficultyPage; }, 40},
        {"play",
         [&] {
             g.SeedRnd(4127);
             g.Difficulty = DifficultyNormal;
             g.ShowPauseButton = 1;
             g.GameMode = ModeStartRun;
         },
         150},
        {"pause",
         [&] {
             g.Paused = 1;
             g.PauseCursor = PauseResume;
             g.LockKeys();
         },
         40},
        {"options",
         [&] {
             g.Paused = 0;
             g.GameMode = ModeMenu;
             g.MenuPage = MenuTitlePage;
             g.Overlay = OverlayOptions;
             g.OptionCursor = 0;
             g.OptionScroll = 0;
             g.LockKeys();
         },
         40},
        {"name_entry",
         [&] {
             g.Overlay = OverlayNameEntry;
             g.OptionCursor = 0;
             g.LockKeys();
         },
         40},
        {"redefine",
         [&] {
             g.Overlay = OverlayRedefineKeys;
             g.RedefRow = RedefTest;
             g.RedefCol = 0;
             g.LockKeys();
         },
         40},
        {"credits", [&] { g.Overlay = OverlayCredits; }, 90},
    };
    for (const Row& r : walk) {
        r.enter();
        if (HasFatalFailure()) return;
        FramesCut = FramesWhole = UnblendedDraws = 0;
        Passes(r.passes);
        std::string diff = CheckAgainstGolden(r.name);
        EXPECT_EQ(diff, "") << "screen " << r.name;
        // The picture must come from the fast paths: on the play field most frames are cut to
        // their visible texels and the opaque ground tiles and backdrop skip blending.
        if (std::string(r.name) == "play") {
            EXPECT_GT(FramesCut, FramesWhole) << "frames cut on the play field";
            EXPECT_GT(UnblendedDraws, 0) << "opaque draws unblended on the play field";
        }
    }
    if (Capturing()) GTEST_SKIP() << "pictures captured into tests/golden/, nothing compared";
}

// The loaded slots the scenes draw: the game's sprite sheet, a single image, the font, and a pixel
// buffer painted here.
const int SheetSlot = ImageSprites, SingleSlot = ImageMenuBack, FontSlot = ImageFont, BufferSlot = 70;

// Every record kind with gradients, rotations, sizes that magnify and shrink, half-transparent
// colours, blend modes 1 to 3 (and an unknown mode, which changes nothing), blurred frames and
// frames of painted buffers.
void DrawEveryKind()
{
    MyGame& g = ThisGame;
    g.CLS(30, 40, 70);
    g.ResetDraw();
    g.SetSize(2.25f);
    g.SetAlpha(0.5f);
    g.DrawImg(SingleSlot, 400, 300, 0);

    g.ResetDraw();
    g.SetGradient(255, 200, 0, 1, 40, 80, 255, 1);
    g.Rect(70, 60, 100, 60);
    g.SetRot(30);
    g.Rect(200, 60, 100, 60);
    g.SetRot(0);
    g.Quad(270, 30, 370, 40, 360, 100, 280, 90);
    g.Oval(440, 60, 90, 60);
    g.SetRot(25);
    g.Fan(560, 60, 40);
    g.Tri(680, 60, 40, 40);
    g.SetRot(0);
    g.SetLineThickness(3);
    g.Line(20, 120, 780, 140);

    // Sprites: sizes that magnify and shrink, rotations, gradients, a frame past the end.
    g.ResetDraw();
    const float sizes[] = {1, 2, 1.25f, 0.5f, 0.25f, 3.3f};
    const float turns[] = {0, 45, 90, 200, 0, 13};
    for (int i = 0; i < 6; i++) {
        g.SetSize(sizes[i]);
        g.SetRot(turns[i]);
        g.DrawImg(SheetSlot, 60.0f + 120 * i + 0.3f * i, 210.5f, i * 5);
    }
    g.SetRot(0);
    g.SetSize(1.5f);
    g.SetGradient(255, 255, 255, 1, 255, 60, 60, 0.4f);
    for (int f = 0; f < 10; f++) g.DrawImg(SheetSlot, 40.0f + 75 * f, 300, f);
    g.ResetDraw();
    g.SetSize(1.5f);
    g.DrawImg(SheetSlot, 760, 300, 999);
    g.QuadImg(SheetSlot, 40, 360, 140, 350, 150, 440, 30, 430, 12);

    // Blurred frames beside their sharp ones.
    g.SetSize(2);
    g.DrawImg(SheetSlot, 220, 400, 7);
    g.DrawBlur(SheetSlot, 300, 400, 7);
    g.SetRot(30);
    g.DrawBlur(SheetSlot, 380, 400, 8);
    g.SetRot(0);

    // Additive and screen-like blends over the sprites, then an unknown mode, then back to normal.
    g.SetBlend(BlendAdditive);
    g.SetCol(120, 60, 255, 0.7f);
    g.DrawImg(SheetSlot, 470, 400, 3);
    g.Oval(540, 400, 60, 60);
    g.SetBlend(BlendScreen);
    g.SetCol(200, 255, 120, 1);
    g.DrawImg(SheetSlot, 610, 400, 4);
    g.Rect(690, 400, 60, 60);
    g.SetBlend(7);  // no such mode
    g.DrawImg(SheetSlot, 740, 460, 5);
    g.SetBlend(BlendNormal);

    // A painted pixel buffer and text.
    g.ResetDraw();
    g.SetSize(1.5f);
    g.DrawImg(BufferSlot, 100, 520, 0);
    g.SetSize(0.5f);
    g.SetFont(FontSlot);
    g.Text(420, 470, "Score 012345 - Rotated, shrunk and blurred", AlignCentre);
    g.SetSize(1.25f);
    g.SetCol(255, 220, 120, 0.8f);
    g.Text(460, 540, "Wumplet!", AlignCentre);
}

// A 64 x 64 buffer with hard and soft edges and a transparent hole, so trimming has work to do:
// an opaque square plotted through the framework, then a soft left edge and a hole written into
// its pixels as the painting functions do.
void PaintBuffer()
{
    MyGame& g = ThisGame;
    g.CreateBuffer(BufferSlot, 64);
    for (int y = 6; y < 58; y++)
        for (int x = 10; x < 50; x++) {
            g.SetCol(40 + 3 * x, 255 - 3 * y, 120, 1);
            g.BufferPlot(BufferSlot, x, y);
        }
    for (int y = 6; y < 58; y++)
        for (int x = 10; x < 50; x++) {
            unsigned char* t = &Image[BufferSlot][((size_t)y * 64 + x) * 4];
            if (x < 14) t[3] = (unsigned char)(60 * (x - 9));
            if (x > 25 && x < 35 && y > 20 && y < 40) t[3] = 0;
        }
    ImageChanged(BufferSlot);
}

// The scene drawn three ways: nearest filtering, linear filtering (Smooth) and with overscan.
TEST_F(GoldenScreens, EveryRecordKindMatchesItsPicture)
{
    MyGame& g = ThisGame;
    if (ASys.iFrames[SheetSlot] < 0 || ASys.iFrames[SingleSlot] < 0 || ASys.iFrames[FontSlot] < 0) {
        g.LoadFont(FontSlot, "entplain");
        g.LoadImg(SheetSlot, "gfx", 32);
        g.LoadImg(SingleSlot, "menu_back", 512);
    }
    ASSERT_GT(ASys.iFrames[SheetSlot], 30);
    PaintBuffer();
    struct Row {
        const char* name;
        int smooth;
        float overscan;
    } rows[] = {
        {"scene_nearest", 0, 0},
        {"scene_smooth", 1, 0},
        {"scene_overscan", 0, 0.2f},
    };
    for (const Row& r : rows) {
        ThisGame.Smooth(r.smooth);
        ThisGame.OverscanAmount = r.overscan;
        ASys.DrawTo = 0;
        ASys.CurBlend = BlendNormal;
        DrawEveryKind();
        Frame();
        std::string diff = CheckAgainstGolden(r.name);
        EXPECT_EQ(diff, "") << "scene " << r.name;
    }
    ThisGame.Smooth(0);
    ThisGame.OverscanAmount = 0;
    if (Capturing()) GTEST_SKIP() << "pictures captured into tests/golden/, nothing compared";
}

// ---- The rule itself -----------------------------------------------------------------------------

const int RuleSlot = 71;

// A 32 x 32 buffer: four bright quadrants of 12 x 12 texels inside a transparent border.
void PaintRuleSprite()
{
    MyGame& g = ThisGame;
    g.CreateBuffer(RuleSlot, 32);
    const int colours[4][3] = {{255, 255, 255}, {255, 40, 40}, {40, 220, 60}, {250, 230, 30}};
    for (int y = 4; y < 28; y++)
        for (int x = 4; x < 28; x++) {
            const int* c = colours[(y >= 16) * 2 + (x >= 16)];
            g.SetCol((float)c[0], (float)c[1], (float)c[2], 1);
            g.BufferPlot(RuleSlot, (float)x, (float)y);
        }
}

// One way of drawing the rule's scene: a gradient panel and four sprites over a clear colour.
struct Variant {
    const char* what;
    int shift = 0;           // everything, in pixels, right and down
    bool dropSecond = false; // the second sprite is not drawn
    float firstRed = 255;    // red of the first sprite's tint
    int thirdBlend = BlendNormal;
    int fourthMoved = 0;     // the fourth sprite alone, pixels right
    bool holds = false;      // what the rule must say of it
};

void DrawRuleScene(const Variant& v)
{
    MyGame& g = ThisGame;
    const float s = (float)v.shift;
    g.CLS(50, 60, 70);
    g.ResetDraw();
    g.SetGradient(200, 120, 40, 1, 30, 90, 160, 1);
    g.Rect(400 + s, 300 + s, 600, 300);
    g.ResetDraw();
    g.SetSize(2);
    for (int i = 0; i < 4; i++) {
        if (v.dropSecond && i == 1) continue;
        float x = 160 + 160 * i + s + (i == 3 ? v.fourthMoved : 0), y = 300 + s;
        g.SetCol(i == 0 ? v.firstRed : 255, 255, 255, i == 2 ? 0.7f : 1);
        if (i == 2) g.SetBlend(v.thirdBlend);
        g.DrawImg(RuleSlot, x, y, 0);
        g.SetBlend(BlendNormal);
    }
}

// A frame moved by a pixel passes against the reference; a sprite missing, a tint off by 40
// levels, a wrong blend mode and a sprite 3 pixels out of place each fail.
TEST_F(GoldenScreens, TheRuleTellsATexelShiftFromAChangedPicture)
{
    PaintRuleSprite();
    ThisGame.Smooth(0);
    ThisGame.OverscanAmount = 0;
    auto draw = [](const Variant& v) {
        ASys.DrawTo = 0;
        ASys.CurBlend = BlendNormal;
        DrawRuleScene(v);
        Frame();
        return ScreenRgb();
    };
    Rgb reference = draw(Variant{"reference"});
    Variant variants[] = {
        {"shifted by one pixel", 1, false, 255, BlendNormal, 0, true},
        {"a sprite missing", 0, true, 255, BlendNormal, 0, false},
        {"a tint off by 40 levels", 0, false, 215, BlendNormal, 0, false},
        {"a wrong blend mode", 0, false, 255, BlendAdditive, 0, false},
        {"a sprite moved by 3 pixels", 0, false, 255, BlendNormal, 3, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        Rgb got = draw(v);
        Equivalence e = CompareWithReference(got, reference);
        EXPECT_GT(e.changed, 0) << "the variant must change the picture";
        EXPECT_EQ(e.Holds(), v.holds) << Describe(e, got, reference);
        if (!v.holds) {
            EXPECT_GT(e.worst, ShiftTolerance);
        }
        printf("[ rule     ] %-28s %6ld pixels changed, worst %3d levels after the neighbourhood match\n", v.what,
               e.changed, e.worst);
    }
}

}  // namespace

// Pixels of rendered frames on a real window: colour placement of every shape kind, rotation,
// blend modes, sprite frames, overscan, wireframe and the clear colour, read back from the screen.
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace RenderSupport;

namespace {

const Rgba Red = {255, 0, 0, 255}, Blue = {0, 0, 255, 255};

// Closer to c than any interpolation that is not mostly c.
bool Mostly(const Rgba& p, const Rgba& c) { return Near(p, c.r, c.g, c.b, 40); }

class RenderPixelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenWindow(800, 600)) GTEST_SKIP() << "no display";
        ThisGame.CLS(0, 0, 0);
        ThisGame.ResetDraw();
        ThisGame.Smooth(0);
    }
    void TearDown() override
    {
        ThisGame.OverscanAmount = 0;
        Wireframe = 0;
    }
    // Colour 2 red, colour 1 blue: "first" in SetGradient is colour 2.
    void RedOverBlue() { ThisGame.SetGradient(255, 0, 0, 1, 0, 0, 255, 1); }
};

TEST_F(RenderPixelsTest, EmptyListStillClearsAndPresents)
{
    const int colours[2][3] = {{10, 200, 30}, {220, 40, 90}};
    for (auto& c : colours) {
        ThisGame.CLS(c[0], c[1], c[2]);
        Frame();
        for (auto xy : {std::pair<int, int>{0, 0}, {799, 599}, {400, 300}}) {
            Rgba p = At(xy.first, xy.second);
            EXPECT_TRUE(Near(p, c[0], c[1], c[2], 1)) << "at " << xy.first << "," << xy.second << " " << Show(p);
        }
    }
}

// Colour 1 lies along the bottom of upright shapes (and at the centre of ovals); colour 2 on top.
TEST_F(RenderPixelsTest, ColourPlacementOfEveryShapeKind)
{
    struct Row {
        const char* name;
        std::function<void()> draw;
        int x1, y1;  // expected colour 1 (blue)
        int x2, y2;  // expected colour 2 (red)
    } rows[] = {
        {"rect", [] { ThisGame.Rect(400, 300, 200, 100); }, 400, 347, 400, 253},
        {"quad", [] { ThisGame.Quad(300, 250, 500, 250, 500, 350, 300, 350); }, 303, 300, 497, 300},
        {"tri", [] { ThisGame.Tri(400, 300, 100, 100); }, 400, 346, 400, 206},
        {"full tri", [] { ThisGame.FullTri(400, 200, 487, 350, 313, 350); }, 400, 346, 400, 206},
        {"oval", [] { ThisGame.Oval(400, 300, 200, 200); }, 400, 300, 400, 397},
        // Fan segment 0 (just right of straight down) is colour 2, segment 1 colour 1.
        {"fan", [] { ThisGame.Fan(400, 300, 100); }, 415, 358, 405, 360},
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        RedOverBlue();
        r.draw();
        Frame();
        Rgba p1 = At(r.x1, r.y1), p2 = At(r.x2, r.y2);
        EXPECT_TRUE(Mostly(p1, Blue)) << r.name << ": colour 1 at " << r.x1 << "," << r.y1 << " is " << Show(p1);
        EXPECT_TRUE(Mostly(p2, Red)) << r.name << ": colour 2 at " << r.x2 << "," << r.y2 << " is " << Show(p2);
    }
}

TEST_F(RenderPixelsTest, RotationTurnsRectanglesClockwiseButNotOvals)
{
    RedOverBlue();
    ThisGame.SetRot(90);
    ThisGame.Rect(400, 300, 200, 40);  // becomes 40 wide, 200 tall
    Frame();
    EXPECT_TRUE(Near(At(480, 300), 0, 0, 0, 1)) << "the long side no longer lies across";
    EXPECT_FALSE(Near(At(400, 210), 0, 0, 0, 1)) << "the long side now stands upright";
    // The bottom edge (colour 1) turns a quarter clockwise, to the left.
    EXPECT_TRUE(Mostly(At(382, 300), Blue)) << Show(At(382, 300));
    EXPECT_TRUE(Mostly(At(418, 300), Red)) << Show(At(418, 300));

    ThisGame.Oval(400, 300, 200, 40);
    Frame();
    EXPECT_FALSE(Near(At(480, 300), 0, 0, 0, 1)) << "the oval stays wide";
    EXPECT_TRUE(Near(At(400, 250), 0, 0, 0, 1)) << "the oval is not stood up";
}

TEST_F(RenderPixelsTest, BlendModesOverAKnownBackground)
{
    const float bg = 100;
    auto mix = [](double v) { return (int)std::lround(v); };
    const double a = 127.0 / 255;  // alpha 0.5 is stamped as 127.5 and sent as the byte 127
    struct Row {
        const char* name;
        std::vector<int> modes;
        float r, g, b, alpha;
        int er, eg, eb;
    } rows[] = {
        {"normal", {BlendNormal}, 255, 0, 0, 0.5f, mix(255 * a + bg * (1 - a)), mix(bg * (1 - a)), mix(bg * (1 - a))},
        {"additive", {BlendAdditive}, 255, 0, 0, 0.5f, mix(255 * a + bg), 100, 100},
        {"screen-like", {BlendScreen}, 128, 64, 0, 1, mix(128 * (1 - 128 / 255.0) + bg), mix(64 * (1 - 64 / 255.0) + bg), 100},
        {"unknown mode keeps additive", {BlendAdditive, 5}, 255, 0, 0, 0.5f, mix(255 * a + bg), 100, 100},
    };
    for (const Row& r : rows) {
        ThisGame.CLS(bg, bg, bg);
        ThisGame.ResetDraw();
        for (int m : r.modes) ThisGame.SetBlend(m);
        ThisGame.SetCol(r.r, r.g, r.b, r.alpha);
        ThisGame.Rect(400, 300, 100, 100);
        Frame();
        Rgba p = At(400, 300);
        EXPECT_TRUE(Near(p, r.er, r.eg, r.eb, 2))
            << r.name << ": " << Show(p) << " expected (" << r.er << ", " << r.eg << ", " << r.eb << ")";
        EXPECT_TRUE(Near(At(200, 100), 100, 100, 100, 1)) << r.name << ": background";
    }
}

// Frame k has its top half in its own colour and its bottom half light grey.
TEST_F(RenderPixelsTest, SpriteFramesAreSelectedAndUpright)
{
    std::string data = MakeDataHome("frames");
    WritePng(data + "/frames.png", 64, 64, [](int x, int y) {
        if (y % 32 >= 16) return Rgba{240, 240, 240, 255};
        return FrameColour((y / 32) * 2 + x / 32);
    });
    ThisGame.LoadImg(7, "frames", 32);
    ASSERT_EQ(ASys.iFrames[7], 4);
    struct Row {
        int frame, shows;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        ThisGame.DrawImg(7, 400, 300, r.frame);
        Frame();
        Rgba c = FrameColour(r.shows), top = At(400, 292), bottom = At(400, 308);
        EXPECT_TRUE(Near(top, c.r, c.g, c.b, 1)) << "frame " << r.frame << " top " << Show(top);
        EXPECT_TRUE(Near(bottom, 240, 240, 240, 1)) << "frame " << r.frame << " bottom " << Show(bottom);
        // One canvas unit per texel: the 32-pixel sprite spans 384..415, its border is clear.
        EXPECT_TRUE(Near(At(384, 300), c.r, c.g, c.b, 1) || Near(At(384, 300), 240, 240, 240, 1));
        EXPECT_TRUE(Near(At(382, 300), 0, 0, 0, 1)) << "frame " << r.frame << " border";
    }
}

// Where a frame's texel boundaries fall decides how it is drawn: clear of pixel centres, cut and on
// the rectangle path; on a centre with texels larger than pixels, cut on triangles (the texel only
// moves to the pixel beside); on a centre with texels no larger, or turned, the whole cell on
// triangles, since a cut frame's rounding could pick a texel the whole cell shows nowhere.
TEST_F(RenderPixelsTest, EachFrameTakesThePathItsTexelBoundariesAllow)
{
    std::string data = MakeDataHome("ties");
    WriteSheet(data + "/ties.png", 2, 2, 32);
    ThisGame.LoadImg(8, "ties", 32);
    ASSERT_EQ(ASys.iFrames[8], 4);
    struct Row {
        float x, y, size, degrees;
        bool cut, rectangle;
    } rows[] = {
        {400, 300, 1, 0, true, true},             // boundaries on whole pixels, centres between them
        {400.5f, 300, 1, 0, false, false},        // every column boundary on a centre, a texel a pixel
        {400, 300.1f, 1.25f, 0, true, false},     // the third column boundary at 377.5, 1.25 pixels a texel
        {400.25f, 300.25f, 0.5f, 0, true, true},  // two texels a pixel, no boundary on a centre
        {400, 300.25f, 0.5f, 0, false, false},    // every other column boundary on a centre
        {400.25f, 300, 0.5f, 0, false, false},    // every other row boundary on a centre
        {400, 300, 1, 30, false, false},          // a turned frame keeps the whole cell
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        ThisGame.SetSize(r.size);
        ThisGame.SetRot(r.degrees);
        ThisGame.DrawImg(8, r.x, r.y, 0);
        FramesCut = FramesWhole = FramesOnRectangles = 0;
        Frame();
        std::string where = "at (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") size " + std::to_string(r.size);
        EXPECT_EQ(FramesCut, r.cut ? 1 : 0) << where;
        EXPECT_EQ(FramesWhole, r.cut ? 0 : 1) << where;
        EXPECT_EQ(FramesOnRectangles, r.rectangle ? 1 : 0) << where;
        Rgba c = FrameColour(0), centre = At((int)r.x, (int)r.y);
        EXPECT_TRUE(Near(centre, c.r, c.g, c.b, 1)) << Show(centre) << " " << where;
    }
    ThisGame.SetRot(0);
}

// Frames on the rectangle path and frames on triangles take turns in one texture's draws; each
// still covers the one before it.
TEST_F(RenderPixelsTest, RectangleAndTriangleFramesKeepTheirDrawingOrder)
{
    std::string data = MakeDataHome("order");
    WriteSheet(data + "/order.png", 2, 2, 32);
    ThisGame.LoadImg(8, "order", 32);
    ThisGame.ResetDraw();
    ThisGame.SetSize(1);
    const float xs[3] = {380, 400, 420};
    const float degrees[3] = {0, 90, 0};  // a quarter turn keeps the square, on triangles
    for (int i = 0; i < 3; i++) {
        ThisGame.SetRot(degrees[i]);
        ThisGame.DrawImg(8, xs[i], 300, i);
    }
    ThisGame.SetRot(0);
    FramesOnRectangles = 0;
    Frame();
    EXPECT_EQ(FramesOnRectangles, 2);
    struct Probe {
        int x, frame;  // the frame whose colour is on top there
    } probes[] = {{372, 0}, {392, 1}, {412, 2}, {432, 2}};
    for (const Probe& p : probes) {
        Rgba c = FrameColour(p.frame), got = At(p.x, 300);
        EXPECT_TRUE(Near(got, c.r, c.g, c.b, 1)) << "at x " << p.x << ": " << Show(got);
    }
}

TEST_F(RenderPixelsTest, OverscanLeavesEqualBordersOnAThousandPixelWindow)
{
    ASSERT_TRUE(OpenWindow(1000, 600));
    ThisGame.OverscanAmount = 0.2f;
    ThisGame.CLS(0, 0, 0);
    ThisGame.ResetDraw();
    ThisGame.Rect_UL(0, 0, ThisGame.ScrW, ThisGame.ScrH);  // exactly the canvas, 800 x 480
    Frame();
    struct Row {
        int x, y;
        bool lit;
    } rows[] = {{48, 300, false}, {51, 300, true},  {948, 300, true}, {951, 300, false},
                {500, 48, false}, {500, 51, true},  {500, 548, true}, {500, 551, false}};
    for (const Row& r : rows)
        EXPECT_EQ(!Near(At(r.x, r.y), 0, 0, 0, 1), r.lit) << "at " << r.x << "," << r.y;
    EXPECT_NEAR(OverscanScaleX, 1 / 0.9, 1e-5);
    EXPECT_NEAR(OverscanScaleY, 1 / (1 - 0.2 * (1000.0 / 600) / 2), 1e-5);
}

TEST_F(RenderPixelsTest, WireframeDrawsUntexturedOutlinesInVertexColours)
{
    ThisGame.CreateBuffer(9, 64);
    ThisGame.BufferFill(9, 255, 0, 0, 255);
    Wireframe = 1;
    ThisGame.Rect(400, 300, 400, 200);  // 200..600 x 200..400; the shared diagonal runs from
                                        // the lower left corner (heights are negative)
    ThisGame.SetCol(0, 255, 0);
    ThisGame.DrawImg(9, 100, 100);      // 68..132, texture red, vertices green
    Frame();
    EXPECT_TRUE(Near(At(300, 250), 0, 0, 0, 1)) << "inside a triangle stays clear";
    auto lit = [](int x, int y0, int r, int g, int b) {
        for (int y = y0 - 1; y <= y0 + 1; y++)
            if (Near(At(x, y), r, g, b, 1)) return true;
        return false;
    };
    EXPECT_TRUE(lit(400, 200, 255, 255, 255)) << "top edge of the rectangle";
    EXPECT_TRUE(lit(300, 350, 255, 255, 255)) << "shared diagonal";
    EXPECT_TRUE(lit(100, 68, 0, 255, 0)) << "sprite outline is the vertex colour, not the red texture";
    EXPECT_TRUE(Near(At(100, 100), 0, 0, 0, 1)) << "sprite is not filled";
}

// A 2 x 2 buffer drawn 100 units wide: nearest filtering shows blocks, linear (Smooth(1) exactly)
// blends the texels in between.
TEST_F(RenderPixelsTest, SmoothSelectsLinearFiltering)
{
    ThisGame.CreateBuffer(8, 2);
    ThisGame.SetCol(255, 255, 255, 1);
    ThisGame.BufferPlot(8, 0, 0);
    ThisGame.BufferPlot(8, 0, 1);
    ThisGame.SetCol(0, 0, 0, 1);
    ThisGame.BufferPlot(8, 1, 0);
    ThisGame.BufferPlot(8, 1, 1);
    struct Row {
        int smooth;
        bool blended;
    } rows[] = {{0, false}, {1, true}, {2, false}, {0, false}};
    for (const Row& r : rows) {
        ThisGame.Smooth(r.smooth);
        ThisGame.ResetDraw();
        ThisGame.SetSize(50);
        ThisGame.DrawImg(8, 400, 300);
        Frame();
        Rgba p = At(390, 300);  // a fifth of a texel left of the seam
        bool blended = p.r > 20 && p.r < 235;
        EXPECT_EQ(blended, r.blended) << "Smooth(" << r.smooth << "): " << Show(p);
    }
}

TEST_F(RenderPixelsTest, FadeClsEasesByTheDivisorAndSnaps)
{
    ThisGame.CLS(255, 255, 255);
    Frame();
    ThisGame.FadeCLS(0, 0, 0, 10);
    float c = 255;
    int frames = 0;
    while (c != 0 && frames < 100) {
        c = c - (c - 0) / 10;
        if (std::abs((int)c) < 2) c = 0;
        Frame();
        frames++;
        int expect = (int)std::lround(c);
        Rgba p = At(10, 10);
        ASSERT_TRUE(Near(p, expect, expect, expect, 1)) << "frame " << frames << ": " << Show(p) << " expected " << c;
    }
    EXPECT_EQ(frames, 47);  // 255 * 0.9^k first falls below 2 at k = 47
    EXPECT_EQ(ASys.DrawSet[DrawSlot::ClearNow], 0.0f);
}

}  // namespace

// Pixel buffers painted on the processor, and screen grabs without a window (the framebuffer then
// reads black): sizes, fills, blended plots, gap-free lines, stamped sprite frames, grab textures.
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace RenderSupport;

namespace {

// Checks the pixel buffers that are painted in memory and the screen grabs built on the same image
// tables. A test makes a buffer with CreateBuffer, sets a colour with SetCol where the call uses
// one, paints, and reads the bytes of Image[n] back through Texel or Lit. CopyBuffer works from
// ASys.FramebufferWidth and FramebufferHeight: it leaves the raw pixels in image 101 and a square
// texture in image 102, which DrawBuffer then draws. The tables are global, so SetUp resets them
// along with the draw state before each test.
class PixelBufferTest : public ::testing::Test {
protected:
    // After the reset a buffer number counts as not created, even if an earlier test used it. The
    // 800 by 600 canvas matters to the expected numbers, for instance the scaled size 1024 / 800,
    // and DrawTo at 0 puts the first record at the start of ASys.Draw.
    void SetUp() override
    {
        ASys.SysInitImages();
        ASys.SysInitDrawState();
        TestSupport::SetCanvas(800, 600);
        ASys.DrawTo = 0;
        ThisGame.ResetDraw();
    }
    static Rgba Texel(int n, int x, int y)
    {
        // Rows follow one another with iSize[n] texels of 4 bytes each. Nothing is checked here,
        // so the buffer must exist and x and y must lie within 0 to iSize[n] - 1.
        const unsigned char* p = &Image[n][((size_t)y * iSize[n] + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static bool Same(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
    // The texels of buffer n whose alpha is not 0.
    static std::set<std::pair<int, int>> Lit(int n)
    {
        // Alpha alone decides, so the set shows what was painted only if the buffer was
        // transparent beforehand. A buffer of size 0 gives an empty set.
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < iSize[n]; y++)
            for (int x = 0; x < iSize[n]; x++)
                if (Texel(n, x, y).a) s.insert({x, y});
        return s;
    }
};

TEST_F(PixelBufferTest, CreateGivesATransparentSingleImage)
{
    ThisGame.CreateBuffer(56, 1024);
    EXPECT_EQ(iSize[56], 1024);
    EXPECT_EQ(ASys.iFrames[56], 1);
    EXPECT_EQ(iFramesW[56], 1024);
    EXPECT_EQ(ASys.iFramesSquare[56], 1024);
    EXPECT_EQ(iFramesWz[56], 1.0f);
    EXPECT_FLOAT_EQ(ASys.iSizeScaled[56], 1024 / 800.0f);
    EXPECT_TRUE(Lit(56).empty());
    ThisGame.DrawImg(56, 400, 300);
    // Slot 3 holds half the canvas width, 400, at size 1: 400 x 1.28 x 2 = 1024.
    EXPECT_FLOAT_EQ(ASys.Draw[3] * ASys.iSizeScaled[56] * 2, 1024) << "drawn 1024 canvas units wide at size 1";

    // 100 is the last number a game may create, as CopyBuffer uses 101 and 102. Sizes of 0, below
    // 0 and 5000 are refused.
    struct Row {
        int n, size;
        bool made;
    } rows[] = {{100, 8, true}, {101, 8, false}, {-1, 8, false}, {7, 0, false}, {7, -5, false}, {7, 5000, false}};
    for (const Row& r : rows) {
        // Resets the tables for each row, since number 7 is tried several times and must not be
        // judged by an earlier result.
        ASys.SysInitImages();
        ThisGame.CreateBuffer(r.n, r.size);
        // The range test comes first, so that -1 never indexes the table.
        bool made = r.n >= 0 && r.n <= 104 && ASys.iFrames[r.n] == 1;
        EXPECT_EQ(made, r.made) << r.n << " of " << r.size;
    }
}

TEST_F(PixelBufferTest, FillClampsEachValue)
{
    ThisGame.CreateBuffer(1, 4);
    ThisGame.BufferFill(1, 300, -4, 128, 255);
    EXPECT_TRUE(Same(Texel(1, 0, 0), {255, 0, 128, 255}));
    EXPECT_TRUE(Same(Texel(1, 3, 3), {255, 0, 128, 255}));
    ThisGame.BufferCLS(1);
    EXPECT_TRUE(Same(Texel(1, 2, 1), {0, 0, 0, 0}));
    // The vector may still hold pixels from an earlier test, so it is compared with a copy and not
    // expected to be empty.
    std::vector<unsigned char> before = Image[2];
    ThisGame.BufferFill(2, 1, 1, 1, 1);  // not created since start-up (size 0): nothing happens
    EXPECT_EQ(Image[2], before);
}

TEST_F(PixelBufferTest, PlotsBlendWithColourOneAndLeaveTexelsOpaque)
{
    // Each channel moves from the colour below toward the new one by alpha, and the fraction is
    // dropped. In the last row 0 + 255 x 0.25 = 63.75 gives 63, 100 + 155 x 0.25 = 138.75 gives
    // 138, and 200 + 55 x 0.25 = 213.75 gives 213. The alpha of the texel ends at 255 even when
    // the colour does not change.
    struct Row {
        const char* name;
        Rgba under;
        float r, g, b, alpha;  // alpha as a SetCol fraction
        Rgba expect;
    } rows[] = {
        {"half red over black", {0, 0, 0, 255}, 255, 0, 0, 128 / 255.0f, {128, 0, 0, 255}},
        {"opaque replaces", {10, 20, 30, 255}, 200, 100, 50, 1, {200, 100, 50, 255}},
        {"transparent leaves the colour, not the alpha", {10, 20, 30, 0}, 200, 100, 50, 0, {10, 20, 30, 255}},
        {"quarter toward white", {0, 100, 200, 255}, 255, 255, 255, 0.25f, {63, 138, 213, 255}},
    };
    for (const Row& r : rows) {
        ThisGame.CreateBuffer(3, 4);
        ThisGame.BufferFill(3, r.under.r, r.under.g, r.under.b, r.under.a);
        ThisGame.SetCol(r.r, r.g, r.b, r.alpha);
        ThisGame.BufferPlot(3, 1.7f, 2.2f);  // floors to texel (1, 2)
        Rgba got = Texel(3, 1, 2);
        EXPECT_TRUE(Same(got, r.expect)) << r.name << ": " << Show(got) << " a " << got.a;
        EXPECT_TRUE(Same(Texel(3, 2, 2), r.under)) << r.name << ": neighbour";
    }
    ThisGame.CreateBuffer(3, 4);
    ThisGame.SetCol(255, 255, 255, 1);
    // -0.5 floors to -1 and is outside, whereas cutting off the fraction would wrongly give column
    // 0. 4 is the first position past the edge. 1e30 does not fit an int, and C++ leaves such a
    // conversion undefined, so the range has to be tested while the value is still a float.
    for (auto xy : {std::pair<float, float>{-0.5f, 0}, {0, 4}, {4, 0}, {1e30f, 0}, {0, -1e30f}}) ThisGame.BufferPlot(3, xy.first, xy.second);
    EXPECT_TRUE(Lit(3).empty()) << "plots outside the buffer are skipped";
}

TEST_F(PixelBufferTest, LinesSetTexelsWithoutBlendingOrGaps)
{
    using Set = std::set<std::pair<int, int>>;
    // The end with the larger coordinate is left out, whichever way round the ends are given, so a
    // single point paints nothing. Going column by column, the steep line would set just (0, 0);
    // going row by row adds the other three, with x = y / 4 floored to 0. The line with huge
    // coordinates must be cut to columns 0 to 5 before it is walked.
    struct Row {
        const char* name;
        float x1, y1, x2, y2;
        Set expect;
    } rows[] = {
        {"horizontal stops before its end", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"reversed ends", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {"vertical", 1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}}},
        {"vertical at a half", 1.5f, 0, 1.5f, 3, {{1, 0}, {1, 1}, {1, 2}}},
        {"steep: the row pass fills the gaps", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"single point", 2, 2, 2, 2, {}},
        {"clipped at the edges", -2, 1, 9, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"huge coordinates", -1e9f, 0, 1e9f, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    };
    for (const Row& r : rows) {
        ThisGame.CreateBuffer(4, 6);
        ThisGame.BufferFill(4, 0, 0, 0, 0);
        ThisGame.SetCol(10, 20, 30, 0.5f);
        ThisGame.BufferLine(4, r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(Lit(4), r.expect) << r.name;
        // Half of 255 is 127.5, stored as 127. Lines write the alpha of the colour as it is,
        // unlike plots, which blend and end up opaque.
        for (auto xy : Lit(4)) EXPECT_TRUE(Same(Texel(4, xy.first, xy.second), {10, 20, 30, 127})) << r.name;
    }
}

TEST_F(PixelBufferTest, TilesStampOpaqueTexelsOfAFrame)
{
    std::string data = MakeDataHome("tile");
    WriteSheet(data + "/strip.png", 8, 1, 32);  // 12 frames per texture row
    // Red and green encode the column and row times 20, so a stamped texel tells which source
    // texel it came from.
    WritePng(data + "/single.png", 8, 8, [](int x, int y) { return Rgba{x * 20, y * 20, 7, x == 5 ? 0 : 255}; });
    testing::internal::CaptureStdout();
    ThisGame.LoadImg(10, "strip", 32);
    ThisGame.LoadImg(11, "single", 8);
    testing::internal::GetCapturedStdout();
    // The position worked out for frame 5 relies on 12 frames per row, so the test stops here if
    // that differs.
    ASSERT_EQ(iFramesW[10], 12);

    ThisGame.CreateBuffer(12, 64);
    ThisGame.BufferTile(12, 10, 0, 0, 5);  // reads from (5 x 40 + 4, 4) = (204, 4)
    EXPECT_TRUE(Same(Texel(12, 0, 0), Texel(10, 204, 4)));
    EXPECT_TRUE(Same(Texel(12, 0, 0), FrameColour(5)));
    EXPECT_TRUE(Same(Texel(12, 31, 31), FrameColour(5)));
    EXPECT_EQ(Texel(12, 32, 0).a, 0);

    ThisGame.CreateBuffer(12, 64);
    // The position becomes (40, 50). A 32 wide stamp would reach column 71 and row 81, and what
    // lies beyond 63 is dropped.
    ThisGame.BufferTile(12, 10, 40.9f, 50.2f, 0);  // truncated; the rest falls outside
    EXPECT_TRUE(Same(Texel(12, 40, 50), FrameColour(0)));
    EXPECT_TRUE(Same(Texel(12, 63, 63), FrameColour(0)));
    EXPECT_EQ(Texel(12, 39, 50).a, 0);

    // A single image has no border: the stamp starts 4 texels in and its last 4 columns and rows
    // fall outside the source. Transparent source texels (column 5) leave the destination alone.
    ThisGame.CreateBuffer(13, 16);
    ThisGame.BufferFill(13, 1, 1, 1, 255);
    ThisGame.BufferTile(13, 11, 0, 0, 0);
    // Destination (0, 0) reads source (4, 4), hence 4 x 20 = 80, and (3, 3) below reads (7, 7),
    // hence 140.
    EXPECT_TRUE(Same(Texel(13, 0, 0), {80, 80, 7, 255}));
    EXPECT_TRUE(Same(Texel(13, 1, 0), {1, 1, 1, 255})) << "source column 5 is transparent";
    EXPECT_TRUE(Same(Texel(13, 3, 3), {140, 140, 7, 255}));
    EXPECT_TRUE(Same(Texel(13, 4, 0), {1, 1, 1, 255})) << "source column 8 is outside";

    std::vector<unsigned char> before = Image[13];
    // The strip was written with 8 frames, 0 to 7, so 8 is the first number past its end.
    for (int frame : {-1, 8, 100}) ThisGame.BufferTile(13, 10, 0, 0, frame);
    ThisGame.BufferTile(13, 20, 0, 0, 0);   // source never loaded
    ThisGame.BufferTile(13, -3, 0, 0, 0);
    ThisGame.BufferTile(13, 400, 0, 0, 0);
    EXPECT_EQ(Image[13], before);
    TestSupport::RemoveTree(ThisGame.HomeDir);
}

TEST_F(PixelBufferTest, GrabTextureSides)
{
    // The side is the smallest power of two that holds the longer edge, kept between 64 and 4096.
    // 600 by 1500 therefore goes by its height and gets 2048, 20 by 20 is raised to 64, and 5000
    // by 100 stays at 4096 although its width does not fit.
    struct Row {
        int w, h, side;
    } rows[] = {{1280, 720, 2048}, {1024, 768, 1024}, {4000, 600, 4096}, {800, 600, 1024},
                {100, 50, 128},    {20, 20, 64},      {600, 1500, 2048}, {5000, 100, 4096}};
    for (const Row& r : rows) {
        ASys.FramebufferWidth = r.w;
        ASys.FramebufferHeight = r.h;
        ThisGame.CopyBuffer();
        EXPECT_EQ(iSize[102], r.side) << r.w << "x" << r.h;
        EXPECT_EQ(ASys.iFrames[102], 1);
        // The scale is always taken from the width, even where the height chose the side: 600 by
        // 1500 gives 2048 / 600.
        EXPECT_FLOAT_EQ(ASys.iSizeScaled[102], (float)r.side / r.w) << r.w << "x" << r.h;
        EXPECT_EQ(Image[101].size(), (size_t)r.w * r.h * 4);
        EXPECT_EQ(Image[102].size(), (size_t)r.side * r.side * 4);
    }
}

TEST_F(PixelBufferTest, GrabOf800x600SitsCentredInItsTexture)
{
    // Drops the texture of any earlier grab, so that the texels read below come from this one.
    Image[102].clear();
    ASys.FramebufferWidth = 800;
    ASys.FramebufferHeight = 600;
    ThisGame.CopyBuffer();
    auto alpha = [](int x, int y) { return Image[102][((size_t)y * 1024 + x) * 4 + 3]; };
    struct Row {
        int x, y, a;
    } rows[] = {{112, 212, 255}, {911, 811, 255}, {111, 212, 0}, {112, 211, 0}, {912, 811, 0}, {911, 812, 0}};
    for (const Row& r : rows) EXPECT_EQ(alpha(r.x, r.y), r.a) << r.x << "," << r.y;
}

TEST_F(PixelBufferTest, DrawBufferNeedsAGrab)
{
    // -1 marks the grab image as not there, so DrawBuffer prints its message and adds no draw
    // record.
    ASys.iFrames[102] = -1;
    testing::internal::CaptureStdout();
    ThisGame.DrawBuffer();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("> Previous Buffer Missing"), std::string::npos) << out;
    EXPECT_EQ(ASys.DrawTo, 0);

    ASys.FramebufferWidth = 800;
    ASys.FramebufferHeight = 600;
    ThisGame.CopyBuffer();
    ThisGame.SetSize(1.5f);
    ThisGame.DrawBuffer();
    ASSERT_EQ(ASys.DrawTo, 1);
    // Size 1.5 times the half width of 400 gives 600. The height is the same with its sign
    // reversed, which draws the grab upside down relative to an ordinary image.
    EXPECT_EQ(std::vector<double>(ASys.Draw, ASys.Draw + 5), (std::vector<double>{11, 0, 0, 600, -600}));
    EXPECT_EQ(ASys.Draw[28], 102);
    EXPECT_EQ(ASys.Draw[29], 0);
}

}  // namespace

// The game's own font and sprites drawn by the framework on a real window: a centred string is
// centred on screen at sizes 0.5, 1 and 2, its outline keeps it readable on white, and the ground
// tile shows soil, not green, under the game's ground tint.
//
// With WUMPLET_DOC_SHOTS set to a folder, the frames are also saved there as PNG (the pictures in
// docs/ were made this way).
#include "RenderSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>

using namespace RenderSupport;

namespace {

constexpr int kFont = 81, kGfx = 82, kSheet = 83;

class AssetPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenWindow(800, 600)) GTEST_SKIP() << "no display";
        TestSupport::UseHome(TestSupport::SourceDir());
        ThisGame.Smooth(0);
        ThisGame.LoadFont(kFont, "entplain");
        ThisGame.LoadImg(kGfx, "gfx", 32);
        ASSERT_EQ(ASys.iFrames[kFont], 96);
        ASSERT_EQ(ASys.iFrames[kGfx], 36);
    }
    void TearDown() override { ThisGame.SetFont(kFont); }
};

int Brightness(const Rgba& p) { return (p.r + p.g + p.b) / 3; }

void SaveShot(const char* name)
{
    const char* dir = getenv("WUMPLET_DOC_SHOTS");
    if (!dir || !*dir) return;
    int w = ASys.FramebufferWidth, h = ASys.FramebufferHeight;
    std::vector<unsigned char> gl = ReadScreen(), px(gl.size());
    for (int y = 0; y < h; y++)  // OpenGL rows run bottom to top
        memcpy(&px[(size_t)y * w * 4], &gl[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    lodepng::encode(std::string(dir) + "/" + name, px, w, h);
}

// Columns where the glyphs' white bodies show in the band of rows y0..y1.
void InkSpan(int y0, int y1, int* left, int* right)
{
    *left = 9999, *right = -1;
    for (int y = y0; y <= y1; y++)
        for (int x = 0; x < 800; x++)
            if (Brightness(At(x, y)) > 200) *left = std::min(*left, x), *right = std::max(*right, x);
}

TEST_F(AssetPixels, CentredTextIsCentredAtEverySize)
{
    const char* line = "Wumplet: jump, stomp & kick!";
    const float sizes[] = {0.5f, 1.0f, 2.0f};
    const int ys[] = {120, 260, 440};
    ThisGame.CLS(20, 30, 60);
    for (int i = 0; i < 3; i++) {
        ThisGame.ResetDraw();
        ThisGame.SetSize(sizes[i]);
        ThisGame.SetFont(kFont);
        ThisGame.Text(400, (float)ys[i], line, AlignCentre);
    }
    Frame();
    for (int i = 0; i < 3; i++) {
        float s = sizes[i];
        int left, right;
        InkSpan(ys[i] - int(16 * s), ys[i] + int(16 * s), &left, &right);
        ASSERT_GE(right, left) << "size " << s << ": nothing drawn";
        ThisGame.ResetDraw();
        ThisGame.SetSize(s);
        float width = ThisGame.StringWidth(std::string(line));
        EXPECT_NEAR((left + right + 1) / 2.0, 400.0, 2 + 2 * s) << "size " << s << " from " << left << " to " << right;
        EXPECT_NEAR(right + 1 - left, width, 2 + 3 * s) << "size " << s << ": ink against the pen's width";
    }
    SaveShot("font_sizes.png");
}

TEST_F(AssetPixels, OutlinedTextReadsOnWhite)
{
    ThisGame.CLS(255, 255, 255);
    ThisGame.ResetDraw();
    ThisGame.SetFont(kFont);
    ThisGame.Text(400, 300, "Shield at 2500 points", AlignCentre);
    Frame();
    int dark = 0;
    for (int y = 284; y <= 316; y++)
        for (int x = 200; x < 600; x++) dark += Brightness(At(x, y)) < 80;
    EXPECT_GT(dark, 400) << "white text needs its dark outline to show on a white background";
}

// The ground is drawn tinted (80, 255, 80); its soil must still come out brown: red over green
// over blue, and its grass green.
TEST_F(AssetPixels, GroundShowsSoilUnderTheGroundTint)
{
    ThisGame.CLS(0, 0, 0);
    ThisGame.ResetDraw();
    ThisGame.SetSize(4);
    ThisGame.SetCol(80, 255, 80);
    for (int c = 0; c < 6; c++) ThisGame.DrawImg(kGfx, 64.0f + 128 * c, 536, 24 + c);
    Frame();
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 540; y < 600; y += 2)
        for (int x = 8; x < 760; x += 3) {
            Rgba p = At(x, y);
            r += p.r, g += p.g, b += p.b, n++;
        }
    EXPECT_GT(r, g) << "soil: red " << r / n << " green " << g / n << " blue " << b / n;
    EXPECT_GT(g, b) << "soil: red " << r / n << " green " << g / n << " blue " << b / n;
    Rgba grass = At(200, 474);
    EXPECT_GT(grass.g, 2 * grass.r) << "grass " << Show(grass);
    EXPECT_GT(grass.g, 150) << "grass " << Show(grass);

    // the whole play field's cast over the ground, for the pictures in docs/
    if (getenv("WUMPLET_DOC_SHOTS")) {
        ThisGame.CLS(40, 90, 80);
        ThisGame.ResetDraw();
        ThisGame.SetSize(4);
        ThisGame.SetCol(80, 255, 80);
        for (int c = 0; c < 7; c++)
            if (c != 3) ThisGame.DrawImg(kGfx, 64.0f + 128 * c, 536, 24 + c % 6);
        ThisGame.ResetDraw();
        ThisGame.SetSize(2);
        for (int f = 0; f < 34; f++)
            if (f < 24 || f >= 30) ThisGame.DrawImg(kGfx, 60.0f + 80 * (f % 10), 60.0f + 90 * (f / 10), f);
        ThisGame.LoadImg(kSheet, "gfxb", 32);
        ThisGame.SetSize(1.5f, 3.0f);
        ThisGame.Alpha(0.5f);
        for (int f = 0; f < 5; f++) ThisGame.DrawImg(kSheet, 380.0f + 70 * f, 330, f);
        Frame();
        SaveShot("sprites.png");
    }
}

// The loading screen builds the framework logo out of its 625 cells; once they have settled the
// picture is whole: the hexagon's dark face fills its middle and no cell is missing from it.
TEST_F(AssetPixels, FrameworkLogoAssemblesWhole)
{
    ThisGame.LoadImg(60, "ZARNLogo", 32);
    ASSERT_EQ(ASys.iFrames[60], 625);
    ThisGame.LoadStep = 70;  // every cell has passed its wave and sits at half size
    ThisGame.LoadingScreen();
    Frame();
    ThisGame.LoadStep = 0;
    // The 400 x 400 picture stands at (200, 100); the badge's face is a hexagon around
    // (400, 265) reaching 108 units to its sides. Inside it no pixel may show the backdrop (no
    // green at all, unlike every colour of the badge) through a gap between cells.
    int gaps = 0, bright = 0;
    std::vector<unsigned char> gl = ReadScreen();
    for (int y = 195; y <= 335; y++)
        for (int x = 330; x <= 470; x++) {
            const unsigned char* p = &gl[((size_t)(ASys.FramebufferHeight - 1 - y) * ASys.FramebufferWidth + x) * 4];
            gaps += p[1] < 8 && p[0] > 30;
            bright += (p[0] + p[1] + p[2]) / 3 > 200;
        }
    EXPECT_EQ(gaps, 0) << "backdrop showing through the logo";
    EXPECT_GT(bright, 5000) << "the big Z";
    SaveShot("loading.png");
}

}  // namespace

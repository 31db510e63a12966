// The built-in font: a sheet of 96 glyph frames made with no file, every printable character inked
// inside its own advance (so neighbours never touch) and the space blank; Text draws with it until
// the game loads or sets a font of its own, and with that font afterwards.
#include "FontWidths.h"
#include "GameHarness.h"
#include "RenderSupport.h"

#include <gtest/gtest.h>

namespace {

class BuiltInFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASys.SysInitImages();
        ASys.CanvasTargetWidth = 800;
        TestSupport::SetCanvas(800, 600);
        ThisGame.ResetDraw();
        GameHarness::ClearFrame();
    }
    void TearDown() override { ThisGame.SetFont(GameHarness::FontSlot); }
    // The inked columns of frame k's 32-pixel cell: first and last, -1 when blank.
    static void Ink(int k, int& first, int& last)
    {
        const int n = ZARNCore::BuiltInFontSlot, cell = 40, border = 4, perRow = iFramesW[n];
        first = last = -1;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                int tx = (k % perRow) * cell + border + x, ty = (k / perRow) * cell + border + y;
                if (Image[n][((size_t)ty * iSize[n] + tx) * 4 + 3] == 0) continue;
                if (first < 0 || x < first) first = x;
                if (x > last) last = x;
            }
    }
};

TEST_F(BuiltInFontTest, EveryPrintableGlyphIsInkedWithinItsAdvance)
{
    ThisGame.UseBuiltInFont();
    const int n = ZARNCore::BuiltInFontSlot;
    ASSERT_EQ(ASys.FontImage, n);
    ASSERT_EQ(ASys.iFrames[n], 96);
    ASSERT_EQ(ASys.iFramesSquare[n], 32);
    int first, last;
    Ink(0, first, last);
    EXPECT_EQ(first, -1) << "the space is blank";
    const int boxLeft = 16 - 14;  // the pen sits on the cell's centre, half a space into the text
    for (int code = 33; code <= 126; code++) {
        Ink(code - 32, first, last);
        int advance = fontw[code - 32] - 1;
        EXPECT_GE(first, boxLeft) << "'" << (char)code << "'";
        EXPECT_LT(last, boxLeft + advance) << "'" << (char)code << "' spills past its advance of " << advance;
    }
}

TEST_F(BuiltInFontTest, TextUsesItUntilTheGameSetsAFont)
{
    ThisGame.UseBuiltInFont();
    ThisGame.Text(100, 50, "Hi");
    std::vector<GameHarness::Sprite> glyphs = GameHarness::Sprites(ZARNCore::BuiltInFontSlot);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].frame, 'H' - 32);
    EXPECT_EQ(glyphs[1].frame, 'i' - 32);
    EXPECT_FLOAT_EQ(glyphs[0].x, 114);  // the pen starts half a space in
    EXPECT_FLOAT_EQ(glyphs[1].x, 128);

    ThisGame.CreateBuffer(60, 32);
    ThisGame.SetFont(60);
    GameHarness::ClearFrame();
    ThisGame.Text(100, 50, "Hi");
    EXPECT_EQ(GameHarness::Sprites(60).size(), 2u);
    EXPECT_EQ(GameHarness::Sprites(ZARNCore::BuiltInFontSlot).size(), 0u);
}

}  // namespace

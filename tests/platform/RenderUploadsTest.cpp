// Texture uploads on a real window: an image is uploaded when first drawn and again only when its
// pixels change or a new window brings a new GL context. Also the blurred companion on screen.
#include "RenderSupport.h"

#include <gtest/gtest.h>

using namespace RenderSupport;

namespace {

class RenderUploadsTest : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override
    {
        if (!OpenWindow(800, 600)) GTEST_SKIP() << "no display";
        ThisGame.CLS(0, 0, 0);
        ThisGame.ResetDraw();
        ThisGame.Smooth(0);
        std::string data = MakeDataHome("uploads");
        home = ThisGame.HomeDir;
        WriteSheet(data + "/sheet.png", 4, 4, 32);
        testing::internal::CaptureStdout();
        ThisGame.LoadImg(1, "sheet", 32);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ASys.iFrames[1], 16);
    }
    void TearDown() override
    {
        if (!home.empty()) TestSupport::RemoveTree(home);
    }
    // 1000 rectangles, then 1000 sprites of the sheet; returns the uploads of the frame.
    static long SpriteScene()
    {
        long before = TextureUploads;
        ThisGame.ResetDraw();
        ThisGame.SetCol(40, 40, 40);
        for (int i = 0; i < 1000; i++) ThisGame.Rect(10 + i % 50 * 4, 500 + i / 50, 3, 3);
        ThisGame.ResetDraw();
        for (int i = 0; i < 1000; i++) ThisGame.DrawImg(1, 300 + i % 40 * 10, 100 + i / 40 * 10, i % 16);
        ThisGame.DrawImg(1, 100, 100, 5);
        Frame();
        return TextureUploads - before;
    }
};

TEST_F(RenderUploadsTest, AnImageIsUploadedOnceAcrossFrames)
{
    EXPECT_EQ(SpriteScene(), 2) << "the white block and the sheet, once each";
    for (int frame = 2; frame <= 20; frame++) ASSERT_EQ(SpriteScene(), 0) << "frame " << frame;
    Rgba want = FrameColour(5), got = At(100, 100);
    EXPECT_TRUE(Near(got, want.r, want.g, want.b, 1)) << Show(got);
    ThisGame.BufferGame();
    EXPECT_EQ(ThisGame.PolysLastFrame, 2 * 2001) << "two triangles per rectangle and per sprite";
}

TEST_F(RenderUploadsTest, PaintingABufferUploadsItOnceMore)
{
    ThisGame.CreateBuffer(9, 64);
    ThisGame.BufferFill(9, 255, 0, 0, 255);
    auto frame = [] {
        long before = TextureUploads;
        ThisGame.ResetDraw();
        ThisGame.DrawImg(9, 400, 300);
        Frame();
        return TextureUploads - before;
    };
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(frame(), 0);
    ThisGame.SetCol(0, 255, 0, 1);
    for (int i = 0; i < 100; i++) ThisGame.BufferPlot(9, i % 64, 32);
    ThisGame.BufferLine(9, 0, 10, 63, 10);
    EXPECT_EQ(frame(), 1) << "many changes, one upload";
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(Near(At(400, 300), 0, 255, 0, 1)) << "row 32 of the buffer is green now: " << Show(At(400, 300));
    EXPECT_TRUE(Near(At(400, 310), 255, 0, 0, 1));
}

TEST_F(RenderUploadsTest, ANewWindowUploadsWhatIsDrawnAgain)
{
    EXPECT_EQ(SpriteScene(), 2);
    EXPECT_EQ(SpriteScene(), 0);
    ASSERT_TRUE(OpenWindow(800, 600));
    EXPECT_EQ(SpriteScene(), 2) << "a new context has none of the old textures";
    Rgba want = FrameColour(5), got = At(100, 100);
    EXPECT_TRUE(Near(got, want.r, want.g, want.b, 1)) << Show(got);
    EXPECT_EQ(SpriteScene(), 0);
}

// Once uploaded, a file image's pixels leave the CPU; a new context, a tile taken from the image
// and painting on it all get the same pixels back, and the screen shows the same picture.
TEST_F(RenderUploadsTest, PixelsThatLeftTheCpuDrawTheSamePictureAgain)
{
    EXPECT_EQ(SpriteScene(), 2);
    EXPECT_TRUE(Image[1].empty()) << "the texture holds the sheet now";
    std::vector<unsigned char> first = ReadScreen();
    ASSERT_TRUE(OpenWindow(800, 600));
    EXPECT_EQ(SpriteScene(), 2) << "uploaded again, from pixels made again";
    EXPECT_TRUE(ReadScreen() == first) << "the same picture from the remade pixels";
    EXPECT_TRUE(Image[1].empty());

    ThisGame.CreateBuffer(9, 32);
    ThisGame.BufferTile(9, 1, 0, 0, 5);
    ThisGame.SetCol(255, 255, 255, 1);
    ThisGame.BufferPlot(1, 4, 4);  // frame 0's first texel, painted white
    ThisGame.ResetDraw();
    ThisGame.DrawImg(9, 200, 300);
    ThisGame.DrawImg(1, 600, 300, 0);
    Frame();
    Rgba tile = FrameColour(5);
    EXPECT_TRUE(Near(At(200, 300), tile.r, tile.g, tile.b, 1)) << Show(At(200, 300));
    EXPECT_FALSE(Image[1].empty()) << "painted pixels are the image's own and stay";
    // Frame 0 is drawn 40 x 40 about (600, 300); its sprite's first texel sits at (584, 284).
    EXPECT_TRUE(Near(At(584, 284), 255, 255, 255, 1)) << Show(At(584, 284));
    Rgba f0 = FrameColour(0);
    EXPECT_TRUE(Near(At(590, 290), f0.r, f0.g, f0.b, 1)) << Show(At(590, 290));
}

// Each image keeps its own texture, so switching images record by record costs no upload, and the
// pictures are the ones each record names.
TEST_F(RenderUploadsTest, AlternatingImagesDrawTheirOwnPixels)
{
    ThisGame.CreateBuffer(9, 32);
    ThisGame.BufferFill(9, 250, 250, 0, 255);
    long before = TextureUploads;
    for (int frame = 0; frame < 3; frame++) {
        ThisGame.ResetDraw();
        for (int i = 0; i < 20; i++) ThisGame.DrawImg(i % 2 ? 9 : 1, 100 + i * 30, 300, 3);
        Frame();
    }
    EXPECT_EQ(TextureUploads - before, 2);
    Rgba sheet = FrameColour(3);
    EXPECT_TRUE(Near(At(100, 300), sheet.r, sheet.g, sheet.b, 1)) << Show(At(100, 300));
    EXPECT_TRUE(Near(At(130, 300), 250, 250, 0, 1)) << "frame 3 of a one-frame buffer is frame 0";
    EXPECT_TRUE(Near(At(640, 300), sheet.r, sheet.g, sheet.b, 1));
}

TEST_F(RenderUploadsTest, DrawBlurShowsASoftGlowOfTheFrame)
{
    std::string data = std::string(ThisGame.HomeDir) + "/Data/" + std::to_string(ThisGame.GameNum);
    WritePng(data + "/block.png", 32, 32, [](int x, int y) {
        bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
        return inside ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
    });
    testing::internal::CaptureStdout();
    ThisGame.LoadImg(2, "block", 32);
    testing::internal::GetCapturedStdout();
    long before = TextureUploads;
    ThisGame.DrawImg(2, 200, 300);
    ThisGame.DrawBlur(2, 600, 300);
    Frame();
    EXPECT_EQ(TextureUploads - before, 2) << "the image and its companion are separate textures";
    // The block spans 192..207 on the left; its blurred copy spills a texel or two past the edges.
    EXPECT_TRUE(Near(At(200, 300), 255, 255, 255, 1));
    EXPECT_TRUE(Near(At(190, 300), 0, 0, 0, 1)) << "the sharp copy stops at its edge";
    EXPECT_TRUE(Near(At(600, 300), 255, 255, 255, 1)) << "the middle of the glow stays bright";
    Rgba edge = At(607, 300), outside = At(609, 300), far = At(612, 300);
    EXPECT_GT(edge.r, 100) << Show(edge);
    EXPECT_LT(edge.r, 255) << Show(edge);
    EXPECT_GT(outside.r, 0) << "the glow reaches past the edge: " << Show(outside);
    EXPECT_EQ(far.r, 0) << Show(far);
}

}  // namespace

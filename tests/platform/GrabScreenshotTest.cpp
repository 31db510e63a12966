// Screen grabs and screenshots on a real window: the grab placed in its texture and drawn back
// over the canvas, very wide windows, and PNG screenshots (on request and with F10 held) whose
// pixels are the frame on screen, under the name the poll composes.
#include "RenderSupport.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <regex>

using namespace RenderSupport;

namespace {

// Draws known frames in an 800x600 window and compares three views of them: the screen as read
// back, the grab that CopyBuffer leaves in Image[102], and the PNG decoded from disk. Drawing,
// grabbing and polling go through the globals ThisGame, ASys and Image, so what one test leaves
// there can reach the next. The tests of saved files poll before they render or save, because
// PollInput composes ASys.ScreenshotName and the save takes its path from there.
class GrabScreenshotTest : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override
    {
        if (!OpenWindow(800, 600)) GTEST_SKIP() << "no display";
        MakeDataHome("grab");
        home = ThisGame.HomeDir;
        ThisGame.GameNum = 4127;
        ThisGame.CLS(0, 0, 0);
        ThisGame.ResetDraw();
        ThisGame.Smooth(0);
    }
    void TearDown() override
    {
        TestSupport::StopScripting();
        // A failed ASSERT in the F10 test returns with this slot still at 1, and ASys outlives the
        // fixture.
        ASys.Button[KeySlotShootFrames] = 0;
        // TearDown also runs when SetUp skipped; home is then still empty and there is no
        // directory to remove.
        if (!home.empty()) TestSupport::RemoveTree(home);
    }
    // Left half red, right half blue, a green corner square and a grey bar.
    static void Pattern(int variant = 0)
    {
        ThisGame.ResetDraw();
        ThisGame.SetCol(255, 0, 0);
        ThisGame.Rect_UL(0, 0, 400, 600);
        ThisGame.SetCol(0, 0, 255);
        ThisGame.Rect_UL(400, 0, 400, 600);
        ThisGame.SetCol(0, 255, 0);
        ThisGame.Rect_UL(0, 0, 20, 20);
        ThisGame.SetCol(128, 128, 128, 0.5f);
        // Variant 0 covers columns 100 to 399, all on red; variant 1 covers 150 to 449 and crosses
        // into blue. The shift makes successive frames differ, so a file holding the previous
        // frame shows up in Differences.
        ThisGame.Rect_UL(100 + variant * 50, 400, 300, 30);
    }
    // Decoded RGBA rows top to bottom.
    static std::vector<unsigned char> Decode(const std::string& path, unsigned& w, unsigned& h)
    {
        std::vector<unsigned char> px;
        // A file that can't be read leaves both at 0, so a caller that asserts the size first
        // stops before it indexes the empty vector.
        w = h = 0;
        if (lodepng::decode(px, w, h, path, LCT_RGBA, 8) != 0) px.clear();
        return px;
    }
    // Pixels of a PNG that differ from the screen as read (rows bottom to top, alpha ignored).
    static int Differences(const std::vector<unsigned char>& png, const std::vector<unsigned char>& screen, int w, int h)
    {
        int diff = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++)
                    if (png[((size_t)y * w + x) * 4 + c] != screen[((size_t)(h - 1 - y) * w + x) * 4 + c]) {
                        diff++;
                        // Ends the channel loop, so a pixel that differs in several channels
                        // counts once.
                        c = 3;
                    }
        return diff;
    }
};

TEST_F(GrabScreenshotTest, GrabIsPlacedInItsTextureAndDrawsBackOverTheCanvas)
{
    Pattern();
    Frame();
    std::vector<unsigned char> shown = ReadScreen();
    ThisGame.CopyBuffer();
    // The lookup below uses 1024 as its row stride, so a texture of another size has to stop the
    // test here.
    ASSERT_EQ(iSize[102], 1024);
    auto texel = [](int x, int y) {
        const unsigned char* p = &Image[102][((size_t)y * 1024 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    struct Row {
        // The 800x600 frame sits centred in 1024x1024, starting at (1024 - 800) / 2 = 112 and
        // (1024 - 600) / 2 = 212. The 20 pixel green square therefore ends at 131, red runs to 112
        // + 399 = 511, and the last canvas pixel is 911, 811.
        int x, y, r, g, b;
    } rows[] = {{112, 212, 0, 255, 0}, {131, 231, 0, 255, 0}, {132, 212, 255, 0, 0}, {511, 500, 255, 0, 0},
                {512, 500, 0, 0, 255}, {911, 811, 0, 0, 255}};
    for (const Row& r : rows) {
        Rgba t = texel(r.x, r.y);
        EXPECT_TRUE(Near(t, r.r, r.g, r.b, 1) && t.a == 255) << "texel " << r.x << "," << r.y << " " << Show(t);
    }

    // Another frame, then the grab drawn over a cleared screen gives back the first frame exactly.
    ThisGame.CLS(30, 30, 30);
    ThisGame.ResetDraw();
    ThisGame.DrawBuffer();
    Frame();
    std::vector<unsigned char> again = ReadScreen();
    int diff = 0;
    // A pixel the grab failed to cover would keep the 30, 30, 30 background, a colour the pattern
    // doesn't contain, and be counted.
    for (size_t i = 0; i < shown.size(); i += 4)
        if (shown[i] != again[i] || shown[i + 1] != again[i + 1] || shown[i + 2] != again[i + 2]) diff++;
    EXPECT_EQ(diff, 0) << "one texel per window pixel, covering the canvas";
}

// A grab between renders reads the frame on screen, even after the game changed the clear colour.
TEST_F(GrabScreenshotTest, GrabBetweenRendersReadsTheFrameOnScreen)
{
    ThisGame.CLS(200, 100, 50);
    Frame();
    ThisGame.CLS(0, 0, 0);
    ThisGame.CopyBuffer();
    const unsigned char* p = &Image[102][((size_t)500 * 1024 + 500) * 4];
    EXPECT_TRUE(Near({p[0], p[1], p[2], p[3]}, 200, 100, 50, 1)) << Show({p[0], p[1], p[2], 0});
}

TEST_F(GrabScreenshotTest, WindowsWiderThanTheTextureAreClipped)
{
    struct Row {
        int w, h;
        int side, firstColumn;  // texture column of framebuffer column 0, or of the first kept one
    } rows[] = {{4000, 200, 4096, 48}, {4200, 200, 4096, 0}};
    // A 4000 wide frame leaves (4096 - 4000) / 2 = 48 empty columns on either side; a 4200 wide
    // one fills all 4096 and loses 104.
    for (const Row& r : rows) {
        if (!OpenWindow(r.w, r.h)) GTEST_SKIP() << "no window";
        if (ASys.FramebufferWidth != r.w) GTEST_SKIP() << "the X server gave a " << ASys.FramebufferWidth << " wide window";
        ThisGame.CLS(10, 250, 10);
        Frame();
        // Zeroed beforehand, so texels the grab leaves alone read as alpha 0 and can't be
        // leftovers of an earlier grab.
        Image[102].assign(Image[102].size(), 0);
        ThisGame.CopyBuffer();
        ASSERT_EQ(iSize[102], r.side) << r.w;
        // The 200 rows are centred as well, so the middle row lies inside the copy.
        int row = r.side / 2;
        const unsigned char* first = &Image[102][((size_t)row * r.side + r.firstColumn) * 4];
        EXPECT_TRUE(Near({first[0], first[1], first[2], 0}, 10, 250, 10, 1) && first[3] == 255) << r.w;
        // first[-1] is the alpha of the texel to the left. With firstColumn 0 it would belong to
        // the end of the row before.
        if (r.firstColumn > 0) {
            EXPECT_EQ(first[-1], 0) << r.w << ": left of the screen copy";
        }
        const unsigned char* last = &Image[102][((size_t)row * r.side + r.side - 1) * 4];
        EXPECT_EQ(last[3], r.firstColumn > 0 ? 0 : 255) << r.w;
    }
}

TEST_F(GrabScreenshotTest, ScreenshotFileIsTheFrameUnderThePolledName)
{
    ThisGame.PollInput(0);
    // Copied into a string because a later poll writes a new name into the same buffer.
    std::string name = ASys.ScreenshotName;
    std::regex pattern(home + "/Screenshot_4127_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.png");
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;

    Pattern();
    Frame();
    std::vector<unsigned char> screen = ReadScreen();
    testing::internal::CaptureStdout();
    ThisGame.TakeScreenshot();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("> Saving Image - 800x600  to " + name + "\n"), std::string::npos) << out;
    unsigned w, h;
    std::vector<unsigned char> png = Decode(name, w, h);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
    EXPECT_EQ(Differences(png, screen, 800, 600), 0);
    // Differences skips alpha and only shows that file and screen agree, so the opaque alpha and
    // the upright orientation are checked on the first pixel here.
    EXPECT_EQ(png[3], 255);
    EXPECT_EQ(png[0], 0) << "the green corner is at the top left of the file";
    EXPECT_EQ(png[1], 255);
}

TEST_F(GrabScreenshotTest, F10SavesEveryFrameWhileHeld)
{
    Devices::State& dev = TestSupport::ScriptDevices();
    dev.keys[GLFW_KEY_F10] = true;
    ThisGame.PollInput(0);
    ASSERT_EQ(ASys.Button[KeySlotShootFrames], 1);
    for (int variant = 0; variant < 3; variant++) {
        std::string name = ASys.ScreenshotName;
        // Names resolve to one second, so consecutive frames can share one. Without the removal,
        // the previous frame's file could pass for this one's.
        remove(name.c_str());
        Pattern(variant);
        // Nothing here calls TakeScreenshot: with the slot at 1, rendering the frame has to write
        // the file.
        Frame();
        std::vector<unsigned char> screen = ReadScreen();
        unsigned w, h;
        std::vector<unsigned char> png = Decode(name, w, h);
        ASSERT_EQ(w, 800u) << "frame " << variant;
        EXPECT_EQ(Differences(png, screen, 800, 600), 0) << "frame " << variant;
        ThisGame.PollInput(0);
    }
    dev.keys[GLFW_KEY_F10] = false;
    ThisGame.PollInput(0);
    std::string name = ASys.ScreenshotName;
    // The name may equal that of the last held frame, whose file would make the check below fail.
    remove(name.c_str());
    Frame();
    EXPECT_FALSE(TestSupport::FileExists(name)) << "released: no more screenshots";
}

TEST_F(GrabScreenshotTest, AFailedSaveIsLogged)
{
    // Set by hand with no PollInput before the save, since a poll would compose a valid name over
    // it.
    snprintf(ASys.ScreenshotName, sizeof ASys.ScreenshotName, "%s/no/such/dir/shot.png", home.c_str());
    Frame();
    testing::internal::CaptureStdout();
    ThisGame.TakeScreenshot();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("> The image save didn't work.  All the images are unsaved!! 79\n"), std::string::npos) << out;
}

}  // namespace

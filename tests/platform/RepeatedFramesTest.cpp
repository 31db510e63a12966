// A frame that would draw the picture already on show is neither drawn nor swapped. These tests
// check both halves of that bargain on a real window: an unchanged frame is skipped and the window
// (as the X server holds it) keeps the picture, and every kind of change is drawn at once.
#include "RenderSupport.h"

#include <functional>
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace RenderSupport;

namespace {

const int BufferSlot = 9;

// A scene with a shape (centred on 100 + shift, 100), a painted buffer's frame (centred on 400, 300)
// and the clear colour elsewhere; `shift` moves the shape.
void Scene(int shift = 0)
{
    ThisGame.CLS(10, 20, 30);
    ThisGame.ResetDraw();
    ThisGame.SetCol(200, 100, 50);
    ThisGame.Rect(100 + shift, 100, 80, 60);
    ThisGame.ResetDraw();
    ThisGame.DrawImg(BufferSlot, 400, 300);
}

// Draws the scene once more; true when the render drew it, false when it left the picture on show.
bool Drawn(const std::function<void()>& scene = [] { Scene(); })
{
    long before = FramesRepeated;
    scene();
    Frame();
    return FramesRepeated == before;
}

// The window's pixel as the X server holds it: what a player sees, unlike the back buffer.
Rgba OnShow(int x, int y)
{
    Display* d = glfwGetX11Display();
    XImage* im = XGetImage(d, glfwGetX11Window(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return {-1, -1, -1, -1};
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return {(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255), 255};
}

class RepeatedFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenWindow(800, 600)) GTEST_SKIP() << "no display";
        ThisGame.Smooth(0);
        ThisGame.CreateBuffer(BufferSlot, 64);
        ThisGame.BufferFill(BufferSlot, 0, 0, 255, 255);
        ASSERT_TRUE(Drawn());
    }
};

TEST_F(RepeatedFramesTest, AnUnchangedFrameLeavesThePictureOnShow)
{
    for (int i = 0; i < 10; i++) ASSERT_FALSE(Drawn()) << "frame " << i;
    XSync(glfwGetX11Display(), False);
    EXPECT_TRUE(Near(OnShow(100, 100), 200, 100, 50, 1)) << Show(OnShow(100, 100));
    EXPECT_TRUE(Near(OnShow(400, 300), 0, 0, 255, 1)) << Show(OnShow(400, 300));
    EXPECT_TRUE(Near(OnShow(700, 500), 10, 20, 30, 1)) << Show(OnShow(700, 500));
    ThisGame.BufferGame();
    EXPECT_EQ(ThisGame.PolysLastFrame, 4) << "the statistics still describe the picture on show";
}

// Each change, made after the scene was drawn and repeated once, must reach the screen at once.
TEST_F(RepeatedFramesTest, EveryChangeIsDrawnAtOnce)
{
    struct Change {
        const char* what;
        std::function<void()> make;   // between frames
        std::function<void()> scene;  // the next frame's records
        int x, y, r, g, b;            // a pixel that shows it
    };
    const Change changes[] = {
        {"a shape moves", [] {}, [] { Scene(200); }, 300, 100, 200, 100, 50},
        {"the clear colour", [] {}, [] { Scene(); ThisGame.CLS(90, 0, 0); }, 700, 500, 90, 0, 0},
        {"a buffer is painted", [] { ThisGame.BufferFill(BufferSlot, 0, 255, 0, 255); }, [] { Scene(); }, 400, 300,
         0, 255, 0},
        {"smoothing", [] { ThisGame.Smooth(1); }, [] { Scene(); }, 400, 300, 0, 0, 255},
        {"the window is exposed", [] { WindowDamaged(); }, [] { Scene(); }, 100, 100, 200, 100, 50},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ThisGame.Smooth(0);
        ThisGame.BufferFill(BufferSlot, 0, 0, 255, 255);
        Drawn();
        ASSERT_FALSE(Drawn()) << "the scene at rest";
        c.make();
        EXPECT_TRUE(Drawn(c.scene));
        EXPECT_TRUE(Near(At(c.x, c.y), c.r, c.g, c.b, 1)) << Show(At(c.x, c.y));
    }
    ThisGame.Smooth(0);
}

// An exposure the X server reports (here one the test asks for) goes through GLFW's refresh
// callback to the next render.
TEST_F(RepeatedFramesTest, AnExposedWindowIsDrawnAgain)
{
    ASSERT_FALSE(Drawn());
    Display* d = glfwGetX11Display();
    XClearArea(d, glfwGetX11Window(window), 0, 0, 0, 0, True);
    XSync(d, False);
    glfwPollEvents();
    EXPECT_TRUE(Drawn());
    EXPECT_FALSE(Drawn());
}

// A platform might lose a window's picture without saying so; a resting picture is drawn anew
// every thirtieth frame.
TEST_F(RepeatedFramesTest, ARestingPictureIsDrawnEveryThirtyFrames)
{
    int drawn = 0;
    for (int i = 0; i < 90; i++) drawn += Drawn();
    EXPECT_EQ(drawn, 3);
}

// A long list is always drawn: play changes every frame, and keeping a copy would cost more.
TEST_F(RepeatedFramesTest, LongListsAreAlwaysDrawn)
{
    auto crowd = [] {
        Scene();
        ThisGame.SetCol(255, 255, 255);
        for (int i = 0; i < 5000; i++) ThisGame.Rect(10 + i % 100, 500 + i / 100, 1, 1);
    };
    EXPECT_TRUE(Drawn(crowd));
    EXPECT_TRUE(Drawn(crowd));
}

}  // namespace

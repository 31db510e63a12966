// Draw.cpp: the draw state, the command list and the hand-over of a frame to the renderer.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

void ZARNCore::SetWindow(int w, int h) { ASys.SetScreen(w, h); }

void ZARNCore::FlipFullscreen() { ASys.FlipFull(); }

void ZARNCore::BufferGame()
{
    if (ShowStats == 1) {
        if (UpdatesPerSecond == 59) UpdatesPerSecond = 60;
        if (RendersPerSecond == 59) RendersPerSecond = 60;
    }
    PolysLastFrame = ASys.PolyCount;
}

// The canvas is 800 units wide in landscape and 512 in portrait; its height follows the window's
// aspect. The width a render uses was chosen by the render before it.
void ZARNCore::RenderGame(float& w, float& h)
{
    RenderCountLive++;
    int now = Mills();
    if (now >= StatsRenderMark + 1000 || now <= StatsRenderMark - 1000) {
        StatsRenderMark = now;
        RendersPerSecond = RenderCountLive;
        RenderCountLive = 0;
    }
    ASys.RenderSys(OverscanAmount);
    w = ASys.CanvasTargetWidth;
    rw2 = (int)(w / 2);
    h = ASys.CanvasTargetWidth / ASys.FramebufferAspect;
    rh2 = (int)(h / 2);
    ASys.CanvasTargetWidth = 800;
    ASys.CanvasImageScale = 1.0f;
    if (h > w) {
        ASys.CanvasTargetWidth = 512;
        ASys.CanvasImageScale = 800.0f / 512.0f;
    }
    iBump = 0;
    if (h > 2 * w) {
        iBump = 1;
        h -= 32;
        rh2 -= 32;
    }
    if (w > 2 * h) {
        iBump = 2;
        w -= 32;
        rw2 -= 32;
    }
    ASys.HalfCanvasX = (float)rw2;
    ASys.HalfCanvasY = (float)rh2;
    ViewWidth = (int)w;
    ViewHeight = (int)h;
    WindowWidth = ASys.FramebufferWidth;
    WindowHeight = ASys.FramebufferHeight;
    ViewScale = 2.0f / ASys.CanvasTargetWidth;
}

// Draw.cpp: the draw state, the command list and the hand-over of a frame to the renderer.
//
// Drawing never touches OpenGL. Each call appends one fixed-size record stamped with the current
// state; the render side replays a copy, so a frame is always whole even when renders and updates
// fall out of step.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

#include <cmath>

static float Clamp255(float v)
{
    if (v < 0) return 0;
    if (v > 255) return 255;
    return v;
}

void ZARNCore::SetWindow(int w, int h) { ASys.SetScreen(w, h); }

void ZARNCore::FlipFullscreen() { ASys.FlipFull(); }

// ---- State stamp ----------------------------------------------------------------------------------

// Both colours, rotation, half-thickness and one zero entry in order, then the depth pair and
// three more zero entries.
void Getdef(int base)
{
    double* r = ASys.Draw + base;
    const float* d = ASys.DrawSet;
    for (int i = 0; i <= DrawSlot::Zero10; i++) r[RecordSlot::Colour1 + i] = d[DrawSlot::Colour1 + i];
    r[RecordSlot::Depth] = d[DrawSlot::DepthA];
    r[RecordSlot::Depth + 1] = d[DrawSlot::DepthB];
    for (int i = 0; i < 3; i++) r[RecordSlot::StampZeros + i] = d[DrawSlot::Zeros13 + i];
}

using namespace DrawSlot;
using namespace ColourPart;

// ---- Setters --------------------------------------------------------------------------------------

void ZARNCore::ResetDraw()
{
    float* d = ASys.DrawSet;
    d[SizeX] = 1.0f / ViewScale;
    d[SizeY] = -1.0f / ViewScale;
    for (int i = 0; i < 4; i++) d[Colour1 + i] = d[Colour2 + i] = 255;
    d[DrawSlot::Rotation] = 0;
    d[DrawSlot::HalfThickness] = 0.5f;
    d[DepthA] = 0.5f;
    d[DepthB] = 0.5f;
}

void ZARNCore::SetSize(float s) { SetSize(s, s); }

// Heights are stored negated: the renderer's upright images and colour edges rely on the sign.
void ZARNCore::SetSize(float sx, float sy)
{
    ASys.DrawSet[SizeX] = sx / ViewScale;
    ASys.DrawSet[SizeY] = -sy / ViewScale;
}

void ZARNCore::SetRot(float a) { ASys.DrawSet[DrawSlot::Rotation] = a; }

void ZARNCore::SetLineThickness(float t)
{
    if (t < 0.05f) t = 0.05f;
    ASys.DrawSet[DrawSlot::HalfThickness] = t * 0.5f;
}
void ZARNCore::Width(float t) { SetLineThickness(t); }
void ZARNCore::Thick(float t) { SetLineThickness(t); }
void ZARNCore::SetLineWidth(float t) { SetLineThickness(t); }
void ZARNCore::SetLineThick(float t) { SetLineThickness(t); }

void ZARNCore::SetCol(float r, float g, float b)
{
    float* d = ASys.DrawSet;
    d[Colour1 + Red] = d[Colour2 + Red] = Clamp255(r);
    d[Colour1 + Green] = d[Colour2 + Green] = Clamp255(g);
    d[Colour1 + Blue] = d[Colour2 + Blue] = Clamp255(b);
}

void ZARNCore::SetCol(float r, float g, float b, float a)
{
    SetCol(r, g, b);
    SetAlpha(a);
}

// The first colour is the one the game sees on top of an upright shape, which is colour 2.
void ZARNCore::SetGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2)
{
    float* d = ASys.DrawSet;
    d[Colour2 + ColourPart::Alpha] = Clamp255(a1 * 255);
    d[Colour2 + Red] = Clamp255(r1);
    d[Colour2 + Green] = Clamp255(g1);
    d[Colour2 + Blue] = Clamp255(b1);
    d[Colour1 + ColourPart::Alpha] = Clamp255(a2 * 255);
    d[Colour1 + Red] = Clamp255(r2);
    d[Colour1 + Green] = Clamp255(g2);
    d[Colour1 + Blue] = Clamp255(b2);
}

void ZARNCore::SetAlpha(float a) { ASys.DrawSet[Colour1 + ColourPart::Alpha] = ASys.DrawSet[Colour2 + ColourPart::Alpha] = Clamp255(a * 255); }
void ZARNCore::Alpha(float a) { SetAlpha(a); }

void ZARNCore::Ink(int n)
{
    static const float palette[10][3] = {
        {0, 0, 0},     {255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
        {0, 255, 255}, {0, 0, 255},   {180, 0, 255}, {255, 0, 180}, {255, 255, 255},
    };
    int i = n % 10;
    if (i < 0) i = 9;
    SetCol(palette[i][0], palette[i][1], palette[i][2], 1);
}

void ZARNCore::InkRot(float h) { HSV2RGB(h, 1, 1); }
void ZARNCore::InkRot(float h, float s) { HSV2RGB(h, s, 1); }
void ZARNCore::InkRot(float h, float s, float v) { HSV2RGB(h, s, v); }

void ZARNCore::HSV2RGB(double h, double s, double v)
{
    if (s <= 0) {
        SetCol(v * 255, v * 255, v * 255, 1);
        return;
    }
    double hh = std::fmod(h, 360.0);
    if (hh >= 360 || std::isnan(hh)) hh = 0;  // a hue that is not a number draws as hue 0
    double x = hh / 60;
    int i = (int)x;
    double f = x - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;  // sector 5, and the negative sectors of negative hues
    }
    SetCol(r * 255, g * 255, b * 255, 1);
}

void ZARNCore::SetDepth(float d) { SetDepth(d, d); }
void ZARNCore::Depth(float d) { SetDepth(d, d); }
void ZARNCore::SetDepth(float a, float b)
{
    ASys.DrawSet[DepthA] = a;
    ASys.DrawSet[DepthB] = b;
}
void ZARNCore::Depth(float a, float b) { SetDepth(a, b); }

void ZARNCore::Smooth(int n) { ASys.DrawSet[Smoothing] = (float)n; }
void ZARNCore::SetSmooth(int n) { Smooth(n); }

// A list never carries a redundant blend change; the hand-over resets CurBlend to the renderer's
// starting mode.
void ZARNCore::SetBlend(int mode)
{
    if (mode == ASys.CurBlend) return;
    int base = OpenRecord(KindBlend);
    if (base < 0) return;
    ASys.Draw[base + RecordSlot::BlendMode] = mode;
    ASys.CurBlend = mode;
    ASys.DrawTo++;
}

float ZARNCore::GetCol(int i)
{
    if (i < 0 || i > 30) return 0;
    return ASys.DrawSet[i];
}

// ---- Clear colour ---------------------------------------------------------------------------------

static void SetClear(float r, float g, float b, float divisor)
{
    float* d = ASys.DrawSet;
    d[ClearTarget + 0] = Clamp255(r);
    d[ClearTarget + 1] = Clamp255(g);
    d[ClearTarget + 2] = Clamp255(b);
    d[ClearDivisor] = divisor;
}

void ZARNCore::CLS(float r, float g, float b)
{
    SetClear(r, g, b, 1);
    for (int i = 0; i < 3; i++) ASys.DrawSet[ClearNow + i] = ASys.DrawSet[ClearTarget + i];
}

void ZARNCore::SetCLS(float r, float g, float b) { CLS(r, g, b); }

void ZARNCore::FadeCLS(float r, float g, float b, float f) { SetClear(r, g, b, f >= 1 ? f : 1); }

void ZARNCore::SetCLSRot(float angle, float lo, float hi)
{
    lo = Clamp255(lo);
    hi = Clamp255(hi);
    float d = hi - lo;
    CLS(hi + d * Sin(angle), hi + d * Sin(angle + 120), hi + d * Sin(angle + 240));
}

void ZARNCore::CLSGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2)
{
    SetGradient(r1, g1, b1, a1, r2, g2, b2, a2);
    float m = OverscanAmount > 0 ? 128 : 8;  // overhang hides the edges when overscan shrinks the view
    float W = (float)ViewWidth, H = (float)ViewHeight;
    Quad(W + m, H + m, W + m, -m, -m, -m, -m, H + m);
}

// ---- Hand-over ------------------------------------------------------------------------------------

void ZARNCore::BufferGame()
{
    if (ShowStats == 1) {
        ResetDraw();
        SetSize(0.5f);
        if (UpdatesPerSecond == 59) UpdatesPerSecond = 60;
        if (RendersPerSecond == 59) RendersPerSecond = 60;
        float y = ASys.CanvasTargetWidth / ASys.FramebufferAspect - (iBump == 1 ? 40 : 8);
        Text(8, y, std::string(fstr("Update %ifps - Render %ifps - Polys %i", UpdatesPerSecond,
                                    RendersPerSecond, PolysLastFrame)),
             0);
    }
    if (ASys.DrawDropped > 0) {
        Debuglog(fstr("Draw list full: %i records dropped this frame", ASys.DrawDropped));
        ASys.DrawDropped = 0;
    }
    ASys.RenderBuffer();
    PolysLastFrame = ASys.PolyCount;
    ASys.DrawTo = 0;
    ASys.CurBlend = BlendNormal;
}

void ZARNCore::DiscardDraw()
{
    ASys.DrawTo = 0;
    ASys.DrawDropped = 0;
    ASys.CurBlend = BlendNormal;
}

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
    DeriveCanvas(w, h);
}

// The canvas is 800 units wide in landscape and 512 in portrait; its height follows the window's
// aspect. The width a render uses was chosen by the render before it. Tests set their canvas through
// this same derivation, so they see the sizes and scales the game draws with.
void ZARNCore::DeriveCanvas(float& w, float& h)
{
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

// The canvas of a window that has stayed windowW x windowH pixels: the derivation repeated until
// the width it chooses is the width it used. Tests and benchmarks start from it without rendering.
void ZARNCore::SettleCanvas(int windowW, int windowH, float& w, float& h)
{
    ASys.FramebufferWidth = windowW;
    ASys.FramebufferHeight = windowH;
    ASys.FramebufferAspect = (1.0f / windowH) * windowW;  // as RenderSys computes it
    for (int pass = 0; pass < 3; pass++) {
        float used = ASys.CanvasTargetWidth;
        DeriveCanvas(w, h);
        if (used == ASys.CanvasTargetWidth) break;
    }
}

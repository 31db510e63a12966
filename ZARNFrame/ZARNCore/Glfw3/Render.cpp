// Render.cpp: replays the render-side command list with fixed-function OpenGL in immediate mode.
//
// Consecutive records that share a texture form one triangle batch. Each image slot (and each
// blurred companion) has its own texture object, uploaded when first drawn and again only after
// its pixels change or SetScreen made a new context; shapes use one 8 x 8 white texture.
#include "ZARN_glfw3.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstring>

int TexUse = -1;
int TriCount = 0;
int RenderMode = GL_NEAREST;
long TextureUploads = 0;

static const int BatchLimit = 50000;
static const double DegToRad = 0.017453;

// Texture objects by slot: 0..104 the images, 105..209 their blurred companions, 210 the white
// block. A texture is current when it exists in this context and holds the slot's latest pixels.
static const int WhiteSlot = 210;
static GLuint TexName[211];
static unsigned TexUploadedGen[211];
static unsigned PixelGen[211];

void ImageChanged(int n)
{
    if (n < 0 || n > 104) return;
    PixelGen[n]++;
    PixelGen[n + 105]++;
}

void ZARNSys::SysInitDrawState()
{
    memset(DrawSet, 0, sizeof DrawSet);
    DrawSet[27] = 1.0f;
    CurBlend = 1;
}

// The old context died with its window, and its texture names with it.
void ZARNSys::ContextCreated()
{
    memset(TexName, 0, sizeof TexName);
    memset(TexUploadedGen, 0, sizeof TexUploadedGen);
}

static void Upload(int slot, int side, const unsigned char* pixels)
{
    if (TexName[slot] == 0) glGenTextures(1, &TexName[slot]);
    glBindTexture(GL_TEXTURE_2D, TexName[slot]);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    TexUploadedGen[slot] = PixelGen[slot];
    TextureUploads++;
}

// Binds the texture the record needs, uploading it first when it is missing or out of date.
static void BindTexture(int t)
{
    int slot = t == -2 ? WhiteSlot : (t >= 200 ? t - 200 + 105 : t);
    if (TexName[slot] == 0 || TexUploadedGen[slot] != PixelGen[slot]) {
        if (t == -2)
            Upload(slot, 8, WhiteBlock.data());
        else if (t >= 200)
            Upload(slot, iSize[t - 200], ImageBlur[t - 200].data());
        else
            Upload(slot, iSize[t], Image[t].data());
    } else {
        glBindTexture(GL_TEXTURE_2D, TexName[slot]);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, RenderMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, RenderMode);
}

static void BatchStart(int t)
{
    if (TexUse == t && TriCount <= BatchLimit) return;
    if (TexUse != -1) glEnd();
    TexUse = t;
    BindTexture(t);
    glBegin(GL_TRIANGLES);
    TriCount = 0;
}

static void CloseBatch()
{
    if (TexUse != -1) glEnd();
    TexUse = -1;
}

// Colour slots carry 0..255 floats; they are sent as bytes, truncated.
static GLubyte Byte(double v)
{
    int i = (int)v;
    return (GLubyte)(i < 0 ? 0 : (i > 255 ? 255 : i));
}

struct Colour {
    GLubyte r, g, b, a;
};

static Colour Col1(const double* r) { return {Byte(r[11]), Byte(r[12]), Byte(r[13]), Byte(r[10])}; }
static Colour Col2(const double* r) { return {Byte(r[15]), Byte(r[16]), Byte(r[17]), Byte(r[14])}; }

static void Vertex(float x, float y, double u, double v, Colour c)
{
    glColor4ub(c.r, c.g, c.b, c.a);
    glTexCoord2d(u, v);
    glVertex2f(x, y);
}

struct Corner {
    float x, y;
    double u, v;
    Colour c;
};

// Two triangles, (1, 2, 3) and (1, 3, 4).
static void EmitQuad(const Corner* q)
{
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) Vertex(q[i].x, q[i].y, q[i].u, q[i].v, q[i].c);
}

// Corners given as offsets from (x, y); a rotation turns them clockwise on the y-down canvas.
static void PlaceCorners(Corner* q, float x, float y, double degrees)
{
    if (degrees == 0) {
        for (int i = 0; i < 4; i++) q[i].x += x, q[i].y += y;
        return;
    }
    float th = (float)(degrees * DegToRad);
    float c = std::cos(th), s = std::sin(th);
    for (int i = 0; i < 4; i++) {
        float dx = q[i].x, dy = q[i].y;
        q[i].x = x + (dx * c - dy * s);
        q[i].y = y + (dy * c + dx * s);
    }
}

static float Rad(double degrees) { return (float)(degrees * DegToRad); }

void ZARNSys::RenderRect(int base)
{
    const double* r = DrawR + base;
    BatchStart(-2);
    float cx = (float)(r[3] * 0.5), cy = (float)(r[4] * 0.5);
    Colour c1 = Col1(r), c2 = Col2(r);
    Corner q[4] = {{-cx, -cy, 0, 0, c1}, {cx, -cy, 1, 0, c1}, {cx, cy, 1, 1, c2}, {-cx, cy, 0, 1, c2}};
    PlaceCorners(q, (float)r[1], (float)r[2], r[18]);
    EmitQuad(q);
    PolyCount += 2;
    TriCount++;
}

void ZARNSys::RenderQuad(int base)
{
    const double* r = DrawR + base;
    BatchStart(-2);
    Colour c1 = Col1(r), c2 = Col2(r);
    Corner q[4] = {{(float)r[1], (float)r[2], 0, 0, c1},
                   {(float)r[3], (float)r[4], 1, 0, c2},
                   {(float)r[5], (float)r[6], 1, 1, c2},
                   {(float)r[7], (float)r[8], 0, 1, c1}};
    EmitQuad(q);
    PolyCount += 2;
    TriCount++;
}

// Ovals and fans: 36 ten-degree segments about the centre. Rim angle 0 points down the screen for
// the usual negative heights.
static void Segments(const double* r, double turn, bool fan)
{
    float x = (float)r[1], y = (float)r[2];
    float hw = (float)(r[3] * 0.5), hh = (float)(r[4] * 0.5);
    Colour c1 = Col1(r), c2 = Col2(r);
    for (int i = 0; i < 36; i++) {
        float a0 = Rad(10.0 * i - turn), a1 = Rad(10.0 * i + 10 - turn);
        Colour centre = fan ? (i % 2 == 0 ? c2 : c1) : c1;
        Colour rim = fan ? centre : c2;
        Vertex(x, y, 0, 0, centre);
        Vertex(x + std::sin(a0) * hw, y - std::cos(a0) * hh, 1, 0, rim);
        Vertex(x + std::sin(a1) * hw, y - std::cos(a1) * hh, 1, 1, rim);
    }
}

void ZARNSys::RenderOval(int base)
{
    BatchStart(-2);
    Segments(DrawR + base, 0, false);
    PolyCount += 36;
    TriCount += 36;
}

void ZARNSys::RenderFan(int base)
{
    BatchStart(-2);
    Segments(DrawR + base, DrawR[base + 18], true);
    PolyCount += 36;
    TriCount += 36;
}

void ZARNSys::RenderTri(int base)
{
    const double* r = DrawR + base;
    BatchStart(-2);
    Colour c1 = Col1(r), c2 = Col2(r);
    Vertex((float)r[1], (float)r[2], 0, 0, c2);
    Vertex((float)r[3], (float)r[4], 1, 0, c1);
    Vertex((float)r[5], (float)r[6], 1, 1, c1);
    PolyCount += 2;
    TriCount++;
}

// The pixels must match the table before they are handed to OpenGL; a slot whose vectors were
// resized behind its back (a screenshot into a painted buffer) is not drawn.
static bool Drawable(int n, bool blur)
{
    if (ASys.iFrames[n] < 0 || iSize[n] <= 0) return false;
    size_t bytes = (size_t)iSize[n] * iSize[n] * 4;
    return (blur ? ImageBlur[n].size() : Image[n].size()) >= bytes;
}

// Frame rectangle in texture coordinates: left, right, top, bottom. An out-of-range frame becomes
// frame 0 in the record itself.
static void FrameRect(double* r, int n, double* uL, double* uR, double* vT, double* vB)
{
    if (r[29] < 0 || r[29] > ASys.iFrames[n] - 1) r[29] = 0;
    int g = iFramesW[n] > 0 ? iFramesW[n] : 1;
    double z = iFramesWz[n];
    int fi = (int)r[29];
    *uL = z * (fi % g);
    *vT = z * (fi / g);
    *uR = *uL + z;
    *vB = *vT + z;
}

static void ImageFrame(int base, bool blur)
{
    double* r = DrawR + base;
    int n = (int)r[28];
    if (n < 0 || (n > 99 && n != 102)) return;
    if (!Drawable(n, blur)) return;
    double uL, uR, vT, vB;
    FrameRect(r, n, &uL, &uR, &vT, &vB);
    BatchStart(blur ? n + 200 : n);
    float hw = (float)(r[3] * ASys.iSizeScaled[n]), hh = (float)(r[4] * ASys.iSizeScaled[n]);
    Colour c1 = Col1(r), c2 = Col2(r);
    Corner q[4] = {{-hw, -hh, uL, vB, c1}, {hw, -hh, uR, vB, c1}, {hw, hh, uR, vT, c2}, {-hw, hh, uL, vT, c2}};
    PlaceCorners(q, (float)r[1], (float)r[2], r[18]);
    EmitQuad(q);
    ASys.PolyCount += 2;
    TriCount++;
}

void ZARNSys::RenderImage(int base) { ImageFrame(base, false); }

void ZARNSys::RenderImageBlur(int base) { ImageFrame(base, true); }

void ZARNSys::RenderQuadImage(int base)
{
    double* r = DrawR + base;
    int n = (int)r[28];
    if (n < 0 || n > 99 || !Drawable(n, false)) return;
    double uL, uR, vT, vB;
    FrameRect(r, n, &uL, &uR, &vT, &vB);
    BatchStart(n);
    Colour c1 = Col1(r), c2 = Col2(r);
    Corner q[4] = {{(float)r[1], (float)r[2], uL, vT, c1},
                   {(float)r[3], (float)r[4], uR, vT, c1},
                   {(float)r[5], (float)r[6], uR, vB, c2},
                   {(float)r[7], (float)r[8], uL, vB, c2}};
    EmitQuad(q);
    PolyCount += 2;
    TriCount++;
}

// One step of the clear colour toward its target; within 2 it lands exactly.
static void EaseClearColour(float* d)
{
    for (int i = 0; i < 3; i++) {
        float& c = d[21 + i];
        float target = d[24 + i];
        c = c - (c - target) / d[27];
        if (std::abs((int)(c - target)) < 2) c = target;
    }
}

static void SetBlendMode(int mode)
{
    if (mode == 1) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (mode == 2) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (mode == 3) glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE);
}

// What a render drew with, kept so that a capture between renders can draw the same frame again.
struct FrameSetup {
    bool valid = false;
    float overscan, canvasWidth, aspect;
    float clear[3];
    int wireframe;
    int renderMode;
};
static FrameSetup Shown;
static bool InRender = false;

static void DrawFrame(ZARNSys& sys, const FrameSetup& f)
{
    RenderMode = f.renderMode;
    glViewport(0, 0, sys.FramebufferWidth, sys.FramebufferHeight);
    glPolygonMode(GL_FRONT_AND_BACK, f.wireframe == 1 ? GL_LINE : GL_FILL);
    glClearColor(f.clear[0] / 255, f.clear[1] / 255, f.clear[2] / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetBlendMode(1);
    glEnable(GL_BLEND);
    if (f.wireframe == 1)
        glDisable(GL_TEXTURE_2D);
    else
        glEnable(GL_TEXTURE_2D);

    const float O = f.overscan, A = f.aspect, W = f.canvasWidth;
    glPushMatrix();
    glScalef((2 - O) / W, -(2 - A * O) * A / W, 1);
    TexUse = -1;
    TriCount = 0;
    sys.PolyCount = 0;
    for (int rec = 0; rec < DrawToRT; rec++) {
        int base = rec * ZARNSys::RecordSlots;
        switch ((int)DrawR[base]) {
        case 1: sys.RenderRect(base); break;
        case 2: sys.RenderQuad(base); break;
        case 3: sys.RenderOval(base); break;
        case 5: sys.RenderFan(base); break;
        case 6: sys.RenderTri(base); break;
        case 11: sys.RenderImage(base); break;
        case 12: sys.RenderQuadImage(base); break;
        case 13: sys.RenderImageBlur(base); break;
        case 50:
            CloseBatch();
            SetBlendMode((int)DrawR[base + 1]);
            break;
        default: break;
        }
    }
    CloseBatch();
    glPopMatrix();
}

void RedrawLastFrame()
{
    if (InRender || window == nullptr || !Shown.valid) return;
    int polys = ASys.PolyCount;  // the statistics describe the real render, not this one
    DrawFrame(ASys, Shown);
    ASys.PolyCount = polys;
}

void ZARNSys::RenderSys(float overscan)
{
    int fw = 0, fh = 0;
    Devices::FramebufferSize(&fw, &fh);
    if (fw > 0 && fh > 0) {  // a minimised window reports 0 x 0; keep the last real size
        FramebufferWidth = fw;
        FramebufferHeight = fh;
    }
    const float A = (1.0f / FramebufferHeight) * FramebufferWidth;
    FramebufferAspect = A;
    EaseClearColour(DrawSet);
    OverscanScaleX = 1 / (1 - overscan / 2);
    OverscanScaleY = 1 / (1 - overscan * A / 2);
    TexUse = -1;
    TriCount = 0;
    PolyCount = 0;
    if (window == nullptr) return;

    Shown.valid = true;
    Shown.overscan = overscan;
    Shown.canvasWidth = CanvasTargetWidth;
    Shown.aspect = A;
    for (int i = 0; i < 3; i++) Shown.clear[i] = DrawSet[21 + i];
    Shown.wireframe = Wireframe;
    Shown.renderMode = DrawSet[49] == 1.0f ? GL_LINEAR : GL_NEAREST;
    InRender = true;
    DrawFrame(*this, Shown);
    // F10 captures every frame while held; read before the swap, the back buffer is this frame.
    if (Button[66] == 1) Screenshot();
    InRender = false;
    glfwSwapInterval(1);
    glfwSwapBuffers(window);
    glfwPollEvents();
}

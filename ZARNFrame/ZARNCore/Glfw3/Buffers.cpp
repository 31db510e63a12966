// Buffers.cpp: image slots painted texel by texel. Every change marks the slot so that its texture
// is uploaded again the next time a render draws it.
#include "Internals.h"

#include <cmath>
#include <cstring>
#include <utility>

static const int MaxBufferSide = 4096;

// A slot read from: a file image whose pixels went to its texture gets them back first.
static bool Readable(int n)
{
    if (n < 0 || n > 104 || iSize[n] <= 0) return false;
    ImagePixels(n);
    return Image[n].size() >= (size_t)iSize[n] * iSize[n] * 4;
}

// A slot painted on: from now on its pixels are its own and stay.
static bool Painted(int n)
{
    KeepPixels(n);
    return Readable(n);
}

static float Clamp255(float v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

static int ClampByte(float v)
{
    if (v < 0) return 0;
    if (v > 255) return 255;
    return (int)v;
}

static unsigned char* Texel(int n, int x, int y) { return &Image[n][((size_t)y * iSize[n] + x) * 4]; }

static bool Inside(int n, double x, double y) { return x >= 0 && y >= 0 && x < iSize[n] && y < iSize[n]; }

void ZARNSys::Buffer_Create(int n, int size)
{
    if (n < 0 || n > 100) return;
    if (size < 1 || size > MaxBufferSide) {
        Debuglog(fstrSys("Buffer %i not created: size %i is outside 1..%i", n, size, MaxBufferSide));
        return;
    }
    Image[n].assign((size_t)size * size * 4, 0);
    ForgetBlur(n);  // a painted buffer has no companion: drawn blurred it shows nothing
    iSize[n] = iFramesW[n] = iFramesSquare[n] = size;
    iFramesWz[n] = 1.0f;
    iFrames[n] = 1;
    iSizeScaled[n] = (float)size / CanvasTargetWidth;
    Buffer_Fill(n, 0, 0, 0, 0);
}

void ZARNSys::Buffer_Fill(int n, int r, int g, int b, int a)
{
    if (!Painted(n)) return;
    unsigned char c[4] = {(unsigned char)ClampByte((float)r), (unsigned char)ClampByte((float)g),
                          (unsigned char)ClampByte((float)b), (unsigned char)ClampByte((float)a)};
    size_t texels = (size_t)iSize[n] * iSize[n];
    unsigned char* p = Image[n].data();
    for (size_t i = 0; i < texels; i++) memcpy(p + i * 4, c, 4);
    ImageChanged(n);
}

// Mixes toward the colour by alpha / 255 and leaves the texel opaque.
void ZARNSys::Buffer_Plot(int n, float x, float y, float r, float g, float b, float a)
{
    if (!Painted(n)) return;
    float c[3] = {Clamp255(r), Clamp255(g), Clamp255(b)};
    float al = Clamp255(a);
    double px = std::floor(x), py = std::floor(y);
    if (!Inside(n, px, py)) return;
    unsigned char* t = Texel(n, (int)px, (int)py);
    for (int i = 0; i < 3; i++) {
        float v = t[i] - (t[i] - c[i]) / 255.0f * al;
        if (v < 0) v = 0;
        t[i] = (unsigned char)v;
    }
    t[3] = 255;
    ImageChanged(n);
}

static void SetTexel(int n, double x, double y, const unsigned char* c)
{
    if (Inside(n, x, y)) memcpy(Texel(n, (int)x, (int)y), c, 4);
}

// One pass steps a whole number at a time along one axis; the first coordinate starts the walk
// (truncated) and the walk stops before the far end. Steps outside the buffer are skipped, so the
// walk is limited to the buffer's range, which also bounds it for huge coordinates.
static void LinePass(int n, double a1, double b1, double a2, double b2, bool alongX, const unsigned char* c)
{
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    if (!(a1 < a2)) return;  // no extent along this axis (a vertical line in the column pass)
    double start = std::trunc(a1);
    if (start < 0) start = 0;
    double stop = a2 < iSize[n] ? a2 : iSize[n];
    for (double i = start; i < stop; i++) {
        double other = std::floor((b2 - b1) / (a2 - a1) * (i - a1) + b1);
        if (alongX)
            SetTexel(n, i, other, c);
        else
            SetTexel(n, other, i, c);
    }
}

void ZARNSys::Buffer_Line(int n, float x1, float y1, float x2, float y2, float r, float g, float b, float a)
{
    if (!Painted(n)) return;
    unsigned char c[4] = {(unsigned char)ClampByte(r), (unsigned char)ClampByte(g), (unsigned char)ClampByte(b),
                          (unsigned char)ClampByte(a)};
    LinePass(n, x1, y1, x2, y2, true, c);
    LinePass(n, y1, x1, y2, x2, false, c);
    ImageChanged(n);
}

// Copies the opaque texels of one sprite frame; the frame starts inside its cell's 4-texel border.
void ZARNSys::Buffer_Tile(int n, int src, float x, float y, int frame)
{
    if (!Painted(n) || !Readable(src)) return;
    if (frame < 0 || frame >= iFrames[src] || iFramesW[src] <= 0) return;
    int s = iFramesSquare[src];
    int sx0 = (frame % iFramesW[src]) * (s + 8) + 4;
    int sy0 = (frame / iFramesW[src]) * (s + 8) + 4;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            double dx = std::trunc((double)x + i), dy = std::trunc((double)y + j);
            if (!Inside(n, dx, dy) || !Inside(src, sx0 + i, sy0 + j)) continue;
            const unsigned char* from = Texel(src, sx0 + i, sy0 + j);
            if (from[3] == 0) continue;
            memcpy(Texel(n, (int)dx, (int)dy), from, 4);
        }
    ImageChanged(n);
}

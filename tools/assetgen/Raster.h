// Raster.h: the small painting kit every picture of the game is drawn with.
//
// Pictures are float RGBA (straight alpha, 0..1). Shapes are inside-tests sampled on a grid per
// pixel: one sample gives the hard pixel-art edges of the sprites, more samples give the smooth
// edges of the big menu pictures. Nothing here reads a clock or a global random source, so every
// run paints the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct RGBA {
    float r = 0, g = 0, b = 0, a = 0;
};

inline RGBA Rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
RGBA Mix(RGBA x, RGBA y, float t);
RGBA Scale(RGBA c, float k);  // brightness, alpha kept
RGBA WithAlpha(RGBA c, float a);

struct Image {
    int w = 0, h = 0;
    std::vector<RGBA> px;
    Image() = default;
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_) {}
    bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    RGBA& At(int x, int y) { return px[size_t(y) * w + x]; }
    const RGBA& At(int x, int y) const { return px[size_t(y) * w + x]; }
    RGBA Get(int x, int y) const { return In(x, y) ? At(x, y) : RGBA{}; }
    void Over(int x, int y, RGBA c, float cover = 1.0f);  // source-over compositing
};

using Shape = std::function<bool(float, float)>;
using Paint = std::function<RGBA(float, float)>;

// Paints every pixel of the box whose samples fall inside the shape. ss = samples per axis.
void Fill(Image& im, const Shape& s, const Paint& p, int ss = 1, int x0 = 0, int y0 = 0, int x1 = -1,
          int y1 = -1);
inline void Fill(Image& im, const Shape& s, RGBA c, int ss = 1, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    Fill(im, s, [c](float, float) { return c; }, ss, x0, y0, x1, y1);
}

// Inside-tests in pixel coordinates (pixel centres are at +0.5).
Shape Ellipse(float cx, float cy, float rx, float ry, float rotDeg = 0);
Shape Disc(float cx, float cy, float r);
Shape Box(float x0, float y0, float x1, float y1);
Shape RoundBox(float x0, float y0, float x1, float y1, float r);
Shape Capsule(float x0, float y0, float x1, float y1, float r);
Shape Polygon(std::vector<float> xy);  // x0, y0, x1, y1, ...
Shape Ring(float cx, float cy, float rOut, float rIn);
Shape Star(float cx, float cy, float rOut, float rIn, int points, float rotDeg);
Shape Minus(Shape a, Shape b);
Shape Union(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// A lit ball: three tones by the light from the upper left plus a small highlight; the pixel-art
// shading of every round body in the sprites.
Paint BallShade(float cx, float cy, float rx, float ry, RGBA dark, RGBA mid, RGBA light, bool shine = true);
Paint VGradient(float y0, float y1, RGBA top, RGBA bottom);

// Dark 1-pixel outline around everything with alpha above half (8-neighbour, pixel-art style).
void Outline(Image& im, RGBA ink, bool diagonals = true);
// Soft outline for anti-aliased pictures: alpha of the outline is the neighbourhood maximum.
void SoftOutline(Image& im, RGBA ink, int radius);
// Copies src into dst at (x, y) with source-over.
void Blit(Image& dst, const Image& src, int x, int y);
Image FlipX(const Image& src);

// Deterministic random numbers (xorshift), seeded per picture.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float Unit() { return float(Next() >> 8) / float(1 << 24); }  // 0..1
    float Range(float a, float b) { return a + (b - a) * Unit(); }
    int Int(int a, int b) { return a + int(Next() % uint32_t(b - a + 1)); }
};

// Writes 8-bit RGBA PNG. Fully transparent pixels are stored as (0,0,0,0) and no visible pixel
// may hit the loaders' key colours (magenta or cyan), which would punch holes in it.
bool SavePNG(const std::string& path, const Image& im);
std::vector<unsigned char> ToBytes(const Image& im);

constexpr float kPi = 3.14159265358979f;
inline float Deg(float d) { return d * kPi / 180.0f; }

}  // namespace assetgen

// Raster.cpp: shapes, fills, outlines and the PNG writer of the asset generator.

#include "Raster.h"

#include <algorithm>

#include <lodepng.h>

namespace assetgen {

// Paints float pictures by asking functions about points. A Shape says whether a point is inside,
// a Paint gives its colour, and Fill samples the one and looks up the other, then hands each
// touched pixel to Image::Over, through which Blit and SoftOutline also blend. The outline
// functions work on a finished picture and read from a copy of it. Colours stay unrounded until
// SavePNG, where ToBytes clamps and rounds them to 8 bits.
RGBA Mix(RGBA x, RGBA y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

RGBA Scale(RGBA c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
RGBA WithAlpha(RGBA c, float a) { return {c.r, c.g, c.b, a}; }

// Pixels outside the picture are ignored, so callers may draw past the edges. The colour is
// divided by the resulting alpha because alpha is straight: half-covering red on an empty pixel
// gives alpha 0.5 and red (1 * 0.5) / 0.5 = 1, not a darkened 0.5.
void Image::Over(int x, int y, RGBA c, float cover)
{
    if (!In(x, y)) return;
    float sa = std::clamp(c.a * cover, 0.0f, 1.0f);
    if (sa <= 0) return;
    RGBA& d = At(x, y);
    float oa = sa + d.a * (1 - sa);
    if (oa <= 0) {
        d = {};
        return;
    }
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    d.a = oa;
}

// The box includes x1 and y1, and a negative value for either stands for the last column or row.
void Fill(Image& im, const Shape& s, const Paint& p, int ss, int x0, int y0, int x1, int y1)
{
    if (x1 < 0) x1 = im.w - 1;
    if (y1 < 0) y1 = im.h - 1;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, im.w - 1);
    y1 = std::min(y1, im.h - 1);
    const float inv = 1.0f / float(ss * ss);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int hits = 0;
            for (int j = 0; j < ss; j++)
                for (int i = 0; i < ss; i++)
                    if (s(x + (i + 0.5f) / ss, y + (j + 0.5f) / ss)) hits++;
            // The paint is asked once, at the pixel centre, even if only a corner is covered. With
            // ss = 4 and 10 of 16 samples inside, the cover is 0.625.
            if (hits) im.Over(x, y, p(x + 0.5f, y + 0.5f), hits * inv);
        }
}

Shape Ellipse(float cx, float cy, float rx, float ry, float rotDeg)
{
    float c = std::cos(Deg(rotDeg)), s = std::sin(Deg(rotDeg));
    return [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        // Turns the point back by the angle into the ellipse's own axes; as y runs down, a
        // positive rotDeg turns the shape clockwise on screen.
        float u = dx * c + dy * s, v = -dx * s + dy * c;
        return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0f;
    };
}

Shape Disc(float cx, float cy, float r) { return Ellipse(cx, cy, r, r); }

Shape Box(float x0, float y0, float x1, float y1)
{
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Shape RoundBox(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        // qx and qy tell how far the point lies beyond the corner centres. In a box 0..10 with r =
        // 3, point (1, 1) gives 2 and 2, and 8 <= 9 is inside; (0.5, 0.5) gives 12.5 and is
        // outside.
        float qx = std::max({x0 + r - x, 0.0f, x - (x1 - r)});
        float qy = std::max({y0 + r - y, 0.0f, y - (y1 - r)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && qx * qx + qy * qy <= r * r;
    };
}

Shape Capsule(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        float l2 = dx * dx + dy * dy;
        float t = l2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0f, 1.0f) : 0.0f;
        float ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
        return ex * ex + ey * ey <= r * r;
    };
}

Shape Polygon(std::vector<float> xy)
{
    return [xy](float x, float y) {
        bool in = false;
        size_t n = xy.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            // Even-odd rule: each edge crossed to the right of the point flips the answer. The
            // first test rejects level edges, so yj - yi is not zero when dividing.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}

Shape Ring(float cx, float cy, float rOut, float rIn)
{
    return [=](float x, float y) {
        float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= rOut * rOut && d2 >= rIn * rIn;
    };
}

Shape Star(float cx, float cy, float rOut, float rIn, int points, float rotDeg)
{
    std::vector<float> xy;
    for (int i = 0; i < points * 2; i++) {
        float r = (i % 2) ? rIn : rOut;
        // Tips and notches alternate every 180 / points degrees, 36 for five points, starting from
        // a tip that points straight up at rotDeg 0.
        float a = Deg(rotDeg + 180.0f * i / points);
        xy.push_back(cx + r * std::sin(a));
        xy.push_back(cy - r * std::cos(a));
    }
    return Polygon(xy);
}

Shape Minus(Shape a, Shape b) { return [=](float x, float y) { return a(x, y) && !b(x, y); }; }
Shape Union(Shape a, Shape b) { return [=](float x, float y) { return a(x, y) || b(x, y); }; }
Shape Intersect(Shape a, Shape b) { return [=](float x, float y) { return a(x, y) && b(x, y); }; }

Paint BallShade(float cx, float cy, float rx, float ry, RGBA dark, RGBA mid, RGBA light, bool shine)
{
    return [=](float x, float y) {
        float u = (x - cx) / rx, v = (y - cy) / ry;
        // light from the upper left: brighter towards (-0.45, -0.55)
        float lit = -(u * 0.55f + v * 0.65f);
        float hx = u + 0.38f, hy = v + 0.45f;
        // Tested first because the highlight lies wholly inside the light tone, which would
        // otherwise hide it.
        if (shine && hx * hx + hy * hy < 0.045f) return Mix(light, Rgb(255, 255, 255), 0.55f);
        if (lit > 0.25f) return light;
        // Dark falls on the far side and, on the shadow half, on the rim as well: the centre has
        // lit = 0 and is mid, (0.5, 0.5) has -0.6 and is dark.
        if (lit < -0.45f || (u * u + v * v > 0.8f && lit < 0.0f)) return dark;
        return mid;
    };
}

Paint VGradient(float y0, float y1, RGBA top, RGBA bottom)
{
    return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

void Outline(Image& im, RGBA ink, bool diagonals)
{
    // Without the copy, fresh ink would count as solid and the outline would spread across the
    // picture.
    Image src = im;
    for (int y = 0; y < im.h; y++)
        for (int x = 0; x < im.w; x++) {
            if (src.At(x, y).a > 0.5f) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    if (!dx && !dy) continue;
                    if (!diagonals && dx && dy) continue;
                    if (src.Get(x + dx, y + dy).a > 0.5f) {
                        edge = true;
                        break;
                    }
                }
            if (edge) im.At(x, y) = ink;
        }
}

void SoftOutline(Image& im, RGBA ink, int radius)
{
    Image src = im;
    for (int y = 0; y < im.h; y++)
        for (int x = 0; x < im.w; x++) {
            float m = 0;
            for (int dy = -radius; dy <= radius; dy++)
                for (int dx = -radius; dx <= radius; dx++) {
                    float d = std::sqrt(float(dx * dx + dy * dy));
                    if (d > radius + 0.5f) continue;
                    // The weight fades over the last pixel: with radius 2, distance 2 counts 0.5
                    // and distance 2.24 counts 0.26.
                    float w = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
                    m = std::max(m, src.Get(x + dx, y + dy).a * w);
                }
            if (m <= 0) continue;
            RGBA top = src.At(x, y);
            // The ink goes underneath with alpha m, replacing ink's own alpha, and the old pixel
            // is blended back on top.
            RGBA base = WithAlpha(ink, m);
            im.At(x, y) = base;
            im.Over(x, y, top);
        }
}

void Blit(Image& dst, const Image& src, int x, int y)
{
    for (int j = 0; j < src.h; j++)
        for (int i = 0; i < src.w; i++) dst.Over(x + i, y + j, src.At(i, j));
}

Image FlipX(const Image& src)
{
    Image out(src.w, src.h);
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++) out.At(src.w - 1 - x, y) = src.At(x, y);
    return out;
}

static unsigned char Byte(float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

std::vector<unsigned char> ToBytes(const Image& im)
{
    std::vector<unsigned char> out(size_t(im.w) * im.h * 4);
    for (size_t i = 0; i < im.px.size(); i++) {
        unsigned char r = Byte(im.px[i].r), g = Byte(im.px[i].g), b = Byte(im.px[i].b), a = Byte(im.px[i].a);
        if (a == 0) r = g = b = 0;
        // keep clear of the two key colours (red>250, green<=4, blue>250 and red<=4, green>250, blue>250)
        if (a && b > 250 && ((r > 250 && g <= 4) || (r <= 4 && g > 250))) b = 250;
        out[i * 4 + 0] = r;
        out[i * 4 + 1] = g;
        out[i * 4 + 2] = b;
        out[i * 4 + 3] = a;
    }
    return out;
}

bool SavePNG(const std::string& path, const Image& im)
{
    std::vector<unsigned char> png;
    lodepng::State state;
    // always RGBA 8: the same picture gives the same file whatever colours it happens to use
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGBA;
    state.info_png.color.bitdepth = 8;
    // Left on, lodepng could store the picture in a smaller colour type than the one set above.
    state.encoder.auto_convert = 0;
    if (lodepng::encode(png, ToBytes(im), unsigned(im.w), unsigned(im.h), state)) return false;
    return lodepng::save_file(png, path) == 0;
}

}  // namespace assetgen

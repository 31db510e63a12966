// AppIcon.cpp: the application icon: the hero jumping over a grassy hill on a tile of night sky.
//
// Desktops want it at several sizes. Each size is painted at its own resolution on a 32-unit
// grid, and the 32-pixel hero sprite is resampled by area, so integer sizes keep its exact pixels
// and small ones stay crisp instead of being shrunk from one big picture.
#include "AssetGen.h"
#include "SpriteFrames.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Each target pixel averages the source area it covers, weighted by alpha so transparent pixels
// lend no colour to the edges.
Image ResampleByArea(const Image& src, int n)
{
    Image out(n, n);
    const float k = float(src.w) / n;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float x0 = x * k, x1 = (x + 1) * k, y0 = y * k, y1 = (y + 1) * k;
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = int(std::floor(y0)); sy < int(std::ceil(y1)); sy++)
                for (int sx = int(std::floor(x0)); sx < int(std::ceil(x1)); sx++) {
                    float w = (std::min(x1, sx + 1.0f) - std::max(x0, float(sx))) *
                              (std::min(y1, sy + 1.0f) - std::max(y0, float(sy)));
                    RGBA c = src.Get(sx, sy);
                    r += c.r * c.a * w;
                    g += c.g * c.a * w;
                    b += c.b * c.a * w;
                    a += c.a * w;
                }
            if (a <= 0) continue;
            out.At(x, y) = RGBA{r / a, g / a, b / a, a / (k * k)};
        }
    return out;
}

}  // namespace

Image MakeAppIcon(int n)
{
    Image im(n, n);
    const float u = n / 32.0f;  // one unit of the 32-unit design grid
    const int ss = 4;           // smooth edges for the tile and the hill; the sprite keeps its own
    Shape tile = RoundBox(0.5f * u, 0.5f * u, n - 0.5f * u, n - 0.5f * u, 6 * u);
    Fill(im, tile, VGradient(0, float(n), pal::Night, pal::Dusk), ss);
    const float stars[][2] = {{6.5f, 7.0f}, {25.0f, 5.5f}, {27.5f, 14.0f}};
    if (n >= 48)  // stars only where they are more than a speck
        for (const auto& p : stars) Fill(im, Star(p[0] * u, p[1] * u, 1.6f * u, 0.6f * u, 4, 0), pal::Gold, ss);
    Fill(im, Intersect(tile, Ellipse(16 * u, 36 * u, 24 * u, 11 * u)), VGradient(25 * u, 32 * u, pal::Grass, pal::GrassDark), ss);
    Blit(im, ResampleByArea(PlayerSprite(FramePlayerAir), n), 0, 0);
    return im;
}

}  // namespace assetgen

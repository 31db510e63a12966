// Which texels of a frame the renderer keeps: the tight rectangle of texels with alpha above 0,
// one texel more for linear filtering (the whole axis where a single image wraps), and whether
// they are all opaque. A rectangle that is too small loses visible texels; one that is called
// opaque while it is not draws transparent texels without blending.
#include "TestSupport.h"
#include "Glfw3/Trim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A side x side RGBA texture whose texel (x, y) has the alpha alpha(x, y) and a colour.
std::vector<unsigned char> Texture(int side, const std::function<int(int, int)>& alpha)
{
    std::vector<unsigned char> px((size_t)side * side * 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            unsigned char* p = &px[((size_t)y * side + x) * 4];
            p[0] = 200, p[1] = 100, p[2] = 50, p[3] = (unsigned char)alpha(x, y);
        }
    return px;
}

std::string Show(const TexelRect& r)
{
    return "[" + std::to_string(r.x0) + "," + std::to_string(r.x1) + ")x[" + std::to_string(r.y0) + "," +
           std::to_string(r.y1) + ")";
}

bool Same(const TexelRect& a, const TexelRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// A 16 x 16 sheet of four 8 x 8 cells, two to a row: cell k starts at ((k % 2) * 8, (k / 2) * 8).
int SheetAlpha(int x, int y)
{
    int k = (y / 8) * 2 + x / 8, cx = x % 8, cy = y % 8;
    switch (k) {
    case 0: return 0;                                                  // nothing visible
    case 1: return cx == 3 && cy == 5 ? 255 : 0;                       // one opaque texel
    case 2: return cx >= 1 && cx < 7 && cy >= 2 && cy < 4 ? (cx == 6 ? 128 : 255) : 0;  // one half-clear texel
    default: return cx < 2 && cy >= 6 ? 255 : 0;                       // against the cell's corner
    }
}

TEST(Trim, SheetFramesKeepTheirVisibleTexels)
{
    std::vector<unsigned char> px = Texture(16, SheetAlpha);
    TextureTrim t;
    TrimFrames(px.data(), 16, 8, 2, 4, t);
    ASSERT_EQ(t.frames.size(), 4u);
    struct Row {
        const char* name;
        TexelRect sharp, smooth;
        bool sharpOpaque;
    } rows[] = {
        {"empty cell", {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"one texel", {3, 5, 4, 6}, {2, 4, 5, 7}, true},
        {"half-clear texel", {1, 2, 7, 4}, {0, 1, 8, 5}, false},
        // Another cell's texels are never read: the margin stops at the cell's edges.
        {"corner", {0, 6, 2, 8}, {0, 5, 3, 8}, true},
    };
    for (int k = 0; k < 4; k++) {
        const Row& r = rows[k];
        const FrameTrim& f = t.frames[k];
        EXPECT_TRUE(Same(f.sharp, r.sharp)) << r.name << ": sharp " << Show(f.sharp);
        EXPECT_TRUE(Same(f.smooth, r.smooth)) << r.name << ": smooth " << Show(f.smooth);
        EXPECT_EQ(f.sharpOpaque, r.sharpOpaque) << r.name;
        EXPECT_FALSE(f.smoothOpaque) << r.name << ": linear filtering reads the transparent margin";
    }
}

// A single image is its own cell, and linear filtering wraps around it.
TEST(Trim, SingleImagesWrapUnderLinearFiltering)
{
    struct Row {
        const char* name;
        std::function<int(int, int)> alpha;
        TexelRect sharp, smooth;
        bool sharpOpaque, smoothOpaque;
    } rows[] = {
        {"opaque whole", [](int, int) { return 255; }, {0, 0, 8, 8}, {0, 0, 8, 8}, true, true},
        {"almost opaque", [](int x, int y) { return x == 7 && y == 7 ? 254 : 255; }, {0, 0, 8, 8}, {0, 0, 8, 8},
         false, false},
        // Texels on the left edge show on the right one when filtered: that axis stays whole.
        {"left edge", [](int x, int y) { return x == 0 && y >= 3 && y < 5 ? 255 : 0; }, {0, 3, 1, 5}, {0, 2, 8, 6},
         true, false},
        {"inside", [](int x, int y) { return x >= 2 && x < 5 && y == 4 ? 255 : 0; }, {2, 4, 5, 5}, {1, 3, 6, 6},
         true, false},
    };
    for (const Row& r : rows) {
        std::vector<unsigned char> px = Texture(8, r.alpha);
        TextureTrim t;
        TrimFrames(px.data(), 8, 8, 1, 1, t);
        ASSERT_EQ(t.frames.size(), 1u) << r.name;
        const FrameTrim& f = t.frames[0];
        EXPECT_TRUE(Same(f.sharp, r.sharp)) << r.name << ": sharp " << Show(f.sharp);
        EXPECT_TRUE(Same(f.smooth, r.smooth)) << r.name << ": smooth " << Show(f.smooth);
        EXPECT_EQ(f.sharpOpaque, r.sharpOpaque) << r.name;
        EXPECT_EQ(f.smoothOpaque, r.smoothOpaque) << r.name;
    }
}

// Frames the texture cannot hold, and layouts that make no sense, are empty rather than read
// outside the pixels.
TEST(Trim, FramesOutsideTheTextureAreEmpty)
{
    std::vector<unsigned char> px = Texture(16, [](int, int) { return 255; });
    TextureTrim t;
    TrimFrames(px.data(), 16, 8, 2, 6, t);
    ASSERT_EQ(t.frames.size(), 6u);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Same(t.frames[k].sharp, {0, 0, 8, 8})) << "frame " << k;
    for (int k = 4; k < 6; k++) EXPECT_TRUE(t.frames[k].sharp.Empty()) << "frame " << k << " lies below the texture";
    TrimFrames(px.data(), 16, 32, 1, 1, t);
    EXPECT_TRUE(t.frames[0].sharp.Empty()) << "a cell larger than the texture";
}

// The slot form reads the image table: a loaded buffer's frame follows its painted pixels.
TEST(Trim, ImageSlotsFollowTheirPixels)
{
    const int slot = 77;
    ThisGame.CreateBuffer(slot, 16);
    TextureTrim t;
    TrimImage(slot, false, t);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_TRUE(t.frames[0].sharp.Empty()) << "a new buffer is clear";
    ThisGame.SetCol(255, 0, 0, 1);
    ThisGame.BufferPlot(slot, 9, 4);
    TrimImage(slot, false, t);
    EXPECT_TRUE(Same(t.frames[0].sharp, {9, 4, 10, 5})) << Show(t.frames[0].sharp);
    EXPECT_TRUE(t.frames[0].sharpOpaque);
    TrimImage(200, false, t);
    EXPECT_TRUE(t.frames.empty()) << "slot numbers outside the table";
}

}  // namespace

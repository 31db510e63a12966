// Trim.h: which texels of each frame can change a pixel, found once per version of an image's
// pixels, so the renderer draws only that part of a frame's quad.
//
// Texels with alpha 0 leave the screen as it is under blend modes 1 and 2; a quad cut down to the
// rest draws the same picture with fewer fragments. Linear filtering reads half a texel further,
// so its rectangle keeps one texel more on every side.
#pragma once

#include <cstdint>
#include <vector>

// Texels [x0, x1) x [y0, y1), counted from the frame cell's top-left corner.
struct TexelRect {
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

struct FrameTrim {
    TexelRect sharp;    // the tight rectangle of texels with alpha above 0 (nearest filtering)
    TexelRect smooth;   // sharp plus one texel on each side, inside the cell (linear filtering)
    bool sharpOpaque;   // every texel of sharp has alpha 255
    bool smoothOpaque;  // everything linear filtering reads over smooth has alpha 255
};

// The frames of one texture: a side x side RGBA texture cut in cells of `cell` texels, `perRow`
// cells to a row in reading order.
struct TextureTrim {
    int side = 0, cell = 0, perRow = 0;
    std::vector<FrameTrim> frames;
};

// Finds the rectangles of the first `frames` frames of the texture `px`.
void TrimFrames(const unsigned char* px, int side, int cell, int perRow, int frames, TextureTrim& out);

// The trim of image n, or of its blurred companion, computed from their pixels now. The renderer
// calls it whenever a slot's pixels have changed (ImageChanged, BlurChanged) before its next draw.
void TrimImage(int n, bool blur, TextureTrim& out);

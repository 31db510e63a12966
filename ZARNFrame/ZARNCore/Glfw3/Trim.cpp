// Trim.cpp: the rectangles of texels that can change a pixel, per frame of an image (see Trim.h).
//
// One pass over each frame's cell; done when an image's pixels change, never per draw.
#include "Trim.h"

#include "Internals.h"

#include <algorithm>

static const unsigned char Opaque = 255;

static FrameTrim TrimCell(const unsigned char* px, int side, int cx, int cy, int cell)
{
    int x0 = cell, y0 = cell, x1 = 0, y1 = 0;
    bool opaque = true;
    for (int y = 0; y < cell; y++) {
        const unsigned char* row = px + ((size_t)(cy + y) * side + cx) * 4;
        for (int x = 0; x < cell; x++) {
            unsigned char a = row[x * 4 + 3];
            if (a == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
        }
    }
    FrameTrim t{};
    if (x0 >= x1) return t;  // nothing visible: both rectangles empty
    for (int y = y0; y < y1 && opaque; y++)
        for (int x = x0; x < x1 && opaque; x++) opaque = px[((size_t)(cy + y) * side + cx + x) * 4 + 3] == Opaque;
    t.sharp = {(uint16_t)x0, (uint16_t)y0, (uint16_t)x1, (uint16_t)y1};
    // A cell that is the whole texture wraps under linear filtering: visible texels on one edge
    // show along the opposite one, so such an axis keeps its full extent.
    bool wraps = cell == side;
    bool wholeX = wraps && (x0 == 0 || x1 == cell), wholeY = wraps && (y0 == 0 || y1 == cell);
    t.smooth = {(uint16_t)(wholeX ? 0 : std::max(x0 - 1, 0)), (uint16_t)(wholeY ? 0 : std::max(y0 - 1, 0)),
                (uint16_t)(wholeX ? cell : std::min(x1 + 1, cell)), (uint16_t)(wholeY ? cell : std::min(y1 + 1, cell))};
    t.sharpOpaque = opaque;
    // Linear filtering reads the transparent margin, except in an image that is one opaque whole.
    bool whole = x0 == 0 && y0 == 0 && x1 == cell && y1 == cell && wraps;
    t.smoothOpaque = opaque && whole;
    return t;
}

void TrimFrames(const unsigned char* px, int side, int cell, int perRow, int frames, TextureTrim& out)
{
    out.side = side;
    out.cell = cell;
    out.perRow = perRow;
    out.frames.assign(frames > 0 ? frames : 0, FrameTrim{});
    if (cell <= 0 || perRow <= 0 || cell > side) return;
    for (int f = 0; f < frames; f++) {
        int cx = (f % perRow) * cell, cy = (f / perRow) * cell;
        if (cx + cell > side || cy + cell > side) break;  // frames past the texture stay empty
        out.frames[f] = TrimCell(px, side, cx, cy, cell);
    }
}

void TrimImage(int n, bool blur, TextureTrim& out)
{
    out = TextureTrim();
    if (n < 0 || n > 104 || ASys.iFrames[n] < 0 || iSize[n] <= 0) return;
    int side = iSize[n];
    if (!blur) ImagePixels(n);  // a file image's pixels may have left for its texture
    const std::vector<unsigned char>& px = blur ? ImageBlur[n] : Image[n];
    if (px.size() < (size_t)side * side * 4) return;
    int cell = (int)(iFramesWz[n] * side + 0.5f);
    TrimFrames(px.data(), side, cell, iFramesW[n], ASys.iFrames[n], out);
}

// Font.cpp: the "entplain" glyph sheet, rasterised from DejaVu Sans Bold and DejaVu Sans Mono Bold.
//
// The text pen advances by (width - 1) after each glyph and starts 14 pixels into the string, so a
// glyph's ink belongs in the box [cell centre - 14, cell centre - 14 + width - 1]. Each glyph is
// scaled horizontally to fill that box less one pixel of air, with a common em size and
// baseline; whichever of the two faces needs the least stretching draws it (the monospaced
// face gives the wide serifed I, the proportional one the thin i and l).

#include <algorithm>
#include <cstdio>

#include <stb_truetype.h>

#include "AssetGen.h"
#include "FontWidths.h"

namespace assetgen {

namespace {

struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
};
Face gSans, gMono;

bool LoadFace(Face& f, const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    std::fseek(fp, 0, SEEK_END);
    long n = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    if (n <= 0) {
        std::fclose(fp);
        return false;
    }
    f.data.resize(size_t(n));
    size_t got = std::fread(f.data.data(), 1, f.data.size(), fp);
    std::fclose(fp);
    if (got != f.data.size()) return false;
    f.ok = stbtt_InitFont(&f.info, f.data.data(), stbtt_GetFontOffsetForIndex(f.data.data(), 0)) != 0;
    return f.ok;
}

constexpr float kEm = 24.0f;       // em size in pixels: capitals about 17 pixels high
constexpr int kBaseline = 24;      // baseline row inside the 32-pixel cell
constexpr float kMinCover = 0.08f; // fainter coverage is dropped so the outline stays tight

// Target width of a glyph's ink including its outline: the advance less a pixel of air, but
// the narrow glyphs (i, l, !, ...) keep a three-pixel stem so they survive drawing at half size.
int InkWidth(int code)
{
    int adv = fontw[code - 32] - 1;
    return adv <= 4 ? adv + 1 : adv - 1;
}

// Renders one glyph's white body and returns its coverage in a 32 x 32 grid.
std::vector<float> GlyphCoverage(int code)
{
    std::vector<float> cov(kGlyphCell * kGlyphCell, 0.0f);
    int inkW = InkWidth(code);
    int bodyW = inkW - 2;  // one outline pixel each side
    Face* best = nullptr;
    float bestErr = 1e9f, bestStretch = 1;
    for (Face* f : {&gSans, &gMono}) {
        int x0, y0, x1, y1;
        if (!f->ok || !stbtt_GetCodepointBox(&f->info, code, &x0, &y0, &x1, &y1)) continue;
        float sy = stbtt_ScaleForMappingEmToPixels(&f->info, kEm);
        float natural = (x1 - x0) * sy;
        if (natural <= 0.5f) continue;
        float stretch = bodyW / natural;
        float err = std::fabs(std::log(stretch));
        if (err < bestErr) bestErr = err, best = f, bestStretch = stretch;
    }
    if (!best) return cov;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&best->info, code, &x0, &y0, &x1, &y1);
    float sy = stbtt_ScaleForMappingEmToPixels(&best->info, kEm);
    float sx = sy * bestStretch;
    // shift so that the ink's left edge lands exactly on a pixel boundary
    float left = x0 * sx;
    float shiftX = std::ceil(left) - left;
    int bx0, by0, bx1, by1;
    stbtt_GetCodepointBitmapBoxSubpixel(&best->info, code, sx, sy, shiftX, 0, &bx0, &by0, &bx1, &by1);
    int bw = bx1 - bx0, bh = by1 - by0;
    if (bw <= 0 || bh <= 0) return cov;
    std::vector<unsigned char> bmp(size_t(bw) * bh);
    stbtt_MakeCodepointBitmapSubpixel(&best->info, bmp.data(), bw, bh, bw, sx, sy, shiftX, 0, code);
    // centre the ink in the advance box; the spare pixel (or the overhang) goes to the right
    int spare = fontw[code - 32] - 1 - inkW;
    int inkLeft = kGlyphBoxLeft + int(std::floor(spare / 2.0));
    int ox = inkLeft + 1, oy = kBaseline + by0;
    for (int j = 0; j < bh; j++)
        for (int i = 0; i < bw && i < bodyW + 1; i++) {
            int x = ox + i, y = oy + j;
            if (x < 1 || y < 1 || x >= kGlyphCell - 1 || y >= kGlyphCell - 1) continue;
            float c = bmp[size_t(j) * bw + i] / 255.0f;
            // the body may not spill past its box: stb's box can be one pixel wider than the ink
            if (i >= bodyW) c = 0;
            cov[size_t(y) * kGlyphCell + x] = c < kMinCover ? 0.0f : c;
        }
    return cov;
}

}  // namespace

bool LoadFonts(const std::string& dir)
{
    bool a = LoadFace(gSans, dir + "/DejaVuSans-Bold.ttf");
    bool b = LoadFace(gMono, dir + "/DejaVuSansMono-Bold.ttf");
    return a && b;
}

Image MakeFontSheet()
{
    const int rows = (96 + kFontColumns - 1) / kFontColumns;
    Image sheet(kFontColumns * kGlyphCell, rows * kGlyphCell);
    const RGBA ink = Rgb(16, 12, 28);
    for (int code = 33; code < 127; code++) {
        std::vector<float> cov = GlyphCoverage(code);
        int k = code - 32, cx = (k % kFontColumns) * kGlyphCell, cy = (k / kFontColumns) * kGlyphCell;
        for (int y = 0; y < kGlyphCell; y++)
            for (int x = 0; x < kGlyphCell; x++) {
                float c = cov[size_t(y) * kGlyphCell + x];
                float ring = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int u = x + dx, v = y + dy;
                        if (u < 0 || v < 0 || u >= kGlyphCell || v >= kGlyphCell) continue;
                        ring = std::max(ring, cov[size_t(v) * kGlyphCell + u]);
                    }
                // a solid outline wherever the body is near, so text reads on any background
                float a = std::max(c, ring > 0 ? std::min(1.0f, ring * 2.0f) : 0.0f);
                if (a <= 0) continue;
                RGBA out = Mix(ink, pal::White, a > 0 ? c / a : 0);
                out.a = a;
                sheet.At(cx + x, cy + y) = out;
            }
    }
    return sheet;
}

Coverage RenderWord(const std::string& text, float px, float tracking, std::vector<int>* letterStarts)
{
    Coverage out;
    if (!gSans.ok) return out;
    const stbtt_fontinfo* f = &gSans.info;
    float s = stbtt_ScaleForMappingEmToPixels(f, px);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(f, &asc, &desc, &gap);
    int base = int(std::ceil(asc * s));
    // measure, then draw each letter into its place
    float pen = 0;
    std::vector<float> pens;
    for (size_t i = 0; i < text.size(); i++) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(f, text[i], &adv, &lsb);
        pens.push_back(pen);
        pen += adv * s + tracking;
        if (i + 1 < text.size()) pen += stbtt_GetCodepointKernAdvance(f, text[i], text[i + 1]) * s;
    }
    out.w = int(std::ceil(pen - tracking)) + 4;
    out.h = int(std::ceil((asc - desc) * s)) + 4;
    out.v.assign(size_t(out.w) * out.h, 0.0f);
    for (size_t i = 0; i < text.size(); i++) {
        int x0, y0, x1, y1;
        float fx = pens[i] - std::floor(pens[i]);
        stbtt_GetCodepointBitmapBoxSubpixel(f, text[i], s, s, fx, 0, &x0, &y0, &x1, &y1);
        int bw = x1 - x0, bh = y1 - y0;
        if (letterStarts) letterStarts->push_back(int(std::floor(pens[i])) + 2 + x0);
        if (bw <= 0 || bh <= 0) continue;
        std::vector<unsigned char> bmp(size_t(bw) * bh);
        stbtt_MakeCodepointBitmapSubpixel(f, bmp.data(), bw, bh, bw, s, s, fx, 0, text[i]);
        int ox = int(std::floor(pens[i])) + 2 + x0, oy = base + 2 + y0;
        for (int j = 0; j < bh; j++)
            for (int k = 0; k < bw; k++) {
                int x = ox + k, y = oy + j;
                if (x < 0 || y < 0 || x >= out.w || y >= out.h) continue;
                float& d = out.v[size_t(y) * out.w + x];
                d = std::max(d, bmp[size_t(j) * bw + k] / 255.0f);
            }
    }
    return out;
}

}  // namespace assetgen

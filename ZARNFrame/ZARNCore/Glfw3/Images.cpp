// Images.cpp: decoding PNG files into image slots: single images, and sprite sheets repacked into
// a power-of-two texture with a transparent 4-texel border around every frame.
//
// Files are outside input: sizes are checked before anything is allocated or indexed.
#include "ZARN_glfw3.h"

#include <lodepng.h>

#include <cstdio>
#include <cstring>

std::vector<unsigned char> Image[105];
std::vector<unsigned char> ImageBlur[105];
int iSize[105];
int iFramesW[105];
float iFramesWz[105];

static const int CellBorder = 4;
static const unsigned MaxFileSide = 16384;   // larger PNGs are refused before decoding
static const int MaxTextureSide = 4096;      // a sheet's texture never grows past this

void ZARNSys::SysInitImages()
{
    for (int n = 0; n < 105; n++) {
        iFrames[n] = -1;
        iSize[n] = 0;
        iFramesW[n] = 0;
        iFramesWz[n] = 0;
    }
}

static bool KeyColour(const unsigned char* p)
{
    bool magenta = p[0] > 250 && p[1] <= 4 && p[2] > 250;
    bool cyan = p[0] <= 4 && p[1] > 250 && p[2] > 250;
    return magenta || cyan;
}

// Power of two for the fixed-function upload; widths already above 2048 are kept as they are.
static int SheetSide(int width)
{
    if (width > 2048) return width;
    int side = 64;
    while (side < width) side *= 2;
    return side;
}

// Transparent texels take the colour of their opaque neighbours, so linear filtering does not pull
// black into sprite edges. Only alpha-0 texels change and only non-zero ones are read.
static void BleedEdges(std::vector<unsigned char>& img, int side)
{
    for (int y = 1; y <= side - 2; y++) {
        for (int x = 1; x <= side - 2; x++) {
            unsigned char* p = &img[((size_t)y * side + x) * 4];
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    if (dx == 0 && dy == 0) continue;
                    const unsigned char* q = &img[((size_t)(y + dy) * side + (x + dx)) * 4];
                    if (q[3] == 0) continue;
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                    count++;
                }
            for (int c = 0; c < 3; c++) p[c] = count ? (unsigned char)(sum[c] / count) : 0;
        }
    }
}

// A 5-tap binomial blur (1 4 6 4 1) across, then down, over all four channels, edges clamped. It
// reaches two texels, so a sheet frame's glow stays inside its own transparent border.
void BlurImage(int n)
{
    if (n < 0 || n > 104) return;
    int side = iSize[n];
    size_t bytes = (size_t)side * side * 4;
    if (side <= 0 || Image[n].size() < bytes) return;
    ImageBlur[n].assign(bytes, 0);
    static const int k[5] = {1, 4, 6, 4, 1};
    std::vector<unsigned short> across(bytes);
    const unsigned char* src = Image[n].data();
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            for (int c = 0; c < 4; c++) {
                int sum = 0;
                for (int t = -2; t <= 2; t++) {
                    int xx = x + t < 0 ? 0 : (x + t >= side ? side - 1 : x + t);
                    sum += k[t + 2] * src[((size_t)y * side + xx) * 4 + c];
                }
                across[((size_t)y * side + x) * 4 + c] = (unsigned short)sum;  // at most 16 x 255
            }
    unsigned char* dst = ImageBlur[n].data();
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            for (int c = 0; c < 4; c++) {
                int sum = 0;
                for (int t = -2; t <= 2; t++) {
                    int yy = y + t < 0 ? 0 : (y + t >= side ? side - 1 : y + t);
                    sum += k[t + 2] * across[((size_t)yy * side + x) * 4 + c];
                }
                dst[((size_t)y * side + x) * 4 + c] = (unsigned char)((sum + 128) / 256);
            }
}

static void InstallSingle(ZARNSys& sys, int n, const std::vector<unsigned char>& px, unsigned sprite)
{
    Image[n].assign((size_t)sprite * sprite * 4, 0);
    for (size_t i = 0; i < (size_t)sprite * sprite; i++) {
        const unsigned char* p = &px[i * 4];
        if (KeyColour(p)) continue;  // all four bytes stay 0
        memcpy(&Image[n][i * 4], p, 4);
    }
    sys.Debuglog(sys.fstrSys("    Loaded %ix%i Image", sprite, sprite));
    sys.iFrames[n] = 1;
    iFramesW[n] = (int)sprite;
    iFramesWz[n] = 1.0f;
    iSize[n] = (int)sprite;
    sys.iFramesSquare[n] = (int)sprite;
    sys.iSizeScaled[n] = (float)sprite / sys.CanvasTargetWidth;
}

static void InstallSheet(ZARNSys& sys, int n, std::vector<unsigned char>& px, unsigned w, unsigned h,
                         unsigned sprite, const char* path)
{
    for (size_t i = 0; i < (size_t)w * h; i++)
        if (KeyColour(&px[i * 4])) px[i * 4 + 3] = 0;

    int cell = (int)sprite + 2 * CellBorder;
    int across = (int)(w / sprite), down = (int)(h / sprite);
    int frames = across * down;
    int side = SheetSide(across * cell);
    if (side > MaxTextureSide) {
        sys.Debuglog(sys.fstrSys("Image rejected: %s is %ux%u, too wide a sheet for sprites of %u", path, w,
                                 h, sprite));
        return;
    }
    // Only the width sizes the texture; a tall sheet's frames may need more rows of cells than
    // that, so the texture grows until they all fit.
    while ((frames + side / cell - 1) / (side / cell) * cell > side && side < MaxTextureSide) {
        int pow2 = 64;
        while (pow2 <= side) pow2 *= 2;
        side = pow2 > MaxTextureSide ? MaxTextureSide : pow2;
    }
    int perRow = side / cell;
    int kept = frames;
    if (kept > perRow * (side / cell)) {
        kept = perRow * (side / cell);
        sys.Debuglog(sys.fstrSys("Image %s: only %i of its %i frames fit the texture", path, kept, frames));
    }

    sys.Debuglog(sys.fstrSys("    Loaded Spritesheet of %i x %ix%i sprites", frames, sprite, sprite));
    Image[n].assign((size_t)side * side * 4, 0);
    ImageBlur[n].assign((size_t)side * side * 4, 0);
    sys.iFrames[n] = kept;
    iFramesW[n] = perRow;
    iFramesWz[n] = (float)cell / (float)side;
    iSize[n] = side;
    sys.iFramesSquare[n] = (int)sprite;
    sys.iSizeScaled[n] = (float)cell / sys.CanvasTargetWidth;

    for (int k = 0; k < kept; k++) {
        int sx = (k % across) * (int)sprite, sy = (k / across) * (int)sprite;
        int tx = (k % perRow) * cell + CellBorder, ty = (k / perRow) * cell + CellBorder;
        for (int row = 0; row < (int)sprite; row++)
            memcpy(&Image[n][((size_t)(ty + row) * side + tx) * 4], &px[((size_t)(sy + row) * w + sx) * 4],
                   (size_t)sprite * 4);
    }
    BleedEdges(Image[n], side);
}

void ZARNSys::GetPNG(int n, const char* path, unsigned sprite)
{
    if (n < 0 || n > 99) {
        printf("Image number out of bounds");
        fflush(stdout);
        return;
    }
    iFrames[n] = -1;

    std::vector<unsigned char> file, px;
    unsigned w = 0, h = 0;
    unsigned err = lodepng::load_file(file, path);
    if (err == 0) {
        LodePNGState state;
        lodepng_state_init(&state);
        err = lodepng_inspect(&w, &h, &state, file.data(), file.size());
        lodepng_state_cleanup(&state);
    }
    if (err == 0 && (w > MaxFileSide || h > MaxFileSide)) {
        Debuglog(fstrSys("Image rejected: %s is %ux%u, larger than %u on a side", path, w, h, MaxFileSide));
        return;
    }
    if (err == 0) err = lodepng::decode(px, w, h, file, LCT_RGBA, 8);
    if (err != 0) {
        Debuglog("OMGERRORZ");
        return;
    }

    if (sprite == 0) {
        Debuglog(fstrSys("Image rejected: %s, sprite side 0", path));
    } else if (sprite >= w) {
        // A single image is exactly sprite x sprite; anything else would be read out of bounds.
        if (w != sprite || h != sprite) {
            Debuglog(fstrSys("Image rejected: %s is %ux%u, not a square image of side %u", path, w, h, sprite));
            return;
        }
        InstallSingle(*this, n, px, sprite);
    } else {
        InstallSheet(*this, n, px, w, h, sprite, path);
    }
    if (iFrames[n] < 0) return;
    ImageBlur[n].assign(Image[n].size(), 0);
    BlurImage(n);
    ImageChanged(n);
}

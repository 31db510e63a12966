// Grab.cpp: reading the framebuffer into image slots (100 screenshot, 101 scratch, 102 the grabbed
// screen) and writing PNG files.
//
// A capture must show the frame last rendered. Inside a render it reads the back buffer before the
// swap. The front buffer cannot be relied on (software GL on X reads it back empty) and the back
// buffer is undefined after a swap, so a capture between renders first draws the last frame again.
#include "Internals.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

static const int MaxGrabSide = 4096;

// Rows bottom to top, as OpenGL reads them. Without a window there is nothing to read: black.
static void ReadFramebuffer(std::vector<unsigned char>& out, int w, int h)
{
    out.assign((size_t)w * h * 4, 0);
    if (window == nullptr || w <= 0 || h <= 0) return;
    RedrawLastFrame();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

// Smallest power of two holding the larger side, at least 64; windows above 2048 get 4096 and a
// larger window is clipped to it.
static int GrabSide(int m)
{
    if (m > 2048) return MaxGrabSide;
    int side = 64;
    while (side < m) side *= 2;
    return side;
}

void ZARNSys::GrabBuffer()
{
    int W = FramebufferWidth, H = FramebufferHeight;
    if (W <= 0 || H <= 0) return;
    int side = GrabSide(W > H ? W : H);
    iFrames[102] = 1;
    ReadFramebuffer(Image[101], W, H);
    Image[102].resize((size_t)side * side * 4, 0);
    iFramesW[102] = side;
    iFramesWz[102] = 1.0f;
    iSize[102] = side;
    iFramesSquare[102] = side;
    iSizeScaled[102] = (float)side / (float)W;
    ForgetBlur(102);  // a grab has no companion: drawn blurred it shows nothing
    int left = side / 2 - W / 2, top = side / 2 - H / 2;
    for (int i = 0; i < H; i++) {
        int ty = top + i;
        if (ty < 0 || ty >= side) continue;
        const unsigned char* row = &Image[101][(size_t)(H - 1 - i) * W * 4];
        for (int j = 0; j < W; j++) {
            int tx = left + j;
            if (tx < 0 || tx >= side) continue;
            unsigned char* t = &Image[102][((size_t)ty * side + tx) * 4];
            t[0] = row[j * 4];
            t[1] = row[j * 4 + 1];
            t[2] = row[j * 4 + 2];
            t[3] = 255;
        }
    }
    ImageChanged(101);
    ImageChanged(102);
}

void ZARNSys::Screenshot()
{
    int W = FramebufferWidth, H = FramebufferHeight;
    if (W <= 0 || H <= 0) return;
    ReadFramebuffer(Image[101], W, H);
    Image[100].resize((size_t)W * H * 4);
    for (int i = 0; i < H; i++) {
        const unsigned char* from = &Image[101][(size_t)(H - 1 - i) * W * 4];
        unsigned char* to = &Image[100][(size_t)i * W * 4];
        for (int j = 0; j < W; j++) {
            to[j * 4] = from[j * 4];
            to[j * 4 + 1] = from[j * 4 + 1];
            to[j * 4 + 2] = from[j * 4 + 2];
            to[j * 4 + 3] = 255;
        }
    }
    ImageChanged(100);
    ImageChanged(101);
    SavePNG(ScreenshotName, 100, W, H);
}

void ZARNSys::SavePNG(const char* path, int n, unsigned w, unsigned h)
{
    Debuglog(fstrSys("Saving Image - %ix%i  to %s", w, h, path));
    unsigned err = 84;  // LodePNG's own code for "too little pixel data"
    ImagePixels(n);
    if (n >= 0 && n <= 104 && Image[n].size() >= (size_t)w * h * 4) {
        std::vector<unsigned char> pixels(Image[n].begin(), Image[n].begin() + (size_t)w * h * 4);
        err = lodepng::encode(path, pixels, w, h, LCT_RGBA, 8);
    }
    if (err != 0) Debuglog(fstrSys("The image save didn't work.  All the images are unsaved!! %i", err));
}

// PeerSpritesBench.cpp: the sprite workload of the SDL2 and SFML reference programs
// (/work/shared/peerbench), drawn through the framework's own path: DrawImg of the sheet's real
// cells between CLS and the frame hand-over, on an 800 x 600 window.
//
// Prints one JSON line per (size, N) with the median frame time, in the peers' format, so the
// figures can be set beside theirs as ratios when both run in the same session. Never pass/fail.
//
//   DISPLAY=:n vblank_mode=0 build/bench/bench_PeerSpritesBench [40|8|40q ...]
// An edge draws the sheet's real cells: the visible 32 texels cover `edge` pixels, so the cell with
// its border covers more. "40q" draws the whole cell on the peers' own 40 x 40 quad instead.
// PEER_NS=1000,5000 replaces the list of sizes, as it does for the peers.
#include "ZARN_glfw3.h"
#include "MyGame.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int SheetSlot = 40;
const int WarmUpFrames = 30, TimedFrames = 120;

// The peers' sheet: 16 x 16 cells of 32 x 32, cell k a filled circle of radius 15 in its colour.
std::vector<unsigned char> PeerSheet()
{
    std::vector<unsigned char> px(512 * 512 * 4, 0);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            int k = (y / 32) * 16 + x / 32;
            float dx = x % 32 + 0.5f - 16, dy = y % 32 + 0.5f - 16;
            if (dx * dx + dy * dy > 15 * 15) continue;
            unsigned char* p = &px[(y * 512 + x) * 4];
            p[0] = (unsigned char)(40 + 13 * (k % 16));
            p[1] = (unsigned char)(40 + 13 * (k / 16));
            p[2] = (unsigned char)(255 - k / 2);
            p[3] = 255;
        }
    return px;
}

// The peers' generator: s = s * 1664525 + 1013904223, next() = s >> 8.
struct Lcg {
    uint32_t s = 12345;
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

struct Sprite {
    float x, y, vx, vy;
    int r, g, b, a;
};

std::vector<Sprite> InitSprites(int n)
{
    Lcg lcg;
    std::vector<Sprite> s(n);
    for (Sprite& p : s) {
        p.x = (float)(lcg.Next() % 760);
        p.y = (float)(lcg.Next() % 560);
        p.vx = ((int)(lcg.Next() % 401) - 200) / 100.0f;
        p.vy = ((int)(lcg.Next() % 401) - 200) / 100.0f;
        p.r = 128 + (int)(lcg.Next() % 128);
        p.g = 128 + (int)(lcg.Next() % 128);
        p.b = 128 + (int)(lcg.Next() % 128);
        p.a = 128 + (int)(lcg.Next() % 128);
    }
    return s;
}

void Bounce(float& p, float& v, float limit)
{
    p += v;
    if (p < 0) {
        p = -p;
        v = -v;
    }
    if (p > limit) {
        p = 2 * limit - p;
        v = -v;
    }
}

// One frame as the peers time it: events, motion, clear, draw, present. The cell (with its 4-texel
// border) is drawn `scale` pixels a texel, centred on the peers' quad of `edge` pixels.
void DrawFrame(std::vector<Sprite>& sprites, float edge, float scale)
{
    for (Sprite& p : sprites) {
        Bounce(p.x, p.vx, 760);
        Bounce(p.y, p.vy, 560);
    }
    ThisGame.CLS(20, 20, 30);
    ThisGame.ResetDraw();
    ThisGame.SetSize(scale);
    for (size_t i = 0; i < sprites.size(); i++) {
        const Sprite& p = sprites[i];
        ThisGame.SetCol((float)p.r, (float)p.g, (float)p.b, p.a / 255.0f);
        ThisGame.DrawImg(SheetSlot, p.x + edge / 2, p.y + edge / 2, (int)(i % 256));
    }
    ThisGame.BufferGame();
    ThisGame.RenderGame(ThisGame.ScrW, ThisGame.ScrH);
}

// Processor time of the whole process (llvmpipe's threads included) per timed frame: steadier
// than wall time on a shared machine, where it tells two builds apart.
double CpuMsPerFrame = 0;

double MedianFrameMs(int n, float edge, float scale)
{
    std::vector<Sprite> sprites = InitSprites(n);
    for (int i = 0; i < WarmUpFrames; i++) DrawFrame(sprites, edge, scale);
    std::vector<double> ms;
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    for (int i = 0; i < TimedFrames; i++) {
        auto t0 = std::chrono::steady_clock::now();
        DrawFrame(sprites, edge, scale);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    CpuMsPerFrame = ((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6) / TimedFrames;
    std::sort(ms.begin(), ms.end());
    return (ms[TimedFrames / 2 - 1] + ms[TimedFrames / 2]) / 2;
}

bool Start()
{
    char dir[] = "/tmp/peersprites.XXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string data = std::string(dir) + "/Data";
    mkdir(data.c_str(), 0755);
    data += "/4127";
    mkdir(data.c_str(), 0755);
    bool written = lodepng::encode(data + "/peersheet.png", PeerSheet(), 512, 512, LCT_RGBA, 8) == 0;
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", dir);
    ThisGame.GameNum = 4127;
    WhiteBlock.assign(256, 255);
    ASys.SysInitDrawState();
    ASys.SysInitImages();
    ASys.CanvasTargetWidth = 800;
    ASys.CanvasImageScale = 1;
    if (!written || !glfwInit()) return false;
    ASys.SetScreen(800, 600);
    if (window == nullptr) return false;
    ThisGame.ShowStats = 0;
    ThisGame.OverscanAmount = 0;
    for (int i = 0; i < 2; i++) {  // the canvas follows the window after a render
        ThisGame.BufferGame();
        ThisGame.RenderGame(ThisGame.ScrW, ThisGame.ScrH);
    }
    ThisGame.Smooth(0);
    ThisGame.LoadImg(SheetSlot, "peersheet", 32);
    std::error_code err;
    std::filesystem::remove_all(dir, err);
    return ASys.iFrames[SheetSlot] == 256 && !err;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!getenv("DISPLAY") || !Start()) {
        fprintf(stderr, "PeerSpritesBench: needs an X display and the framework's window\n");
        return 1;
    }
    struct Workload {
        int edge;
        bool peerQuad;  // the whole cell on the peers' quad, else the visible texels on it
    };
    std::vector<Workload> workloads;
    for (int i = 1; i < argc; i++) workloads.push_back({atoi(argv[i]), strchr(argv[i], 'q') != nullptr});
    if (workloads.empty()) workloads = {{40, false}, {8, false}};
    std::vector<int> only;
    if (const char* ns = getenv("PEER_NS"))
        for (const char* p = ns; *p;) {
            only.push_back(atoi(p));
            while (*p && *p != ',') p++;
            if (*p == ',') p++;
        }
    const char* label = getenv("PEER_LABEL");  // tells builds apart when several run in one session
    for (const Workload& w : workloads) {
        int edge = w.edge;
        float scale = w.peerQuad ? edge / 40.0f : edge / 32.0f;
        std::vector<int> sizes = edge == 8 ? std::vector<int>{5000, 10000, 16666}
                                           : std::vector<int>{1000, 5000, 10000, 16666};
        if (!only.empty()) sizes = only;
        for (int n : sizes) {
            double ms = MedianFrameMs(n, (float)edge, scale);
            printf("{\"peer\":\"zarnframe\",\"mode\":\"%s\",\"size\":%d,\"n\":%d,\"ms_median\":%.3f,\"fps\":%.1f,\"cpu_ms\":%.3f}\n",
                   label ? label : (w.peerQuad ? "peer_quad" : "real_cells"), edge, n, ms, 1000 / ms, CpuMsPerFrame);
            fflush(stdout);
        }
    }
    return 0;
}

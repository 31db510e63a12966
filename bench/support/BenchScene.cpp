// BenchScene.cpp: see BenchScene.h.
#include "BenchScene.h"

#include "ZARN_glfw3.h"

#include <filesystem>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BenchScene {

// Paints 16 x 16 cells, each with its own colours, and returns false if lodepng reports an error,
// which is how a missing folder shows up.
static bool WriteSheet(const std::string& path)
{
    std::vector<unsigned char> px(512 * 512 * 4);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            unsigned char* p = &px[(y * 512 + x) * 4];
            // Cell index, 0 to 255 row by row: pixel (40, 70) lies in column 1, row 2, so k = 33.
            int k = (y / 32) * 16 + x / 32;
            bool ink = (x % 32 > 4 && x % 32 < 27 && y % 32 > 4 && y % 32 < 27);  // a glyph-like body
            // Red and green wrap modulo 256 (k = 7 gives 259, stored as 3); blue stays within 73
            // to 200.
            p[0] = (unsigned char)(k * 37);
            p[1] = (unsigned char)(k * 91);
            p[2] = (unsigned char)(200 - k / 2);
            p[3] = ink ? 255 : 0;
        }
    return lodepng::encode(path, px, 512, 512, LCT_RGBA, 8) == 0;
}

bool Start(bool openWindow)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/zarnbench.XXXXXX";
    if (!mkdtemp(dir)) return false;
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", dir);
    ThisGame.GameNum = 4127;
    std::string data = std::string(dir) + "/Data";
    mkdir(data.c_str(), 0755);
    data += "/4127";
    mkdir(data.c_str(), 0755);
    if (!WriteSheet(data + "/sheet.png")) return false;

    WhiteBlock.assign(256, 255);
    ASys.SysInitDrawState();
    ASys.SysInitImages();
    ThisGame.SettleCanvas(800, 600, ThisGame.ScrW, ThisGame.ScrH);
    if (openWindow) {
        if (!glfwInit()) return false;
        ASys.SetScreen(800, 600);
        if (window == nullptr) return false;
        Present();
        Present();
    }
    ThisGame.LoadImg(SheetSlot, "sheet", 32);
    ThisGame.SetFont(SheetSlot);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    // A 512-pixel sheet cut into 32-pixel cells gives 16 x 16 = 256 frames; another count, or a
    // folder that could not be removed, fails the start.
    return ASys.iFrames[SheetSlot] == 256 && !error;
}

void RecordSprites(int n)
{
    ThisGame.ResetDraw();
    // The remainders keep centres within x 20 to 779 and y 20 to 579: i = 200 lands at (660, 380)
    // with frame 200.
    for (int i = 0; i < n; i++) ThisGame.DrawImg(SheetSlot, 20 + (i * 7) % 760, 20 + (i * 13) % 560, i & 255);
}

void RecordRects(int n)
{
    ThisGame.ResetDraw();
    for (int i = 0; i < n; i++) {
        // The colour changes with every rectangle: i = 300 gives 44, 128, 211.
        ThisGame.SetCol(i & 255, 128, 255 - (i & 255));
        ThisGame.Rect(20 + (i * 7) % 760, 20 + (i * 13) % 560, 40, 40);
    }
}

void RecordGlyphs(int n)
{
    static const std::string line = "The quick brown fox jumps over the lazy dog 0123456";  // 50
    ThisGame.ResetDraw();
    for (int done = 0, row = 0; done < n; done += 50, row++) {
        int count = n - done < 50 ? n - done : 50;
        ThisGame.Text(10, 20 + (row * 17) % 560, count == 50 ? line : line.substr(0, count));
    }
}

void Present()
{
    ThisGame.BufferGame();
    ThisGame.RenderGame(ThisGame.ScrW, ThisGame.ScrH);
}

}  // namespace BenchScene

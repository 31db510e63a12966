// RenderSupport.cpp: see RenderSupport.h.
#include "RenderSupport.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace RenderSupport {

// Runs the game's own drawing in a real window and reads the resulting pixels back. OpenWindow
// puts the shared globals ASys and ThisGame into a known state and must succeed before Frame, At
// or ReadScreen, which need its OpenGL context. The one-time set-up is marked done only at its
// end, so a failed glfwInit is tried again on the next call. The remaining functions prepare a
// data folder and PNG files with predictable colours.
bool OpenWindow(int w, int h)
{
    if (!TestSupport::HaveDisplay()) return false;
    static bool started = false;
    if (!started) {
        if (!glfwInit()) return false;
        glfwSetErrorCallback(error_callback);
        WhiteBlock.assign(256, 255);
        ASys.SysInitDrawState();
        ASys.SysInitImages();
        started = true;
    }
    ASys.CanvasTargetWidth = 800;
    ASys.CanvasImageScale = 1.0f;
    isFullscreen = 0;
    ASys.SetScreen(w, h);
    if (window == nullptr) return false;
    ThisGame.ShowStats = 0;
    ThisGame.OverscanAmount = 0;
    Wireframe = 0;
    ASys.Button[KeySlotShootFrames] = 0;
    ASys.DrawTo = 0;
    ASys.CurBlend = 1;
    Frame();
    Frame();
    ThisGame.ResetDraw();
    return true;
}

void Frame()
{
    ThisGame.BufferGame();
    ThisGame.RenderGame(ThisGame.ScrW, ThisGame.ScrH);
}

std::vector<unsigned char> ReadScreen()
{
    int w = ASys.FramebufferWidth, h = ASys.FramebufferHeight;
    std::vector<unsigned char> px((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

Rgba At(int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // OpenGL counts rows from the bottom: in a framebuffer 600 high, y = 0 reads row 599.
    glReadPixels(x, ASys.FramebufferHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

bool Near(const Rgba& p, int r, int g, int b, int tol)
{
    // Alpha takes no part in the comparison.
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

std::string Show(const Rgba& p)
{
    char buf[64];
    snprintf(buf, sizeof buf, "(%d, %d, %d)", p.r, p.g, p.b);
    return buf;
}

std::string MakeDataHome(const std::string& tag)
{
    std::string home = TestSupport::MakeTempDir(tag);
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", home.c_str());
    // A number set earlier is kept, so the folder made below matches the game already chosen.
    if (ThisGame.GameNum == 0) ThisGame.GameNum = 4127;
    std::string data = home + "/Data";
    mkdir(data.c_str(), 0755);
    data += "/" + std::to_string(ThisGame.GameNum);
    mkdir(data.c_str(), 0755);
    return data;
}

void WritePng(const std::string& path, int w, int h, const std::function<Rgba(int, int)>& colour)
{
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Rgba c = colour(x, y);
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            // Channels are cut to one byte, so colour must return values from 0 to 255.
            p[0] = (unsigned char)c.r;
            p[1] = (unsigned char)c.g;
            p[2] = (unsigned char)c.b;
            p[3] = (unsigned char)c.a;
        }
    lodepng::encode(path, px, w, h, LCT_RGBA, 8);
}

// Distinct, easily told apart colours; none is a colour key.
Rgba FrameColour(int k) { return {(k * 37 + 20) % 200 + 20, (k * 91 + 60) % 200 + 20, (k * 53 + 100) % 200 + 20, 255}; }

void WriteSheet(const std::string& path, int across, int down, int sprite)
{
    // Frames count along each row, then down. With 4 across and sprites of 32, pixel (40, 70) lies
    // in column 1 of row 2, which is frame 2 * 4 + 1 = 9.
    WritePng(path, across * sprite, down * sprite,
             [&](int x, int y) { return FrameColour((y / sprite) * across + x / sprite); });
}

}  // namespace RenderSupport

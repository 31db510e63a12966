// RenderSupport.h: a real GLFW window on the test display for pixel checks, and PNG fixtures.
#pragma once

#include "TestSupport.h"
#include "Glfw3/Internals.h"

#include <functional>
#include <string>
#include <vector>

namespace RenderSupport {

struct Rgba {
    int r, g, b, a;
};

// Opens (or re-opens) a w x h window with the platform's start-up draw state and renders twice, so
// the canvas derived from the window is in place. False when there is no display.
bool OpenWindow(int w, int h);

// One update's end and one render: hands the recorded list over and draws it.
void Frame();

// The frame on screen, read from the back buffer, which Mesa llvmpipe keeps across the swap (the
// front buffer reads back empty there): a window pixel with its origin at the top left,
// and the whole framebuffer as OpenGL reads it (rows bottom to top).
Rgba At(int x, int y);
std::vector<unsigned char> ReadScreen();

// True when every channel of p is within tol of (r, g, b).
bool Near(const Rgba& p, int r, int g, int b, int tol = 3);
std::string Show(const Rgba& p);

// A fresh home folder with an empty Data/<game number>/ in it, installed as the game's HomeDir.
// Returns the data folder.
std::string MakeDataHome(const std::string& tag);

// Writes a w x h RGBA PNG whose pixel (x, y) is colour(x, y).
void WritePng(const std::string& path, int w, int h, const std::function<Rgba(int, int)>& colour);

// A sprite sheet of `across` x `down` sprites of side `sprite`, frame k filled with FrameColour(k).
Rgba FrameColour(int k);
void WriteSheet(const std::string& path, int across, int down, int sprite);

}  // namespace RenderSupport

// BenchScene.h: the scene the render benchmarks draw: an 800 x 600 window, one 512 x 512 sheet of
// 32-pixel sprites (drawn as 40 x 40 cells), also used as the font.
#pragma once

#include "MyGame.h"

namespace BenchScene {

const int SheetSlot = 1;

// Loads the sheet into SheetSlot, and opens the window when `window` is true. False on failure.
bool Start(bool window);

// Record one frame's worth of n sprites, n rectangles, or n glyphs (strings of 50 characters).
void RecordSprites(int n);
void RecordRects(int n);
void RecordGlyphs(int n);

// Hand over and render.
void Present();

}  // namespace BenchScene

// AssetGen.h: the pictures, sounds and music of Wumplet, each made by one function.
//
// main() calls them in a fixed order and writes the results under Data/<n>/; the functions
// depend only on their own fixed seeds and on the DejaVu font files, so the output is the same
// on every run.
#pragma once

#include <string>
#include <vector>

#include "Raster.h"

namespace assetgen {

// ---- palette shared by every picture ---------------------------------------------------------
namespace pal {
inline const RGBA Ink = Rgb(28, 20, 44);          // outlines
inline const RGBA Night = Rgb(24, 18, 58);        // deep sky
inline const RGBA Dusk = Rgb(92, 52, 128);        // sky near the horizon
inline const RGBA Grass = Rgb(96, 200, 72);
inline const RGBA GrassLight = Rgb(168, 236, 96);
inline const RGBA GrassDark = Rgb(44, 132, 60);
inline const RGBA Soil = Rgb(150, 92, 60);
inline const RGBA SoilDark = Rgb(104, 60, 48);
inline const RGBA SoilLight = Rgb(196, 130, 80);
inline const RGBA Stone = Rgb(150, 150, 172);
inline const RGBA Orange = Rgb(255, 164, 52);
inline const RGBA OrangeDark = Rgb(212, 100, 36);
inline const RGBA OrangeLight = Rgb(255, 214, 110);
inline const RGBA Cream = Rgb(255, 236, 190);
inline const RGBA White = Rgb(255, 255, 255);
inline const RGBA Red = Rgb(232, 64, 72);
inline const RGBA Teal = Rgb(48, 190, 180);
inline const RGBA Gold = Rgb(255, 210, 64);
}  // namespace pal

// ---- font ------------------------------------------------------------------------------------
// Advance widths of codes 32..127, in font pixels; the framework's text pen uses the same table.
constexpr int kGlyphCell = 32;
constexpr int kFontColumns = 8;  // 8 glyphs a row keeps the font texture at 512 x 512
// Where a glyph's advance box starts inside its cell: the pen is at the cell's centre and the
// first glyph of a string is drawn 14 pixels after the string's start.
constexpr int kGlyphBoxLeft = kGlyphCell / 2 - 14;

bool LoadFonts(const std::string& dir);
Image MakeFontSheet();

// Coverage of a text line rendered with DejaVu Sans Bold at em size px (for titles).
struct Coverage {
    int w = 0, h = 0;
    std::vector<float> v;
    float At(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[size_t(y) * w + x]; }
};
Coverage RenderWord(const std::string& text, float px, float tracking, std::vector<int>* letterStarts = nullptr);

// ---- pictures ----------------------------------------------------------------------------------
Image MakeGfx();         // 32-pixel sprites: player, walkers, ground, shells, bombs
Image MakeGfxB();        // 32-pixel shield glow, 5 frames
Image MakeTrees();       // 64-pixel background trees, 9 frames
Image MakeParticles();   // 32-pixel sparks, 12 rows of 12
Image MakeIcons();       // 64-pixel menu icons and the background tile
Image MakeOptions();     // 32-pixel option icons
Image MakeMenuBack();    // 512 x 512 title backdrop
Image MakeMenuFront();   // 512 x 512 title foreground
Image MakeLogo();        // 1024 x 1024 title
Image MakeZarnLogo();    // 800 x 800 framework logo, cut in 32-pixel cells
Image PlayerSprite(int frame);  // shared by the sheet and the pictures that show the hero
Image MakeAppIcon(int size);    // the desktop's icon of the game, size x size

// ---- sound -------------------------------------------------------------------------------------
struct Sound {
    int number;
    std::vector<float> samples;  // mono, -1..1
};
constexpr int kRate = 44100;
std::vector<Sound> MakeSounds();
// 16-bit PCM RIFF WAVE bytes of mono or interleaved stereo samples.
std::vector<unsigned char> WaveBytes(const std::vector<float>& samples, int channels, int rate);

// Interleaved stereo, exactly one loop long; the sample after the last is the first.
std::vector<float> MakeMusic();
bool WriteOgg(const std::string& path, const std::vector<float>& stereo, int rate);

}  // namespace assetgen

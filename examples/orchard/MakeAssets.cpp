// MakeAssets.cpp: draws and synthesises every asset of Orchard at build time, into the folder given
// as its argument: the sprite sheet, the font sheet, two sound effects and the music. Nothing is
// copied from anywhere; the same program always writes the same bytes.
#include "FontWidths.h"  // the advance the framework gives each glyph

#include <lodepng.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int SpriteCell = 64, FontCell = 32, FontColumns = 16, FontGlyphs = 96;  // codes 32..127
const int Rate = 22050;
const double Pi = 3.14159265358979;

struct Sheet {
    int w, h;
    std::vector<unsigned char> px;
    Sheet(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_ * 4, 0) {}
    void Put(int x, int y, int r, int g, int b, int a = 255)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[((size_t)y * w + x) * 4];
        p[0] = (unsigned char)r, p[1] = (unsigned char)g, p[2] = (unsigned char)b, p[3] = (unsigned char)a;
    }
    // A filled disc, lit from the upper left.
    void Disc(int cx, int cy, double rad, int r, int g, int b)
    {
        for (int y = (int)(cy - rad); y <= cy + rad; y++)
            for (int x = (int)(cx - rad); x <= cx + rad; x++) {
                double dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy > rad * rad) continue;
                double light = 1.0 - 0.35 * ((dx + dy) / (2 * rad) + 0.5);
                Put(x, y, (int)(r * light), (int)(g * light), (int)(b * light));
            }
    }
    bool Save(const std::string& path) const { return lodepng::encode(path, px, (unsigned)w, (unsigned)h) == 0; }
};

// Frames: basket, apple, pear, heart; each 64 x 64.
Sheet Sprites()
{
    Sheet s(SpriteCell * 4, SpriteCell);
    for (int y = 30; y < 58; y++)  // a woven basket, wider at the rim
        for (int x = 0; x < SpriteCell; x++) {
            int half = 30 - (y - 30) / 4;
            if (x < 32 - half || x >= 32 + half) continue;
            bool weave = ((x / 6) + (y / 5)) % 2 == 0;
            s.Put(x, y, weave ? 170 : 140, weave ? 110 : 85, 50);
        }
    s.Disc(64 + 32, 36, 20, 220, 40, 40);   // apple
    s.Disc(128 + 32, 40, 17, 200, 210, 60); // pear: a round body under a smaller top
    s.Disc(128 + 32, 24, 11, 200, 210, 60);
    for (int k = 0; k < 2; k++)             // their stalks
        for (int y = 8; y < 18; y++) s.Put(64 * (k + 1) + 32, y - 4 * k, 90, 60, 30);
    for (int y = 0; y < SpriteCell; y++)    // heart: two discs over a triangle
        for (int x = 0; x < SpriteCell; x++) {
            double u = (x - 32) / 24.0, v = (y - 30) / 24.0;
            double f = std::pow(u * u + v * v - 0.5, 3) - u * u * std::pow(-v, 3) * 0.8;
            if (f <= 0) s.Put(192 + x, y, 230, 50, 90);
        }
    return s;
}

// 5 x 7 letters, a row per byte, the top row first, bit 4 the left column. Lower case is drawn as
// upper case.
struct Glyph {
    char c;
    unsigned char rows[7];
};
const Glyph Glyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},   {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},  {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},    {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'F', {31, 16, 16, 30, 16, 16, 16}}, {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},   {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}}, {'W', {17, 17, 17, 21, 21, 21, 10}},
    {'X', {17, 17, 10, 4, 10, 17, 17}},  {'Y', {17, 17, 17, 10, 4, 4, 4}}, {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {':', {0, 0, 4, 0, 0, 4, 0}},        {'!', {4, 4, 4, 4, 4, 0, 4}},     {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0, 4}},
};

// Glyph code c in cell c - 32, its ink centred in the cell: dots three pixels high and as wide as
// fill the glyph's advance, so wide letters (M, W) meet their neighbours as narrow ones do.
Sheet Font()
{
    Sheet s(FontCell * FontColumns, FontCell * (FontGlyphs / FontColumns));
    const int dotH = 3;
    for (int code = 32; code < 128; code++) {
        char want = (code >= 'a' && code <= 'z') ? (char)(code - 32) : (char)code;
        int dotW = fontw[code - 32] / 5 < 3 ? 3 : fontw[code - 32] / 5;
        for (const Glyph& g : Glyphs) {
            if (g.c != want) continue;
            int cell = code - 32, ox = (cell % FontColumns) * FontCell + (FontCell - 5 * dotW) / 2,
                oy = (cell / FontColumns) * FontCell + (FontCell - 7 * dotH) / 2;
            for (int r = 0; r < 7; r++)
                for (int c = 0; c < 5; c++)
                    if (g.rows[r] & (16 >> c))
                        for (int k = 0; k < dotW * dotH; k++)
                            s.Put(ox + c * dotW + k % dotW, oy + r * dotH + k / dotW, 255, 255, 255);
        }
    }
    return s;
}

bool SaveWav(const std::string& path, const std::vector<int16_t>& samples)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)}; fwrite(b, 1, 4, f); };
    auto u16 = [&](uint16_t v) { unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)}; fwrite(b, 1, 2, f); };
    uint32_t bytes = (uint32_t)samples.size() * 2;
    fwrite("RIFF", 1, 4, f), u32(36 + bytes), fwrite("WAVEfmt ", 1, 8, f);
    u32(16), u16(1), u16(1), u32(Rate), u32(Rate * 2), u16(2), u16(16);  // PCM, mono, 16 bit
    fwrite("data", 1, 4, f), u32(bytes);
    for (int16_t v : samples) u16((uint16_t)v);
    return fclose(f) == 0;
}

// A tone gliding from one pitch to another under a falling envelope.
std::vector<int16_t> Glide(double from, double to, double seconds, double volume)
{
    std::vector<int16_t> out((size_t)(seconds * Rate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); i++) {
        double t = (double)i / out.size();
        phase += 2 * Pi * (from + (to - from) * t) / Rate;
        out[i] = (int16_t)(std::sin(phase) * (1 - t) * volume * 32767);
    }
    return out;
}

// Eight bars of a plucked tune over a bass, looping cleanly: every note ends before the next.
std::vector<int16_t> Tune()
{
    const int melody[] = {0, 4, 7, 4, 9, 7, 4, 2, 0, 4, 7, 12, 11, 7, 4, 2};
    const int bass[] = {-12, -12, -7, -7, -10, -10, -5, -5};
    const double beat = 0.25;
    std::vector<int16_t> out((size_t)(beat * 16 * 2 * Rate), 0);
    size_t noteLen = (size_t)(beat * Rate);
    for (size_t n = 0; n < out.size() / noteLen; n++) {
        double f = 440 * std::pow(2.0, (melody[n % 16] - 9) / 12.0);
        double fb = 440 * std::pow(2.0, (bass[(n / 4) % 8] - 9) / 12.0);
        for (size_t i = 0; i < noteLen; i++) {
            double t = (double)i / Rate, env = std::exp(-t * 9);
            double v = 0.30 * std::sin(2 * Pi * f * t) * env + 0.20 * std::sin(2 * Pi * fb * t) * (1 - (double)i / noteLen);
            out[n * noteLen + i] = (int16_t)(v * 32767);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    for (size_t cut = 1; cut <= dir.size(); cut++)  // mkdir -p of dir and its audio/ folder
        if (cut == dir.size() || dir[cut] == '/') mkdir(dir.substr(0, cut).c_str(), 0755);
    mkdir((dir + "/audio").c_str(), 0755);
    bool ok = Sprites().Save(dir + "/sprites.png") && Font().Save(dir + "/font.png") &&
              SaveWav(dir + "/audio/01.wav", Glide(660, 1320, 0.15, 0.6)) &&
              SaveWav(dir + "/audio/02.wav", Glide(300, 90, 0.35, 0.6)) && SaveWav(dir + "/audio/tune.wav", Tune());
    if (!ok) fprintf(stderr, "orchard_assets: could not write the assets into %s\n", dir.c_str());
    return ok ? 0 : 1;
}

// The committed data folder, read the way the game reads it: every sheet through LoadImg /
// LoadFont with the cell size of the loader table, every sound through LoadSFX into an OpenAL
// buffer (silent null device), the music through stb_vorbis. Also the font's fit to the
// advance-width table and the loop point of the music.
#include "FontWidths.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY  // the decoder itself comes from libstb
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <lodepng.h>

using namespace TestSupport;

namespace {

constexpr int kGame = 4127;
constexpr int kScratch = 80;  // image slots the game itself never loads

// Points HomeDir at the source tree (which holds Data/) for one test and puts it back afterwards.
class DataFolder : public ::testing::Test {
protected:
    char savedHome[sizeof ThisGame.HomeDir];
    int savedGame = 0;
    void SetUp() override
    {
        memcpy(savedHome, ThisGame.HomeDir, sizeof savedHome);
        savedGame = ThisGame.GameNum;
        snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", SourceDir().c_str());
        ThisGame.GameNum = kGame;
        ASys.CanvasTargetWidth = 800;
    }
    void TearDown() override
    {
        memcpy(ThisGame.HomeDir, savedHome, sizeof savedHome);
        ThisGame.GameNum = savedGame;
    }
};

// Alpha of texel (x, y) of frame f inside its sprite (0..side-1), as the loader laid it out.
int FrameAlpha(int n, int f, int x, int y)
{
    int cell = ASys.iFramesSquare[n] + 8, per = iFramesW[n];
    int tx = (f % per) * cell + 4 + x, ty = (f / per) * cell + 4 + y;
    return Image[n][((size_t)ty * iSize[n] + tx) * 4 + 3];
}

int InkedTexels(int n, int f)
{
    int side = ASys.iFramesSquare[n], count = 0;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) count += FrameAlpha(n, f, x, y) > 0;
    return count;
}

struct SheetRow {
    const char* name;
    int sprite;       // cell size the loader passes
    int frames;       // frames the loader cuts
    int side;         // texture side it builds
    const char* ink;  // frames the game draws: each must have visible pixels ("a-b,c,...")
    const char* solid;  // frames that must be fully opaque
};

std::vector<int> Frames(const char* list)
{
    std::vector<int> out;
    for (const char* p = list; *p;) {
        int a = (int)strtol(p, const_cast<char**>(&p), 10), b = a;
        if (*p == '-') b = (int)strtol(p + 1, const_cast<char**>(&p), 10);
        for (int k = a; k <= b; k++) out.push_back(k);
        if (*p == ',') p++;
    }
    return out;
}

TEST_F(DataFolder, EverySheetLoadsWithTheCellsTheGameDraws)
{
    const SheetRow rows[] = {
        {"gfx", 32, 36, 256, "0-33", "24-29"},  // hero, three walkers, ground, knocked out, shell, bomb
        {"gfxb", 32, 5, 256, "0-4", ""},
        {"trees", 64, 9, 256, "0-8", ""},
        {"particles", 32, 144, 512, "0-143", ""},
        {"icons", 64, 9, 256, "0,1,3,4,5,8", "8"},  // 8 is the tiled backdrop: no holes allowed
        {"options", 32, 12, 256, "0,1,2,3,6,7,8,9,10,11", ""},
        {"ZARNLogo", 32, 625, 1024, "", ""},
        {"menu_back", 512, 1, 512, "0", "0"},
        {"menu_front", 512, 1, 512, "0", ""},
        {"logo", 1024, 1, 1024, "0", ""},
    };
    for (const SheetRow& r : rows) {
        SCOPED_TRACE(r.name);
        ThisGame.LoadImg(kScratch, r.name, r.sprite);
        ASSERT_EQ(ASys.iFrames[kScratch], r.frames) << r.name << ": frames";
        EXPECT_EQ(iSize[kScratch], r.side) << r.name << ": texture side";
        EXPECT_EQ(ASys.iFramesSquare[kScratch], r.sprite) << r.name;
        // Every visible pixel of the file reaches the texture: none is a colour key, none lies in a
        // partial cell that the loader drops.
        std::vector<unsigned char> png;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(png, w, h, SourceDir() + "/Data/4127/" + r.name + ".png"), 0u);
        size_t inFile = 0, inTexture = 0;
        for (size_t i = 3; i < png.size(); i += 4) inFile += png[i] > 0;
        for (size_t i = 3; i < Image[kScratch].size(); i += 4) inTexture += Image[kScratch][i] > 0;
        EXPECT_EQ(inTexture, inFile) << r.name << ": visible pixels lost on loading";
        if (r.frames == 1) continue;  // single images are checked below
        for (int f : Frames(r.ink)) EXPECT_GT(InkedTexels(kScratch, f), 8) << r.name << " frame " << f << " is empty";
        for (int f : Frames(r.solid))
            EXPECT_EQ(InkedTexels(kScratch, f), r.sprite * r.sprite) << r.name << " frame " << f << " has holes";
    }
}

TEST_F(DataFolder, SingleImagesCoverWhatTheMenuShows)
{
    ThisGame.LoadImg(kScratch, "menu_back", 512);
    ASSERT_EQ(ASys.iFrames[kScratch], 1);
    size_t clear = 0;
    for (size_t i = 3; i < Image[kScratch].size(); i += 4) clear += Image[kScratch][i] != 255;
    EXPECT_EQ(clear, 0u) << "the title backdrop is drawn over the whole screen";

    // The title lives in the central 1024 x 512 band; above and below it the menu is drawn.
    ThisGame.LoadImg(kScratch, "logo", 1024);
    ASSERT_EQ(ASys.iFrames[kScratch], 1);
    size_t inBand = 0, outside = 0;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1024; x++) {
            bool ink = Image[kScratch][((size_t)y * 1024 + x) * 4 + 3] > 0;
            (y >= 256 && y < 768 ? inBand : outside) += ink;
        }
    EXPECT_GT(inBand, 100000u) << "the title is large";
    EXPECT_EQ(outside, 0u) << "nothing above or below the title band";

    // The framework logo is assembled from its 625 cells on the loading screen: the picture must
    // fill the grid, not sit in a corner of it.
    ThisGame.LoadImg(kScratch, "ZARNLogo", 32);
    ASSERT_EQ(ASys.iFrames[kScratch], 625);
    int quarter[4] = {0, 0, 0, 0};
    for (int f = 0; f < 625; f++)
        if (InkedTexels(kScratch, f) > 0) quarter[(f / 25 >= 12) * 2 + (f % 25 >= 12)]++;
    for (int q = 0; q < 4; q++) EXPECT_GT(quarter[q], 60) << "logo quarter " << q << " is nearly empty";
}

// The overlay screens tile frame 8 of the icons 16 x 16 and scroll it: the step across the tile's
// wrap-around edges must be no larger than the steps between neighbouring columns and rows inside.
TEST_F(DataFolder, BackgroundTileWrapsSeamlessly)
{
    ThisGame.LoadImg(kScratch, "icons", 64);
    ASSERT_EQ(ASys.iFrames[kScratch], 9);
    int cell = 72, per = iFramesW[kScratch];
    int ox = (8 % per) * cell + 4, oy = (8 / per) * cell + 4;
    auto px = [&](int x, int y, int c) { return (int)Image[kScratch][((size_t)(oy + y) * iSize[kScratch] + ox + x) * 4 + c]; };
    // mean colour difference between column a and column b (or rows, when rows is set)
    auto step = [&](int a, int b, bool rows) {
        long sum = 0;
        for (int i = 0; i < 64; i++)
            for (int c = 0; c < 3; c++) sum += std::abs(rows ? px(i, a, c) - px(i, b, c) : px(a, i, c) - px(b, i, c));
        return sum / (64.0 * 3);
    };
    for (bool rows : {false, true}) {
        double inside = 0;
        for (int k = 0; k + 1 < 64; k++) inside = std::max(inside, step(k, k + 1, rows));
        EXPECT_LE(step(63, 0, rows), inside) << (rows ? "rows" : "columns") << ": a seam where the tile repeats";
    }
}

// Particles and glyphs are coloured by the draw state (a hue per particle, the text colour), so
// their pictures must be neutral grey to white: any hue of their own would shift every tint.
TEST_F(DataFolder, TintedSheetsAreNeutral)
{
    struct Row {
        const char* name;
        int sprite;
        int minBrightness;  // of the texels that are mostly opaque
    } rows[] = {{"particles", 32, 150}, {"entplain", 32, 0}};
    for (const Row& r : rows) {
        ThisGame.LoadImg(kScratch, r.name, r.sprite);
        ASSERT_GT(ASys.iFrames[kScratch], 0) << r.name;
        int worstSpread = 0, darkest = 255;
        const std::vector<unsigned char>& px = Image[kScratch];
        for (size_t i = 0; i < px.size(); i += 4) {
            if (px[i + 3] == 0) continue;
            int hi = std::max({px[i], px[i + 1], px[i + 2]}), lo = std::min({px[i], px[i + 1], px[i + 2]});
            worstSpread = std::max(worstSpread, hi - lo);
            if (px[i + 3] > 200) darkest = std::min(darkest, (int)px[i]);
        }
        EXPECT_LE(worstSpread, 24) << r.name << ": coloured texels";
        EXPECT_GE(darkest, r.minBrightness) << r.name << ": a tint would come out too dark";
    }
}

// ---- font -----------------------------------------------------------------------------------------

struct GlyphBox {
    int left = 99, right = -99;  // ink columns relative to the cell centre (the pen); right exclusive
    int width() const { return right - left; }
};

std::vector<GlyphBox> LoadGlyphBoxes()
{
    ThisGame.LoadFont(kScratch, "entplain");
    std::vector<GlyphBox> boxes(96);
    if (ASys.iFrames[kScratch] < 96) return boxes;
    for (int k = 0; k < 96; k++)
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if (FrameAlpha(kScratch, k, x, y) > 0) {
                    boxes[k].left = std::min(boxes[k].left, x - 16);
                    boxes[k].right = std::max(boxes[k].right, x + 1 - 16);
                }
    return boxes;
}

TEST_F(DataFolder, FontGlyphsAreAsWideAsTheirAdvance)
{
    std::vector<GlyphBox> boxes = LoadGlyphBoxes();
    ASSERT_EQ(ASys.iFrames[kScratch], 96) << "codes 32..127, one glyph each";
    EXPECT_EQ(iSize[kScratch], 512);
    EXPECT_EQ(InkedTexels(kScratch, 0), 0) << "the space (and every unknown code) draws nothing";
    for (int c = 33; c <= 126; c++) {
        int advance = fontw[c - 32] - 1;
        EXPECT_LE(std::abs(boxes[c - 32].width() - advance), 2)
            << "'" << (char)c << "' ink " << boxes[c - 32].width() << " for an advance of " << advance;
    }
}

// The pen starts 14 pixels into a string and moves by (width - 1) after each glyph, centring the
// next glyph on it; so every glyph's ink must start 14 pixels left of its pen, give or take a
// pixel, for letters to sit evenly whatever their widths.
TEST_F(DataFolder, FontSpacingIsEvenUnderThePenRule)
{
    std::vector<GlyphBox> boxes = LoadGlyphBoxes();
    ASSERT_EQ(ASys.iFrames[kScratch], 96);
    int worstLo = 99, worstHi = -99;
    std::string worst;
    for (int a = 33; a <= 126; a++)
        for (int b = 33; b <= 126; b++) {
            int gap = (fontw[a - 32] - 1) + boxes[b - 32].left - boxes[a - 32].right;
            if (gap < worstLo || gap > worstHi) worst += std::string(1, (char)a) + (char)b + "=" + std::to_string(gap) + " ";
            worstLo = std::min(worstLo, gap);
            worstHi = std::max(worstHi, gap);
        }
    EXPECT_GE(worstLo, -1) << "glyphs overlap: " << worst;
    EXPECT_LE(worstHi, 2) << "holes between glyphs: " << worst;
    for (int c = 33; c <= 126; c++)
        EXPECT_NEAR(boxes[c - 32].left, -14, 1) << "'" << (char)c << "' does not start where the string starts";
}

// Capitals and digits share one baseline and one height, so a line of text does not wobble.
TEST_F(DataFolder, FontLettersShareABaseline)
{
    ThisGame.LoadFont(kScratch, "entplain");
    ASSERT_EQ(ASys.iFrames[kScratch], 96);
    auto rows = [](int c, int* top, int* bottom) {
        *top = 99, *bottom = -1;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if (FrameAlpha(kScratch, c - 32, x, y) > 128) *top = std::min(*top, y), *bottom = std::max(*bottom, y);
    };
    int refTop, refBottom;
    rows('H', &refTop, &refBottom);
    EXPECT_GE(refBottom - refTop, 15) << "capitals are tall enough to read at half size";
    for (const char* s = "ABDEFHIKLMNPRTUVWXYZ0123456789"; *s; s++) {
        int top, bottom;
        rows(*s, &top, &bottom);
        EXPECT_NEAR(bottom, refBottom, 1) << "'" << *s << "' baseline";
        EXPECT_NEAR(top, refTop, 1) << "'" << *s << "' height";
    }
}

// ---- sounds ----------------------------------------------------------------------------------------

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class Sounds : public DataFolder {
protected:
    bool startedAudio = false;
    std::string savedDrivers;
    bool hadDrivers = false;
    void SetUp() override
    {
        DataFolder::SetUp();
        if (ALdev == nullptr) {
            const char* d = getenv("ALSOFT_DRIVERS");
            hadDrivers = d != nullptr;
            if (d) savedDrivers = d;
            setenv("ALSOFT_DRIVERS", "null", 1);  // a real OpenAL device that plays to nowhere
            ASys.SysInitAudio();
            startedAudio = true;
        }
    }
    void TearDown() override
    {
        if (startedAudio) {
            ASys.CloseAudio();
            if (hadDrivers)
                setenv("ALSOFT_DRIVERS", savedDrivers.c_str(), 1);
            else
                unsetenv("ALSOFT_DRIVERS");
        }
        DataFolder::TearDown();
    }
};

const int kSoundNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 95, 98, 99};

TEST_F(Sounds, EverySoundLoadsAs16BitPcm)
{
    ASSERT_NE(ALctx, nullptr) << "OpenAL Soft's null device did not open";
    for (int n : kSoundNumbers) {
        ThisGame.LoadSFX(n);
        ASSERT_EQ(ALbufferActive[n], 1) << "sound " << n;
        ALint bits = 0, channels = 0, rate = 0, size = 0;
        alGetBufferi(ALbuffer[n], AL_BITS, &bits);
        alGetBufferi(ALbuffer[n], AL_CHANNELS, &channels);
        alGetBufferi(ALbuffer[n], AL_FREQUENCY, &rate);
        alGetBufferi(ALbuffer[n], AL_SIZE, &size);
        EXPECT_EQ(bits, 16) << "sound " << n;
        EXPECT_EQ(channels, 1) << "sound " << n;
        EXPECT_EQ(rate, 44100) << "sound " << n;
        double seconds = size / 2.0 / 44100.0;
        EXPECT_GT(seconds, 0.03) << "sound " << n;
        EXPECT_LT(seconds, 1.6) << "sound " << n << " is short";
    }
}

// Clean: loud enough, never clipped, and starting and ending at silence (no click).
TEST_F(DataFolder, SoundsAreCleanAndUnclipped)
{
    for (int n : kSoundNumbers) {
        char path[64];
        snprintf(path, sizeof path, "/Data/%d/audio/%02d.wav", kGame, n);
        std::vector<unsigned char> b = ReadBytes(SourceDir() + path);
        ASSERT_GT(b.size(), 44u) << path;
        ASSERT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data") << path << ": plain 44-byte header";
        std::vector<int> s;
        for (size_t i = 44; i + 1 < b.size(); i += 2) s.push_back((int16_t)(b[i] | (b[i + 1] << 8)));
        ASSERT_FALSE(s.empty());
        int peak = 0;
        for (int v : s) peak = std::max(peak, std::abs(v));
        EXPECT_LT(peak, 32000) << path << " clips";
        EXPECT_GT(peak, 16000) << path << " is too quiet next to the others";
        EXPECT_LT(std::abs(s.front()), 300) << path << " starts with a click";
        EXPECT_LT(std::abs(s.back()), 300) << path << " ends with a click";
        double sum = 0;
        for (int v : s) sum += v;
        EXPECT_LT(std::fabs(sum / s.size()), 330) << path << ": off-centre (a DC offset thumps at start and stop)";
    }
}

// ---- music -----------------------------------------------------------------------------------------

TEST_F(DataFolder, MusicDecodesAndLoopsWithoutAClick)
{
    std::string path = SourceDir() + "/Data/" + std::to_string(kGame) + "/audio/overworld.ogg";
    int err = 0;
    stb_vorbis* v = stb_vorbis_open_filename(path.c_str(), &err, nullptr);
    ASSERT_NE(v, nullptr) << "stb_vorbis cannot open " << path << " (error " << err << ")";
    stb_vorbis_info info = stb_vorbis_get_info(v);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sample_rate, 44100u);
    std::vector<short> pcm;
    std::vector<short> block(16384);
    int frames;
    while ((frames = stb_vorbis_get_samples_short_interleaved(v, 2, block.data(), (int)block.size())) > 0)
        pcm.insert(pcm.end(), block.begin(), block.begin() + frames * 2);
    stb_vorbis_close(v);
    size_t n = pcm.size() / 2;
    double seconds = n / 44100.0;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 90.0);
    ASSERT_GT(n, 44100u);

    // The step from the last sample back to the first is no bigger than the steps the music makes
    // anyway: the 99th percentile of all sample-to-sample steps.
    for (int ch = 0; ch < 2; ch++) {
        std::vector<int> steps;
        for (size_t i = 0; i + 1 < n; i++) steps.push_back(std::abs(pcm[2 * (i + 1) + ch] - pcm[2 * i + ch]));
        std::sort(steps.begin(), steps.end());
        int typical = steps[steps.size() * 99 / 100];
        int join = std::abs(pcm[ch] - pcm[2 * (n - 1) + ch]);
        EXPECT_LE(join, typical) << "channel " << ch << ": the loop point jumps by " << join;
        // and the music really plays there, it is not faded to silence to hide the seam
        int around = 0;
        for (size_t i = 0; i < 2048; i++) around = std::max({around, std::abs((int)pcm[2 * i + ch]), std::abs((int)pcm[2 * (n - 1 - i) + ch])});
        EXPECT_GT(around, 2000) << "channel " << ch;
    }
    int peak = 0;
    double sum = 0;
    for (short s : pcm) peak = std::max(peak, std::abs((int)s)), sum += s;
    EXPECT_LT(peak, 32767) << "the music clips";
    EXPECT_LT(std::fabs(sum / pcm.size()), 330) << "the music is off-centre";
}

}  // namespace

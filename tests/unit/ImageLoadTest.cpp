// Loading PNG files into image slots with generated fixtures: single images, sprite sheets and
// their repacking, colour keys, edge colours, the blurred companion, file-name rules and the
// refusals of bad slots and bad shapes.
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace RenderSupport;

namespace {

// Loads small PNG files that the tests write themselves and compares what each load leaves in the
// global image tables: frame count, texture side, cells per row, scales and pixels. SetUp prepares
// those tables and a data directory, Load runs one load and hands back what it printed, and Texel
// and Same look at single pixels of the result. Blurring and decoding ahead happen on a worker, so
// a test that depends on either calls FinishBlur or FinishPrefetch before it looks. The test of
// decoding ahead uses LoadState to gather everything one load leaves, so that two loads of one
// file can be compared.
class ImageLoadTest : public ::testing::Test {
protected:
    // data is the directory the PNG files are written to; home is the tree that TearDown deletes.
    std::string data, home;
    void SetUp() override
    {
        ASys.SysInitImages();
        // The scaled sizes expected below are fractions of this width, for example 40 / 800 for a
        // 32-pixel sprite in its 40-pixel cell.
        ASys.CanvasTargetWidth = 800;
        data = MakeDataHome("imgload");
        // Copied after MakeDataHome has run, so TearDown removes this tree even if HomeDir changes
        // during the test.
        home = ThisGame.HomeDir;
    }
    void TearDown() override { TestSupport::RemoveTree(home); }

    // Loads and returns what was printed.
    std::string Load(int n, const std::string& name, int sprite)
    {
        // GoogleTest allows one capture of stdout at a time, so Load must not be called while a
        // test has its own capture open.
        testing::internal::CaptureStdout();
        ThisGame.LoadImg(n, name, sprite);
        return testing::internal::GetCapturedStdout();
    }
    // Reads four bytes from row-major RGBA data. Nothing is range checked: the slot must hold its
    // pixels on the CPU, and x and y must lie below iSize[n].
    static Rgba Texel(int n, int x, int y)
    {
        const unsigned char* p = &Image[n][((size_t)y * iSize[n] + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Alpha and colour both count, so two fully transparent texels of different colour are not the
    // same. The edge colour test relies on that.
    static bool Same(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
};

TEST_F(ImageLoadTest, SingleImageAndSheetsGetTheirTables)
{
    // A sheet's cell is the sprite side plus a 4-texel margin on both sides, so 32 becomes 40 and
    // 8 becomes 16. perRow is the texture side divided by the cell, rounded down: 512 / 40 gives
    // 12 and 1024 / 40 gives 25. wz is the cell as a fraction of the texture, 40 / 512 = 0.078125.
    // A single image has no margin, so it fills its texture and wz is 1.
    struct Row {
        const char* file;
        int w, h, sprite;
        int frames, side, perRow;
        float wz, scaled;
        const char* log;
    } rows[] = {
        {"single", 64, 64, 64, 1, 64, 64, 1.0f, 64 / 800.0f, "    Loaded 64x64 Image"},
        {"strip", 256, 32, 32, 8, 512, 12, 0.078125f, 40 / 800.0f, "    Loaded Spritesheet of 8 x 32x32 sprites"},
        {"font", 512, 512, 32, 256, 1024, 25, 40 / 1024.0f, 40 / 800.0f, "    Loaded Spritesheet of 256 x 32x32 sprites"},
        {"narrow", 100, 32, 32, 3, 128, 3, 40 / 128.0f, 40 / 800.0f, "    Loaded Spritesheet of 3 x 32x32 sprites"},
        {"exact", 64, 16, 8, 16, 128, 8, 16 / 128.0f, 16 / 800.0f, "    Loaded Spritesheet of 16 x 8x8 sprites"},
    };
    // Each row loads into a slot of its own, 10 to 14, so no row can pass on the values an earlier
    // one left.
    int slot = 10;
    for (const Row& r : rows) {
        WriteSheet(data + "/" + r.file + ".png", r.w / r.sprite, r.h / r.sprite, r.sprite);
        std::string out = Load(slot, r.file, r.sprite);
        // Only a part of the output is looked for, since a load prints other lines too, such as
        // the one naming the file.
        EXPECT_NE(out.find(r.log), std::string::npos) << r.file << ": " << out;
        EXPECT_EQ(ASys.iFrames[slot], r.frames) << r.file;
        EXPECT_EQ(iSize[slot], r.side) << r.file;
        EXPECT_EQ(iFramesW[slot], r.perRow) << r.file;
        EXPECT_FLOAT_EQ(iFramesWz[slot], r.wz) << r.file;
        EXPECT_FLOAT_EQ(ASys.iSizeScaled[slot], r.scaled) << r.file;
        EXPECT_EQ(ASys.iFramesSquare[slot], r.sprite) << r.file;
        // Four bytes for each texel of the square texture, not of the smaller picture in the file.
        EXPECT_EQ(Image[slot].size(), (size_t)r.side * r.side * 4) << r.file;
        EXPECT_TRUE(ImageBlur[slot].empty()) << r.file << ": no blurred companion until one is drawn";
        slot++;
    }
}

TEST_F(ImageLoadTest, LoadingAtA512WideCanvasDrawsLarger)
{
    // One column and one row make a single image, so the scaled size is 64 / 512 with no margin
    // added; at the fixture's width of 800 it would be 64 / 800.
    WriteSheet(data + "/p.png", 1, 1, 64);
    // Must come before the load, because the scaled size is stored in the slot's table by the
    // load.
    ASys.CanvasTargetWidth = 512;
    Load(3, "p", 64);
    EXPECT_FLOAT_EQ(ASys.iSizeScaled[3], 64 / 512.0f);
}

// Frame k goes to cell (k mod P, k / P) at +4, +4; the rest of each cell stays transparent.
TEST_F(ImageLoadTest, SheetFramesAreRepackedInReadingOrder)
{
    WriteSheet(data + "/font.png", 16, 16, 32);
    Load(20, "font", 32);
    ASSERT_EQ(ASys.iFrames[20], 256);
    // With P = 25 and 40-texel cells, frame 24 ends the first row at x = 24 * 40 + 4 = 964 and
    // frame 25 starts the second at y = 44. Frame 255 is 10 * 25 + 5, so it sits at x = 5 * 40 + 4
    // = 204 and y = 10 * 40 + 4 = 404.
    struct Row {
        int frame, cx, cy;
    } rows[] = {{0, 4, 4}, {1, 44, 4}, {24, 964, 4}, {25, 4, 44}, {255, 204, 404}};
    for (const Row& r : rows) {
        Rgba want = FrameColour(r.frame);
        EXPECT_TRUE(Same(Texel(20, r.cx, r.cy), want)) << "frame " << r.frame << " first texel";
        // The sprite is 32 wide, so its last texel is 31 further on. Checking both corners catches
        // a frame that is shifted or cut short.
        EXPECT_TRUE(Same(Texel(20, r.cx + 31, r.cy + 31), want)) << "frame " << r.frame << " last texel";
        // The margins keep neighbouring frames apart; colour here would mean a frame has spilled
        // out of its place.
        EXPECT_EQ(Texel(20, r.cx - 1, r.cy).a, 0) << "frame " << r.frame << " left margin";
        EXPECT_EQ(Texel(20, r.cx + 32, r.cy + 31).a, 0) << "frame " << r.frame << " right margin";
    }
    // Eleven rows of cells: ten full ones and six cells; nothing below.
    EXPECT_EQ(Texel(20, 6 * 40 + 4, 10 * 40 + 4).a, 0);
    EXPECT_EQ(Texel(20, 4, 11 * 40 + 4).a, 0);
}

TEST_F(ImageLoadTest, ColourKeysAtTheirThresholds)
{
    // One 8 x 8 single image; each row of the table is one pixel of its top row.
    struct Row {
        // A pixel is keyed when two channels are above 250 and the third is below 5, either as
        // magenta (green low) or as cyan (red low). So 251, 4, 251 is keyed, while 250 in a high
        // channel or 5 in the low one keeps the pixel. The half-transparent cyan shows that the
        // file's alpha does not matter.
        Rgba in;
        bool keyed;
    } rows[] = {
        {{255, 0, 255, 255}, true},  {{250, 0, 255, 255}, false}, {{251, 4, 251, 255}, true},
        {{251, 5, 251, 255}, false}, {{0, 255, 255, 128}, true},  {{4, 251, 251, 255}, true},
        {{5, 251, 251, 255}, false}, {{0, 250, 255, 255}, false},
    };
    // The picture is 8 wide and the table has 8 rows, so x can index the table directly.
    WritePng(data + "/keys.png", 8, 8, [&](int x, int y) { return y == 0 ? rows[x].in : Rgba{9, 9, 9, 255}; });
    Load(4, "keys", 8);
    // The same pixels again, in a picture of two frames, so that they take the sheet's path. The
    // test x < 8 keeps the second frame from reading past the table.
    WritePng(data + "/keysheet.png", 16, 8, [&](int x, int y) { return y == 0 && x < 8 ? rows[x].in : Rgba{9, 9, 9, 255}; });
    Load(5, "keysheet", 8);
    for (int i = 0; i < 8; i++) {
        const Rgba& in = rows[i].in;
        // Frame 0 of a sheet starts at texel (4, 4), so pixel i of its top row is found at (4 + i,
        // 4); in the single image it stays at (i, 0).
        Rgba single = Texel(4, i, 0), sheet = Texel(5, 4 + i, 4);
        if (rows[i].keyed) {
            EXPECT_TRUE(Same(single, {0, 0, 0, 0})) << "pixel " << i << ": a single image clears all four bytes";
            // Only alpha is compared for the sheet. Its transparent texels are given the colour of
            // opaque neighbours, and here the plain pixels one row below are such neighbours.
            EXPECT_EQ(sheet.a, 0) << "pixel " << i << ": a sheet clears alpha";
        } else {
            EXPECT_TRUE(Same(single, in)) << "pixel " << i;
            EXPECT_TRUE(Same(sheet, in)) << "pixel " << i;
        }
    }
}

// Transparent texels take the integer average colour of their opaque neighbours; alpha stays 0.
TEST_F(ImageLoadTest, EdgeColoursAverageOpaqueNeighbours)
{
    // Only two pixels are opaque. They land at texels (4, 4) and (5, 4); the grey of the
    // transparent pixels must not enter into any average.
    WritePng(data + "/edge.png", 8, 4, [](int x, int y) {
        if (x == 0 && y == 0) return Rgba{200, 0, 0, 255};
        if (x == 1 && y == 0) return Rgba{0, 101, 0, 255};
        return Rgba{50, 50, 50, 0};
    });
    Load(6, "edge", 4);
    ASSERT_EQ(iSize[6], 64);
    // Neighbours include the diagonal ones: (3, 3) meets (4, 4) only at a corner and still turns
    // red. Division drops the fraction, so green at (4, 3) is 101 / 2 = 50. Texel (6, 4) was grey
    // in the file and has its colour replaced by green.
    struct Row {
        int x, y;
        Rgba expect;
    } rows[] = {
        {3, 3, {200, 0, 0, 0}},   // touches only the red texel at (4, 4)
        {4, 3, {100, 50, 0, 0}},  // red and green: (200 + 0) / 2, (0 + 101) / 2
        {6, 4, {0, 101, 0, 0}},   // only green
        {1, 1, {0, 0, 0, 0}},     // no opaque neighbour: black
        {4, 4, {200, 0, 0, 255}}, // opaque texels are untouched
    };
    for (const Row& r : rows)
        EXPECT_TRUE(Same(Texel(6, r.x, r.y), r.expect)) << "texel " << r.x << "," << r.y << " is "
                                                         << Show(Texel(6, r.x, r.y)) << " a " << Texel(6, r.x, r.y).a;
}

TEST_F(ImageLoadTest, BlurredCompanionIsASoftCopy)
{
    // A single opaque pixel makes the blurred alpha show the blur's weights directly.
    WritePng(data + "/dot.png", 16, 16, [](int x, int y) {
        return x == 8 && y == 8 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
    });
    Load(7, "dot", 16);
    // Drawing blurred is what asks for the companion; FinishBlur then has to run before
    // ImageBlur[7] can be read.
    ThisGame.DrawBlur(7, 0, 0);
    FinishBlur(7);
    // Picks the alpha byte. The 16 is the image's side, and a single image has no margin to add.
    auto blurAlpha = [](int x, int y) { return ImageBlur[7][((size_t)y * 16 + x) * 4 + 3]; };
    // The weights along one axis are 1, 4, 6, 4, 1 over 16. The centre gets 255 * 36 / 256 = 35.9,
    // rounded to 36, and the texel two steps off on both axes gets 255 / 256, rounded to 1.
    EXPECT_EQ(blurAlpha(8, 8), 36) << "the centre keeps 6 x 6 / 256 of its weight";
    EXPECT_EQ(blurAlpha(10, 10), 1) << "two texels away diagonally: 1 x 1 / 256, rounded";
    EXPECT_GT(blurAlpha(9, 8), blurAlpha(10, 8)) << "falls off with distance";
    EXPECT_EQ(blurAlpha(11, 8), 0) << "reaches two texels";
    EXPECT_EQ(Image[7][(8 * 16 + 8) * 4 + 3], 255) << "the image itself is unchanged";

    WritePng(data + "/flat.png", 16, 16, [](int, int) { return Rgba{30, 60, 90, 255}; });
    Load(8, "flat", 16);
    ThisGame.BlurAhead(8);
    FinishBlur(8);
    // All bytes are compared, those at the border included, so the blur must not lose weight where
    // it reaches beyond the image.
    EXPECT_EQ(ImageBlur[8], Image[8]) << "a flat image blurs to itself";
}

TEST_F(ImageLoadTest, FileNameRules)
{
    // The endings .png, .PNG and .Png are taken as they are; anything else, .pNg and .jpg
    // included, has .png added. A backslash becomes a slash. The log shows the name after the
    // slash is changed but before .png is added.
    struct Row {
        const char* asked;
        const char* file;  // the file that must be read for the load to succeed
        const char* logged;
    } rows[] = {
        {"a.png", "a.png", "Load Image : a.png "},
        {"b", "b.png", "Load Image : b "},
        {"c.PNG", "c.PNG", "Load Image : c.PNG "},
        {"d.Png", "d.Png", "Load Image : d.Png "},
        {"e.pNg", "e.pNg.png", "Load Image : e.pNg "},
        {"f.jpg", "f.jpg.png", "Load Image : f.jpg "},
        {"sub\\g", "sub/g.png", "Load Image : sub/g "},
    };
    // The directory has to exist before the sheet for the backslash row can be written into it.
    mkdir((data + "/sub").c_str(), 0755);
    for (const Row& r : rows) WriteSheet(data + "/" + r.file, 1, 1, 8);
    for (const Row& r : rows) {
        // All rows share slot 30, so it is marked as not loaded first; otherwise the success of
        // one row would hide the failure of the next.
        ASys.iFrames[30] = -1;
        std::string out = Load(30, r.asked, 8);
        EXPECT_EQ(ASys.iFrames[30], 1) << r.asked << ": " << out;
        EXPECT_NE(out.find(r.logged), std::string::npos) << r.asked << ": " << out;
    }
    std::string out;
    testing::internal::CaptureStdout();
    ThisGame.LoadImgFull(31, "b", 8);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ASys.iFrames[31], 1);
    testing::internal::CaptureStdout();
    ThisGame.LoadFont(32, "b");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Load Font  : b "), std::string::npos) << out;
    // FontImage is set although the load itself is refused, so after a bad font the game's font
    // slot is one that holds no image.
    EXPECT_EQ(ASys.FontImage, 32);
    EXPECT_EQ(ASys.iFrames[32], -1) << "an 8-pixel image is not a 32-pixel font: refused, font still set";
}

TEST_F(ImageLoadTest, SlotsOutsideTheTableAreRefused)
{
    WriteSheet(data + "/ok.png", 1, 1, 8);
    // Gives the table a loaded slot, so the copy taken next has something in it that a stray write
    // could disturb.
    Load(2, "ok", 8);
    std::vector<int> before(ASys.iFrames, ASys.iFrames + 105);
    // Slot 100 is the first number past the valid ones and still inside the 105 entries copied, so
    // a write there would show up in the comparison.
    for (int n : {120, 100, -1}) {
        std::string out = Load(n, "ok", 8);
        EXPECT_NE(out.find("Image number out of bounds"), std::string::npos) << n;
        EXPECT_EQ(out.find("Image number out of bounds\n"), std::string::npos) << n << ": no line break";
        EXPECT_EQ(std::vector<int>(ASys.iFrames, ASys.iFrames + 105), before) << n;
    }
}

TEST_F(ImageLoadTest, BadFilesAndBadShapesLeaveTheSlotNotLoaded)
{
    WriteSheet(data + "/ok.png", 1, 1, 16);
    // As wide as the sprite side asked for but only half as high, so it is neither a single image
    // nor a sheet.
    WritePng(data + "/wide.png", 64, 32, [](int, int) { return Rgba{1, 2, 3, 255}; });
    WritePng(data + "/small.png", 32, 32, [](int, int) { return Rgba{1, 2, 3, 255}; });
    // The name ends as it should but the content has no PNG signature, so the failure comes from
    // decoding and not from opening the file.
    FILE* f = fopen((data + "/junk.png").c_str(), "wb");
    fputs("not a png", f);
    fclose(f);
    struct Row {
        const char* name;
        int sprite;
        const char* log;
    } rows[] = {
        {"missing", 16, "OMGERRORZ"},
        {"junk", 16, "OMGERRORZ"},
        {"wide", 64, "wide.png is 64x32, not a square image of side 64"},
        {"small", 64, "small.png is 32x32, not a square image of side 64"},
        {"ok", 0, "sprite side 0"},
        {"ok", -4, "not a square image"},
    };
    for (const Row& r : rows) {
        // Each row starts from a loaded slot. The -1 expected afterwards therefore shows that a
        // failed load takes the old image out of use and does not leave it in place.
        Load(40, "ok", 16);
        ASSERT_EQ(ASys.iFrames[40], 1);
        std::string out = Load(40, r.name, r.sprite);
        EXPECT_EQ(ASys.iFrames[40], -1) << r.name;
        EXPECT_NE(out.find(r.log), std::string::npos) << r.name << ": " << out;
    }
}

// Only the width sizes a sheet's texture; a tall sheet grows it until every frame has a cell.
TEST_F(ImageLoadTest, TallSheetGrowsItsTexture)
{
    // Two columns of 100 frames. A side of 512 has room for 12 * 12 = 144 cells, too few for 200;
    // a side of 1024 has 25 * 25 = 625.
    WriteSheet(data + "/tall.png", 2, 100, 32);
    Load(50, "tall", 32);
    ASSERT_EQ(ASys.iFrames[50], 200);
    EXPECT_EQ(iSize[50], 1024);
    EXPECT_EQ(iFramesW[50], 25);
    // Frame 199 is 7 * 25 + 24, so it is expected at x = 964 and y = 284; being the last, it shows
    // that no frame was dropped.
    Rgba last = FrameColour(199);
    EXPECT_TRUE(Same(Texel(50, (199 % 25) * 40 + 4, (199 / 25) * 40 + 4), last));
}

// What a load leaves in a slot and in the log, for comparing two loads of the same file.
struct SlotState {
    std::string log;
    int frames, side, perRow, square;
    float wz;
    // Stays empty when the load was refused.
    std::vector<unsigned char> pixels;
};


// Loads and returns the slot's tables, pixels and log lines (without their line numbers).
SlotState LoadState(int n, const std::string& name, int sprite)
{
    SlotState s;
    testing::internal::CaptureStdout();
    ThisGame.LoadImg(n, name, sprite);
    std::string out = testing::internal::GetCapturedStdout();
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        // Without this a last line with no line break would set at to npos + 1, which wraps to 0,
        // and the loop would start over for ever.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // What precedes the first "> " holds the running line number, which differs between two
        // loads that are otherwise alike, so it is cut off.
        size_t mark = line.find("> ");
        s.log += (mark == std::string::npos ? line : line.substr(mark + 2)) + "\n";
        at = end + 1;
    }
    s.frames = ASys.iFrames[n];
    s.side = iSize[n];
    s.perRow = iFramesW[n];
    s.square = ASys.iFramesSquare[n];
    s.wz = iFramesWz[n];
    // A refused slot's pixels are left out, so that two failed loads compare equal whatever the
    // slots held before.
    if (s.frames > 0) s.pixels = Image[n];
    return s;
}

// A file decoded ahead on the worker loads exactly as one decoded on the spot; a file that changed
// or vanished after it was announced, or one announced with another sprite side, is read afresh.
TEST_F(ImageLoadTest, DecodedAheadLoadsExactlyAsDecodedOnTheSpot)
{
    // change is what happens to the file between the decoding ahead and the load. The load itself
    // asks for side 32 in each row, so an announcement with 16 does not fit it.
    struct Row {
        const char* what;
        int announcedSprite;
        enum { Keep, Rewrite, Remove } change;
    } rows[] = {
        {"announced", 32, Row::Keep},
        {"announced with another sprite side", 16, Row::Keep},
        {"changed after it was decoded ahead", 32, Row::Rewrite},
        {"removed after it was decoded ahead", 32, Row::Remove},
    };
    int n = 0;
    for (const Row& r : rows) {
        // A new name for each row, so a picture decoded for one row cannot serve another.
        std::string name = "ahead" + std::to_string(n++);
        WriteSheet(data + "/" + name + ".png", 3, 2, 32);
        ThisGame.PrefetchImg(name, r.announcedSprite);
        // The decoding must be over before the file is changed or removed, or the worker might
        // read the new state and the row would prove nothing.
        FinishPrefetch();
        if (r.change == Row::Rewrite)
            WritePng(data + "/" + name + ".png", 96, 64, [](int x, int y) { return Rgba{x, y, 7, 255}; });
        if (r.change == Row::Remove) remove((data + "/" + name + ".png").c_str());

        // The order matters: slot 21 is loaded first and is the one that can use the picture
        // decoded ahead; slot 22 gives the result to compare it with.
        SlotState ahead = LoadState(21, name, 32);
        SlotState spot = LoadState(22, name, 32);
        EXPECT_EQ(ahead.log, spot.log) << r.what;
        EXPECT_EQ(ahead.frames, spot.frames) << r.what;
        EXPECT_EQ(ahead.side, spot.side) << r.what;
        EXPECT_EQ(ahead.perRow, spot.perRow) << r.what;
        EXPECT_EQ(ahead.square, spot.square) << r.what;
        EXPECT_FLOAT_EQ(ahead.wz, spot.wz) << r.what;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole textures.
        EXPECT_TRUE(ahead.pixels == spot.pixels) << r.what;
        if (r.change == Row::Remove) {
            EXPECT_EQ(ahead.frames, -1) << r.what;
        } else {
            // The rewritten file is 96 x 64 as well, so it also gives 3 * 2 = 6 frames; only the
            // pixels tell it from the old one.
            ASSERT_EQ(ahead.frames, 6) << r.what;
            Rgba first = r.change == Row::Rewrite ? Rgba{0, 0, 7, 255} : FrameColour(0);
            EXPECT_TRUE(Same(Texel(21, 4, 4), first)) << r.what << ": " << Show(Texel(21, 4, 4));
        }
    }
}

// A companion is made only for a file image that is drawn blurred (or asked for ahead), from the
// pixels of the load it was asked for; a reload meanwhile throws the old one away.
TEST_F(ImageLoadTest, BlurredCompanionOnlyWhenAskedAndNeverStale)
{
    WritePng(data + "/white.png", 16, 16, [](int, int) { return Rgba{255, 255, 255, 255}; });
    WritePng(data + "/red.png", 16, 16, [](int, int) { return Rgba{255, 0, 0, 255}; });
    Load(30, "white", 16);
    ThisGame.DrawImg(30, 0, 0);
    FinishBlur(30);
    EXPECT_TRUE(ImageBlur[30].empty()) << "a sharp draw asks for nothing";

    ThisGame.BlurAhead(30);
    Load(30, "red", 16);  // while the white companion may still be on the worker
    FinishBlur(30);
    EXPECT_TRUE(ImageBlur[30].empty()) << "the companion of the replaced pixels is not installed";
    ThisGame.DrawBlur(30, 0, 0);
    FinishBlur(30);
    ASSERT_EQ(ImageBlur[30].size(), Image[30].size());
    // Red alone would not settle it, since white has 255 there too; the green byte in the next
    // check tells the two loads apart.
    EXPECT_EQ(ImageBlur[30][0], 255);
    EXPECT_EQ(ImageBlur[30][1], 0) << "blurred from the red load";

    ThisGame.CreateBuffer(31, 16);
    ThisGame.BufferFill(31, 9, 9, 9, 255);
    ThisGame.DrawBlur(31, 0, 0);
    FinishBlur(31);
    EXPECT_TRUE(ImageBlur[31].empty()) << "a painted buffer has no companion: blurred it shows nothing";
    ThisGame.CreateBuffer(30, 16);
    EXPECT_TRUE(ImageBlur[30].empty()) << "a buffer made over a file image drops its companion";
}

// Once the texture holds a file image's pixels the CPU copy goes; whatever reads them later gets
// the same bytes back. Painting makes them the slot's own, and those stay.
TEST_F(ImageLoadTest, UploadedPixelsLeaveTheCpuAndComeBackWhenRead)
{
    WriteSheet(data + "/sheet.png", 4, 2, 16);
    Load(33, "sheet", 16);
    // A copy, not a reference, because Image[33] itself is emptied by the next call.
    const std::vector<unsigned char> loaded = Image[33];
    ImageUploaded(33);
    EXPECT_TRUE(Image[33].empty()) << "the texture holds them now";
    EXPECT_TRUE(ImageHeld(33)) << "still drawable";

    // Each reader needs the pixels for a different purpose, and after each one the slot must give
    // back exactly the bytes first loaded.
    struct Row {
        const char* reader;
        std::function<void()> read;
    } rows[] = {
        {"a new GL context", [] { ImagePixels(33); }},
        {"a blurred companion", [] { ThisGame.BlurAhead(33); FinishBlur(33); }},
        {"a tile taken from it", [] { ThisGame.CreateBuffer(34, 64); ThisGame.BufferTile(34, 33, 0, 0, 5); }},
    };
    for (const Row& r : rows) {
        // The previous reader has brought the pixels back, so they are dropped again before the
        // next one runs.
        ImageUploaded(33);
        r.read();
        const unsigned char* back = ImagePixels(33);  // the blur remakes them on its worker only
        ASSERT_NE(back, nullptr) << r.reader;
        EXPECT_TRUE(Image[33] == loaded) << r.reader << " gets the loaded bytes back";
    }
    Rgba tile = FrameColour(5);
    // Texel (0, 0) of the buffer is the first texel of frame 5 itself: the tile is taken without
    // the margin of its cell.
    const unsigned char* t = &Image[34][0];
    EXPECT_TRUE(Same(Rgba{t[0], t[1], t[2], t[3]}, tile)) << "tiled from the remade pixels";
    ASSERT_EQ(ImageBlur[33].size(), loaded.size());
    // The companion was made while the CPU copy was gone, and it still equals a blur computed here
    // from the loaded bytes.
    EXPECT_TRUE(ImageBlur[33] == BlurPixels(loaded, iSize[33]));

    ThisGame.SetCol(0, 0, 255, 1);
    // From here on the file no longer describes the slot, so reading it again would lose the blue
    // texel; that is why the upload must leave these pixels alone.
    ThisGame.BufferPlot(33, 0, 0);
    ImageUploaded(33);
    ASSERT_FALSE(Image[33].empty()) << "painted pixels are the slot's own and stay";
    EXPECT_TRUE(Same(Texel(33, 0, 0), Rgba{0, 0, 255, 255}));

    ImageUploaded(34);
    EXPECT_FALSE(Image[34].empty()) << "a pixel buffer keeps its pixels";
}

}  // namespace

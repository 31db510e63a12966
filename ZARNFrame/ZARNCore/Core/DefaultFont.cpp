// DefaultFont.cpp: the font a game has before it loads one of its own, so Text draws with no asset.
//
// Every printable character is a 5 x 7 grid of dots drawn for this framework; the sheet is made
// from that table on first use, in the 32-pixel cells and advances (fontw) a loaded font has.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"
#include "FontWidths.h"

#include <vector>

namespace {

// Codes 32..126 in order; a row per byte, the top row first, bit 4 the left column.
const unsigned char Glyphs[95][7] = {
    {0, 0, 0, 0, 0, 0, 0},        {4, 4, 4, 4, 4, 0, 4},        {10, 10, 0, 0, 0, 0, 0},      // space ! "
    {10, 10, 31, 10, 31, 10, 10}, {4, 15, 20, 14, 5, 30, 4},    {24, 25, 2, 4, 8, 19, 3},     // # $ %
    {12, 18, 20, 8, 21, 18, 13},  {4, 4, 0, 0, 0, 0, 0},        {2, 4, 8, 8, 8, 4, 2},        // & ' (
    {8, 4, 2, 2, 2, 4, 8},        {0, 4, 21, 14, 21, 4, 0},     {0, 4, 4, 31, 4, 4, 0},       // ) * +
    {0, 0, 0, 0, 6, 4, 8},        {0, 0, 0, 31, 0, 0, 0},       {0, 0, 0, 0, 0, 0, 4},        // , - .
    {0, 1, 2, 4, 8, 16, 0},       {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},      // / 0 1
    {14, 17, 1, 2, 4, 8, 31},     {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},     // 2 3 4
    {31, 16, 30, 1, 1, 17, 14},   {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},       // 5 6 7
    {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},   {0, 0, 4, 0, 0, 4, 0},        // 8 9 :
    {0, 0, 4, 0, 0, 4, 8},        {2, 4, 8, 16, 8, 4, 2},       {0, 0, 31, 0, 31, 0, 0},      // ; < =
    {8, 4, 2, 1, 2, 4, 8},        {14, 17, 1, 2, 4, 0, 4},      {14, 17, 1, 13, 21, 21, 14},  // > ? @
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14}, // A B C
    {28, 18, 17, 17, 17, 18, 28}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16}, // D E F
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},      // G H I
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31}, // J K L
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14}, // M N O
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17}, // P Q R
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14}, // S T U
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},  // V W X
    {17, 17, 17, 10, 4, 4, 4},    {31, 1, 2, 4, 8, 16, 31},     {14, 8, 8, 8, 8, 8, 14},      // Y Z [
    {0, 16, 8, 4, 2, 1, 0},       {14, 2, 2, 2, 2, 2, 14},      {4, 10, 17, 0, 0, 0, 0},      // \ ] ^
    {0, 0, 0, 0, 0, 0, 31},       {8, 4, 0, 0, 0, 0, 0},        {0, 0, 14, 1, 15, 17, 15},    // _ ` a
    {16, 16, 22, 25, 17, 17, 30}, {0, 0, 14, 16, 16, 17, 14},   {1, 1, 13, 19, 17, 17, 15},   // b c d
    {0, 0, 14, 17, 31, 16, 14},   {6, 9, 8, 28, 8, 8, 8},       {0, 15, 17, 17, 15, 1, 14},   // e f g
    {16, 16, 22, 25, 17, 17, 17}, {4, 0, 12, 4, 4, 4, 14},      {2, 0, 6, 2, 2, 18, 12},      // h i j
    {16, 16, 18, 20, 24, 20, 18}, {12, 4, 4, 4, 4, 4, 14},      {0, 0, 26, 21, 21, 17, 17},   // k l m
    {0, 0, 22, 25, 17, 17, 17},   {0, 0, 14, 17, 17, 17, 14},   {0, 0, 30, 17, 30, 16, 16},   // n o p
    {0, 0, 13, 19, 15, 1, 1},     {0, 0, 22, 25, 16, 16, 16},   {0, 0, 14, 16, 14, 1, 30},    // q r s
    {8, 8, 28, 8, 8, 9, 6},       {0, 0, 17, 17, 17, 19, 13},   {0, 0, 17, 17, 17, 10, 4},    // t u v
    {0, 0, 17, 17, 21, 21, 10},   {0, 0, 17, 10, 4, 10, 17},    {0, 0, 17, 17, 15, 1, 14},    // w x y
    {0, 0, 31, 2, 4, 8, 31},      {2, 4, 4, 8, 4, 4, 2},        {4, 4, 4, 4, 4, 4, 4},        // z { |
    {8, 4, 4, 2, 4, 4, 8},        {0, 0, 8, 21, 2, 0, 0},                                     // } ~
};

const int Cell = 32, Columns = 16, Rows = 6;  // the sheet: codes 32..127, as LoadFont's sheets
const int GlyphCols = 5, GlyphRows = 7;
const int BoxLeft = Cell / 2 - 14;            // a glyph's advance starts half a space left of the pen
const int DotH = 3, MaxDotW = 4;              // dots in pixels: 21 rows of ink, centred in the cell
const int InkTop = (Cell - GlyphRows * DotH) / 2;

// The glyph's inked columns, first and last (-1, -1 for the space).
void InkColumns(const unsigned char* rows, int& first, int& last)
{
    first = last = -1;
    for (int c = 0; c < GlyphCols; c++)
        for (int r = 0; r < GlyphRows; r++)
            if (rows[r] & (16 >> c)) {
                if (first < 0) first = c;
                last = c;
            }
}

// Dots as wide as fill the glyph's advance less a pixel of air, its ink centred in the advance.
void DrawGlyph(std::vector<unsigned char>& sheet, int k)
{
    const unsigned char* rows = Glyphs[k];
    int first, last;
    InkColumns(rows, first, last);
    if (first < 0) return;
    int advance = fontw[k] - 1, ink = last - first + 1;
    int dotW = (advance - 1) / ink;
    dotW = dotW < 1 ? 1 : (dotW > MaxDotW ? MaxDotW : dotW);
    int left = (k % Columns) * Cell + BoxLeft + (advance - ink * dotW) / 2;
    int top = (k / Columns) * Cell + InkTop;
    for (int r = 0; r < GlyphRows; r++)
        for (int c = first; c <= last; c++) {
            if (!(rows[r] & (16 >> c))) continue;
            for (int y = 0; y < DotH; y++)
                for (int x = 0; x < dotW; x++) {
                    size_t at = ((size_t)(top + r * DotH + y) * Columns * Cell + left + (c - first) * dotW + x) * 4;
                    sheet[at] = sheet[at + 1] = sheet[at + 2] = sheet[at + 3] = 255;
                }
        }
}

static_assert(ZARNCore::BuiltInFontSlot == ZARNSys::BuiltInFontSheet, "the renderer draws the built-in font's slot");

}  // namespace

void ZARNCore::UseBuiltInFont()
{
    if (ASys.iFrames[BuiltInFontSlot] <= 0) {  // also before the platform marked the slots
        std::vector<unsigned char> sheet((size_t)Columns * Cell * Rows * Cell * 4, 0);
        for (int k = 0; k < 95; k++) DrawGlyph(sheet, k);
        ASys.InstallSheet(BuiltInFontSlot, sheet.data(), Columns * Cell, Rows * Cell, Cell);
    }
    ASys.FontImage = BuiltInFontSlot;
}

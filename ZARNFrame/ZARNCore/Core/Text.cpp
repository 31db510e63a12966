// Text.cpp: the proportional bitmap font. A string is one image record per character, centred on
// a pen that walks along the rotated baseline; the glyph of code c is frame c - 32 of the sheet.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"
#include "FontWidths.h"


// Until the game loads or sets a font, text is drawn with the built-in one. Only the untouched
// slot 0 counts as no font: a game that puts its slot in place by other means keeps it.
static bool FontChosen = false;

static int Font(ZARNCore& core)
{
    if (!FontChosen && ASys.FontImage == 0) core.UseBuiltInFont();
    return ASys.FontImage;
}

static float TextScale() { return ASys.DrawSet[DrawSlot::SizeX] * ViewScale; }

static bool HasWidth(int c) { return c >= 32 && c <= 127; }

void ZARNCore::LoadFont(int n, std::string name)
{
    LoadImageFile(*this, "Load Font  : ", n, name, 32);
    ASys.FontImage = n;
    FontChosen = true;
}

void ZARNCore::SetFont(int n)
{
    ASys.FontImage = n;
    FontChosen = true;
}

float ZARNCore::StringWidth(std::string t)
{
    float w = 0;
    for (char ch : t) w += StringWidth(ch);
    return w;
}

float ZARNCore::StringWidth(char c)
{
    int code = (signed char)c;
    return HasWidth(code) ? (fontw[code - 32] - 1) * TextScale() : 0;
}

float ZARNCore::CharWidth(char ch) { return StringWidth(ch); }

void ZARNCore::Text(float x, float y, std::string t, float a, float)
{
    float r = ASys.DrawSet[DrawSlot::Rotation], s = TextScale();
    float half = StringWidth(t) / 2;
    x += Sin(r - 90) * half * a;
    y -= Cos(r - 90) * half * a;
    float d = (fontw[0] - 1) * s;  // the pen starts half a space in, on the first glyph's centre
    x += Sin(r + 90) * d;
    y -= Cos(r + 90) * d;
    float ax = Sin(r + 90), ay = -Cos(r + 90);
    int font = Font(*this);
    for (char ch : t) {
        int c = (signed char)ch;
        DrawImg(font, x, y, c - 32);
        if (HasWidth(c)) {
            float e = (fontw[c - 32] - 1) * s;
            x += ax * e;
            y += ay * e;
        }
    }
}

void ZARNCore::Text(float x, float y, std::string t, float a) { Text(x, y, t, a, 1); }
void ZARNCore::Text(float x, float y, std::string t) { Text(x, y, t, AlignLeft, 1); }
void ZARNCore::Text(float x, float y, int i) { Text(x, y, i, AlignLeft, 1); }
void ZARNCore::Text(float x, float y, int i, float a) { Text(x, y, i, a, 1); }
void ZARNCore::Text(float x, float y, int i, float a, float z) { Text(x, y, std::string(fstr("%i", i)), a, z); }
void ZARNCore::Text(float x, float y, float f) { Text(x, y, f, AlignLeft, 1); }
void ZARNCore::Text(float x, float y, float f, float a) { Text(x, y, f, a, 1); }
void ZARNCore::Text(float x, float y, float f, float a, float z) { Text(x, y, std::string(fstr("%f", f)), a, z); }

void ZARNCore::Text(float x, float y, char ch, float a, float)
{
    int c = (signed char)ch;
    float r = ASys.DrawSet[DrawSlot::Rotation], s = TextScale();
    float w = HasWidth(c) ? fontw[c - 32] - 0.5f : 0;  // font pixels, deliberately not scaled
    x += Sin(r - 90) * w * a;
    y -= Cos(r - 90) * w * a;
    x += Sin(r + 90) * 7 * s;
    y -= Cos(r + 90) * 7 * s;
    DrawImg(Font(*this), x, y, c - 32);
}

void ZARNCore::Text(float x, float y, char c, float a) { Text(x, y, c, a, 1); }
void ZARNCore::Text(float x, float y, char c) { Text(x, y, c, AlignCentre, 1); }

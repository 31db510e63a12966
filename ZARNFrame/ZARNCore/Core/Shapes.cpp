// Shapes.cpp: untextured shapes. Each call appends one record; positions are stored relative to the
// canvas centre and sizes already multiplied by the size factors, so the renderer only places them.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

using namespace RecordSlot;

static float ScaleX() { return ASys.DrawSet[DrawSlot::SizeX] * ViewScale; }
static float ScaleY() { return ASys.DrawSet[DrawSlot::SizeY] * ViewScale; }  // negative for positive sizes
static float Turn() { return ASys.DrawSet[DrawSlot::Rotation]; }

// Rectangles, ovals and fans share one geometry: a centre and a full width and height.
static void CentredRecord(RecordKind kind, float x, float y, float w, float h)
{
    int base = OpenRecord(kind);
    if (base < 0) return;
    double* r = ASys.Draw + base;
    r[X] = x - rw2;
    r[Y] = y - rh2;
    r[Width] = w;
    r[Height] = h;
    CloseRecord(base);
}

// Corners go to consecutive (x, y) slot pairs.
static void CornerRecord(RecordKind kind, const float* xy, int corners)
{
    int base = OpenRecord(kind);
    if (base < 0) return;
    double* r = ASys.Draw + base;
    for (int i = 0; i < 2 * corners; i++) r[CornerX + i] = xy[i];
    CloseRecord(base);
}

static void TriRecord(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float xy[6] = {x1, y1, x2, y2, x3, y3};
    CornerRecord(KindTri, xy, 3);
}

void ZARNCore::Rect(float x, float y, float w, float h) { CentredRecord(KindRect, x, y, ScaleX() * w, ScaleY() * h); }
void ZARNCore::Rect(float x, float y, float s) { Rect(x, y, s, s); }
void ZARNCore::Plot(float x, float y) { Rect(x, y, 1, 1); }
void ZARNCore::Oval(float x, float y, float w, float h) { CentredRecord(KindOval, x, y, ScaleX() * w, ScaleY() * h); }
void ZARNCore::Oval(float x, float y, float r) { Oval(x, y, 2 * r, 2 * r); }
void ZARNCore::Circle(float x, float y, float r) { Oval(x, y, 2 * r, 2 * r); }
void ZARNCore::Circle(float x, float y, float w, float h) { Oval(x, y, w, h); }
void ZARNCore::Fan(float x, float y, float r) { CentredRecord(KindFan, x, y, 2 * r * ScaleX(), 2 * r * ScaleY()); }

// Corners at the compass angles rot, rot + 120 and rot + 240 on the ellipse of radii w and h.
void ZARNCore::Tri(float x, float y, float w, float h)
{
    float rot = Turn();
    float px = x - rw2, py = y - rh2, sx = ScaleX(), sy = ScaleY();
    float c[6];
    for (int k = 0; k < 3; k++) {
        c[2 * k] = px + Sin(rot + 120 * k) * sx * w;
        c[2 * k + 1] = py + Cos(rot + 120 * k) * sy * h;
    }
    TriRecord(c[0], c[1], c[2], c[3], c[4], c[5]);
}

// Moves the centre away from corner 0 so that the flat side sits where an unmoved one would not.
void ZARNCore::Tri_Fix(float x, float y, float w, float h, float e)
{
    float rot = Turn();
    float g = (Cos(60) - Cos(0)) * ScaleY() * h * e;
    Tri(x + Sin(rot + 180) * g, y - Cos(rot + 180) * g, w, h);
}

void ZARNCore::Rect_UL(float x, float y, float s) { Rect(x + s / 2, y + s / 2, s, s); }
void ZARNCore::Rect_UL(float x, float y, float w, float h) { Rect(x + w / 2, y + h / 2, w, h); }
void ZARNCore::Oval_UL(float x, float y, float w, float h) { Oval(x + w / 2, y + h / 2, w, h); }
void ZARNCore::Oval_UL(float x, float y, float r) { Oval(x + r, y + r, 2 * r, 2 * r); }
void ZARNCore::Circle_UL(float x, float y, float r) { Oval(x + r, y + r, 2 * r, 2 * r); }

void ZARNCore::Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    const float xy[8] = {x1 - rw2, y1 - rh2, x2 - rw2, y2 - rh2, x3 - rw2, y3 - rh2, x4 - rw2, y4 - rh2};
    CornerRecord(KindQuad, xy, 4);
}

void ZARNCore::FullTri(float x1, float y1, float x2, float y2, float x3, float y3)
{
    TriRecord(x1 - rw2, y1 - rh2, x2 - rw2, y2 - rh2, x3 - rw2, y3 - rh2);
}

// A quad of the current thickness around the segment; its first edge carries colour 1, the far
// edge colour 2, so a line shades from start to end.
void ZARNCore::Line(float x1, float y1, float x2, float y2)
{
    float a = Atan2(x2 - x1, y1 - y2);
    float t = ASys.DrawSet[DrawSlot::HalfThickness];
    float rx = t * Sin(a + 90), ry = -t * Cos(a + 90);
    float lx = t * Sin(a - 90), ly = -t * Cos(a - 90);
    Quad(x1 + rx, y1 + ry, x2 + rx, y2 + ry, x2 + lx, y2 + ly, x1 + lx, y1 + ly);
}

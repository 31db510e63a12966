// Geometry.cpp: angles in degrees, distances and collision tests.
//
// Angle 0 points up the canvas and 90 to the right, so a direction t of length r is the offset
// (r Sin(t), -r Cos(t)). Every result is a float; the collision tests answer 0 for NaN input.

#include "ZARNCore.h"

#include <cmath>

static const double DegToRad = 0.0174532925;   // the factor of Sin and Cos
// The bearings divide by a coarser factor, so a bearing straight down reads 180.003, not 180.
static const double BearingUnit = 0.017453;
static const float NoPoint = -3717.0f;

float ZARNCore::Sin(float degrees) { return (float)std::sin(degrees * DegToRad); }

float ZARNCore::Cos(float degrees) { return (float)std::cos(degrees * DegToRad); }

float ZARNCore::Mod(float a, float b) { return std::fmod(a, b); }

float ZARNCore::Abs(float x) { return x < 0 ? -x : x; }

// The most negative integer has no positive twin; it comes back unchanged rather than overflowing.
int ZARNCore::Abs(int x) { return x < 0 ? (int)(0u - (unsigned int)x) : x; }

float ZARNCore::Atan2(float y, float x) { return (float)(std::atan2((double)y, (double)x) / BearingUnit); }

float ZARNCore::aTan2(float y, float x) { return Atan2(y, x); }

// Bearing from point 1 to point 2: 0 straight up, 90 to the right, -180..180.
float ZARNCore::Atan2(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1;
    float dy = y1 - y2;
    return (float)(std::atan2((double)dx, (double)dy) / BearingUnit);
}

float ZARNCore::aTan2(float x1, float y1, float x2, float y2) { return Atan2(x1, y1, x2, y2); }

float ZARNCore::WhichWayDoIGo(float from, float to) { return WhichWayDoIGo(from, to, 0, 359); }

// The backward step subtracts hi - lo, not the span; play code only looks at its size.
float ZARNCore::WhichWayDoIGo(float from, float to, float lo, float hi)
{
    float span = (hi - lo) + 1;
    from = Mod(from, span);
    if (from < 0) from += span;
    to = Mod(to, span);
    if (to < 0) to += span;
    float d = Mod(to - from, span);
    if (d < 0) d += span;
    d = d + lo;
    if (d > lo + (hi - lo) / 2) return d - (hi - lo);
    return d;
}

float ZARNCore::Dist(float x1, float y1, float x2, float y2)
{
    float dx = x1 - x2;
    float dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

float ZARNCore::Pyth(float a, float b) { return std::sqrt(a * a + b * b); }

// Walks the square spiral out from the centre (up first, then clockwise on screen) until it meets
// the cell or steps off the grid.
int ZARNCore::SpiralAt(int x, int y, int w, int h)
{
    enum { Up, Right, Down, Left };
    const int cx = (int)(((long long)w + 1) / 2), cy = (int)(((long long)h + 1) / 2);
    int px = cx, py = cy, ring = 0, dir = Up;
    for (int step = 1;; step++) {
        if (px == x && py == y) return step;
        switch (dir) {
        case Up:
            py--;
            if (py < cy - ring) { ring++; dir = Right; }
            break;
        case Right:
            px++;
            if (px >= cx + ring) { px = cx + ring; dir = Down; }
            break;
        case Down:
            py++;
            if (py >= cy + ring) { py = cy + ring; dir = Left; }
            break;
        default:
            px--;
            if (px <= cx - ring) { px = cx - ring; dir = Up; }
            break;
        }
        if (px < 1 || py < 1 || px > w || py > h) return 0;
    }
}

int ZARNCore::Collide_Point_Circle(float px, float py, float cx, float cy, float r)
{
    CollidePointX = CollidePointY = NoPoint;
    float dx = px - cx, dy = py - cy;
    return r * r >= dx * dx + dy * dy ? 1 : 0;
}

int ZARNCore::Collide_Circle_Circle(float x1, float y1, float r1, float x2, float y2, float r2)
{
    CollidePointX = CollidePointY = NoPoint;
    float dx = x1 - x2, dy = y1 - y2, reach = r1 + r2;
    return reach * reach >= dx * dx + dy * dy ? 1 : 0;
}

// End points count as touching. The range tests are written so that NaN fails them.
int ZARNCore::Collide_Line_Line(float x1, float y1, float x2, float y2,
                                float x3, float y3, float x4, float y4)
{
    CollidePointX = CollidePointY = NoPoint;
    float den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    float na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
    float nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
    if (den == 0) return 0;
    float ua = na / den, ub = nb / den;
    if (!(ua >= 0 && ua <= 1) || !(ub >= 0 && ub <= 1)) return 0;
    CollidePointX = x1 + (x2 - x1) * ua;
    CollidePointY = y1 + (y2 - y1) * ua;
    return 1;
}

// Rectangles are given by centre, width and height; touching edges collide.
int ZARNCore::Collide_Rect_Rect(float x1, float y1, float w1, float h1,
                                float x2, float y2, float w2, float h2)
{
    float l1 = x1 - w1 / 2, l2 = x2 - w2 / 2;
    float t1 = y1 - h1 / 2, t2 = y2 - h2 / 2;
    return (l2 + w2 >= l1 && l1 + w1 >= l2 && t2 + h2 >= t1 && t1 + h1 >= t2) ? 1 : 0;
}

static bool Within(float lo, float v, float size) { return lo <= v && v <= lo + size; }

// Whether an edge of rectangle b lies inside rectangle a on both axes.
static bool EdgesInside(float la, float ta, float wa, float ha, float lb, float tb, float wb, float hb)
{
    bool inX = Within(la, lb, wa) || Within(la, lb + wb, wa);
    bool inY = Within(ta, tb, ha) || Within(ta, tb + hb, ha);
    return inX && inY;
}

// Unlike Collide_Rect_Rect, a cross-shaped overlap (no edge of either inside the other on both
// axes) does not count.
int ZARNCore::Collide_Rect_Rect_Complex(float x1, float y1, float w1, float h1,
                                        float x2, float y2, float w2, float h2)
{
    float l1 = x1 - w1 / 2, l2 = x2 - w2 / 2;
    float t1 = y1 - h1 / 2, t2 = y2 - h2 / 2;
    if (EdgesInside(l1, t1, w1, h1, l2, t2, w2, h2)) return 1;
    if (EdgesInside(l2, t2, w2, h2, l1, t1, w1, h1)) return 1;
    return 0;
}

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

// Sine and cosine are our own, not the C library's: a run replayed on another system or compiler
// must reach the same float, and libraries differ in their last bits. Each is the quadrant's
// polynomial after a reduction by pi/2 in three parts, accurate to about a unit in the last place
// of a double, so its float matches a correctly rounded sine but for one input in hundreds of
// millions; angles of a million radians and more are only approximately reduced.
namespace {

const double TwoOverPi = 6.36619772367581382433e-01;
const double HalfPi1 = 1.57079632673412561417e+00;   // the first 33 bits of pi/2
const double HalfPi2 = 6.07710050630396597660e-11;   // the next 33 bits
const double HalfPi3 = 2.02226624879595063154e-21;   // the rest

// Taylor coefficients to the 17th and 18th powers: on |r| <= pi/4 the first term left out is below
// 1e-19 of the result.
const double SinTerms[] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800,
                           1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
const double CosTerms[] = {-1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800, 1.0 / 479001600,
                           -1.0 / 87178291200.0, 1.0 / 20922789888000.0, -1.0 / 6402373705728000.0};

double SinNear(double r)
{
    double z = r * r, p = 0;
    for (int i = (int)(sizeof SinTerms / sizeof SinTerms[0]) - 1; i >= 0; i--) p = p * z + SinTerms[i];
    return r + r * z * p;
}

double CosNear(double r)
{
    double z = r * r, p = 0;
    for (int i = (int)(sizeof CosTerms / sizeof CosTerms[0]) - 1; i >= 0; i--) p = p * z + CosTerms[i];
    return 1 + z * p;
}

const double TwoPi = 6.28318530717958647693;
const double ExactQuarters = 1048576;  // below 2^20 quarter turns n * HalfPi1 is exact

// x = quarter * pi/2 + r, |r| <= pi/4; quarter is taken modulo 4. A larger angle first loses whole
// turns of the double nearest 2 pi, exactly (fmod), which keeps it bounded; NaN stays NaN.
double Reduce(double x, int& quarter)
{
    if (!(std::fabs(x) < ExactQuarters)) x = std::fmod(x, TwoPi);
    double n = std::nearbyint(x * TwoOverPi);
    if (!(std::fabs(n) < ExactQuarters)) n = 0;  // NaN
    quarter = (int)std::fmod(n, 4.0);
    if (quarter < 0) quarter += 4;
    return ((x - n * HalfPi1) - n * HalfPi2) - n * HalfPi3;
}

// The sine of x shifted by a quarter turns: the table picks the polynomial and the sign.
double SinQuarters(double x, int extra)
{
    int q;
    double r = Reduce(x, q);
    static const struct { bool cosine; double sign; } Quarter[4] = {{false, 1}, {true, 1}, {false, -1}, {true, -1}};
    const auto& k = Quarter[(q + extra) % 4];
    return k.sign * (k.cosine ? CosNear(r) : SinNear(r));
}

}  // namespace

float ZARNCore::Sin(float degrees) { return (float)SinQuarters(degrees * DegToRad, 0); }

float ZARNCore::Cos(float degrees) { return (float)SinQuarters(degrees * DegToRad, 1); }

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

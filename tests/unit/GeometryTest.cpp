// GeometryTest.cpp: the angle convention, the wrapping step, the spiral and the collision tests.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(GeometryTest, DirectionConventionUpIsZeroRightIsNinety)
{
    // A direction t of length r is the offset (r Sin(t), -r Cos(t)) on the y-down canvas.
    struct Row { float t, dx, dy; } rows[] = {
        {0, 0, -10}, {90, 10, 0}, {180, 0, 10}, {270, -10, 0}, {-90, -10, 0}, {45, 7.0710678f, -7.0710678f},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(10 * ThisGame.Sin(r.t), r.dx, 1e-4) << "angle " << r.t;
        EXPECT_NEAR(-10 * ThisGame.Cos(r.t), r.dy, 1e-4) << "angle " << r.t;
    }
}

// Sine and cosine are the framework's own, so a replay reaches the same float on every system; on
// every 1024th float of the angles in use they agree with the correctly rounded value (taken from
// the C library's long double sine of the same argument).
TEST(GeometryTest, SineAndCosineAreCorrectlyRoundedOverTheAnglesInUse)
{
    long checked = 0, off = 0;
    float first = 0;
    uint32_t from, to;
    float lo = 1e-6f, hi = 20000;
    memcpy(&from, &lo, 4);
    memcpy(&to, &hi, 4);
    for (uint32_t bits = from; bits < to; bits += 1024)
        for (float sign : {1.0f, -1.0f}) {
            float d;
            memcpy(&d, &bits, 4);
            d *= sign;
            double x = d * 0.0174532925;
            if (ThisGame.Sin(d) != (float)sinl((long double)x) || ThisGame.Cos(d) != (float)cosl((long double)x))
                if (off++ == 0) first = d;
            checked++;
        }
    EXPECT_EQ(off, 0) << "first at " << first << " of " << checked;
    EXPECT_GT(checked, 500000);
    // Outside them the answer is still one bounded value: finite for a finite angle, NaN for the rest.
    for (float d : {1e7f, -3e9f, 1e30f}) EXPECT_LE(std::fabs(ThisGame.Sin(d)), 1.0f) << d;
    EXPECT_TRUE(std::isnan(ThisGame.Cos(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(ThisGame.Sin(NaN)));
}

TEST(GeometryTest, Bearings)
{
    struct Row { float x1, y1, x2, y2, expect, tol; } rows[] = {
        {0, 0, 10, 0, 90.0015f, 1e-3f},     // to the right
        {0, 0, 0, -10, 0, 0},               // above
        {0, 0, 0, 10, 180.003f, 1e-3f},     // below: the coarse divisor shows
        {0, 0, -10, 0, -90.0015f, 1e-3f},   // to the left
        {5, 5, 15, -5, 45.00074f, 1e-3f},   // up and right
        {3, 3, 3, 3, 0, 0},                 // no distance: atan2(0, 0)
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(ThisGame.Atan2(r.x1, r.y1, r.x2, r.y2), r.expect, r.tol)
            << "from (" << r.x1 << "," << r.y1 << ") to (" << r.x2 << "," << r.y2 << ")";
        EXPECT_EQ(ThisGame.aTan2(r.x1, r.y1, r.x2, r.y2), ThisGame.Atan2(r.x1, r.y1, r.x2, r.y2));
    }
    EXPECT_NEAR(ThisGame.Atan2(1.0f, 0.0f), 90.0015f, 1e-3f);
    EXPECT_EQ(ThisGame.aTan2(1.0f, 1.0f), ThisGame.Atan2(1.0f, 1.0f));
}

TEST(GeometryTest, ModAndAbs)
{
    struct Row { float a, b, expect; } rows[] = {{7, 3, 1}, {-7, 3, -1}, {7.5f, 2, 1.5f}, {-0.5f, 360, -0.5f}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(ThisGame.Mod(r.a, r.b), r.expect) << r.a << " mod " << r.b;
    EXPECT_EQ(ThisGame.Abs(-2.5f), 2.5f);
    EXPECT_EQ(ThisGame.Abs(2.5f), 2.5f);
    EXPECT_EQ(ThisGame.Abs(-7), 7);
    EXPECT_EQ(ThisGame.Abs(7), 7);
    EXPECT_EQ(ThisGame.Abs(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
}

TEST(GeometryTest, WhichWayDoIGo)
{
    struct Row { float from, to; float expect; } rows[] = {
        {10, 20, 10}, {20, 10, -9}, {0, 350, -9}, {0, 180, -179}, {0, 179, 179},
        {1, 0, 0}, {350, 10, 20}, {-10, 10, 20}, {720, 5, 5}, {45, 45, 0},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(ThisGame.WhichWayDoIGo(r.from, r.to), r.expect) << r.from << " -> " << r.to;

    // The play field's ring of 4608 units, as the enemies use it.
    struct Ring { float from, to, expect; } ring[] = {{0, 128, 128}, {128, 0, -127}, {4600, 8, 17}, {0, 2400, -2208}};
    for (const Ring& r : ring)
        EXPECT_FLOAT_EQ(ThisGame.WhichWayDoIGo(r.from, r.to, 0, 4608), r.expect) << r.from << " -> " << r.to;
}

TEST(GeometryTest, DistancesAndPythagoras)
{
    EXPECT_FLOAT_EQ(ThisGame.Dist(0, 0, 3, 4), 5);
    EXPECT_FLOAT_EQ(ThisGame.Dist(-1, -1, 2, 3), 5);
    EXPECT_FLOAT_EQ(ThisGame.Dist(7, 7, 7, 7), 0);
    EXPECT_FLOAT_EQ(ThisGame.Pyth(5, 12), 13);
    EXPECT_FLOAT_EQ(ThisGame.Pyth(-5, 12), 13);
}

TEST(GeometryTest, SpiralAt)
{
    // 3 x 3 numbering: row 1: 9 2 3; row 2: 8 1 4; row 3: 7 6 5.
    const int grid[3][3] = {{9, 2, 3}, {8, 1, 4}, {7, 6, 5}};
    for (int y = 1; y <= 3; y++)
        for (int x = 1; x <= 3; x++)
            EXPECT_EQ(ThisGame.SpiralAt(x, y, 3, 3), grid[y - 1][x - 1]) << "cell " << x << "," << y;

    struct Row { int x, y, w, h, expect; } rows[] = {
        {4, 4, 3, 3, 0}, {0, 2, 3, 3, 0},
        {3, 3, 5, 5, 1}, {2, 1, 5, 5, 10}, {3, 1, 5, 5, 11}, {5, 5, 5, 5, 17}, {1, 1, 5, 5, 25},
        {1, 1, 1, 1, 1},
        {2, 1, 4, 2, 1},   // a wide grid: its centre sits on the top row
        {1, 1, 4, 2, 0},   // ...so the spiral leaves through the top before reaching anything else
        {1, 3, 2, 4, 6},   // a tall grid: the first ring still fits on the left side
        {1, 4, 2, 4, 0},   // ...but the spiral leaves on the left before it comes round
    };
    for (const Row& r : rows)
        EXPECT_EQ(ThisGame.SpiralAt(r.x, r.y, r.w, r.h), r.expect)
            << "cell " << r.x << "," << r.y << " in " << r.w << "x" << r.h;
}

TEST(GeometryTest, PointAndCircleTests)
{
    struct Row { float px, py, cx, cy, r; int expect; } points[] = {
        {3, 4, 0, 0, 5, 1}, {3, 4, 0, 0, 4.99f, 0}, {0, 0, 0, 0, 0, 1}, {NaN, 0, 0, 0, 5, 0},
    };
    for (const Row& r : points) {
        ThisGame.CollidePointX = ThisGame.CollidePointY = 1;
        EXPECT_EQ(ThisGame.Collide_Point_Circle(r.px, r.py, r.cx, r.cy, r.r), r.expect)
            << "point (" << r.px << "," << r.py << ") radius " << r.r;
        EXPECT_EQ(ThisGame.CollidePointX, -3717.0f);
        EXPECT_EQ(ThisGame.CollidePointY, -3717.0f);
    }
    struct Pair { float x1, y1, r1, x2, y2, r2; int expect; } circles[] = {
        {0, 0, 2, 5, 0, 3, 1}, {0, 0, 2, 5, 0, 2.9f, 0}, {0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, NaN, 0, 1, 0},
    };
    for (const Pair& r : circles) {
        ThisGame.CollidePointX = ThisGame.CollidePointY = 1;
        EXPECT_EQ(ThisGame.Collide_Circle_Circle(r.x1, r.y1, r.r1, r.x2, r.y2, r.r2), r.expect)
            << "circles at " << r.x2 << " radius " << r.r2;
        EXPECT_EQ(ThisGame.CollidePointX, -3717.0f);
    }
}

TEST(GeometryTest, LineLine)
{
    struct Row { float x1, y1, x2, y2, x3, y3, x4, y4; int expect; float px, py; } rows[] = {
        {0, 0, 10, 0, 10, -5, 10, 5, 1, 10, 0},         // end point touches
        {0, 0, 10, 0, 0, 1, 10, 1, 0, -3717, -3717},    // parallel
        {0, 0, 10, 10, 0, 10, 10, 0, 1, 5, 5},          // a cross
        {0, 0, 10, 0, 20, -5, 20, 5, 0, -3717, -3717},  // would meet beyond the first segment
        {0, 0, 10, 0, 5, 1, 5, 9, 0, -3717, -3717},     // would meet beyond the second segment
        {0, 0, 10, 0, 5, 0, 15, 0, 0, -3717, -3717},    // collinear overlap counts as parallel
        {0, 0, NaN, 0, 5, -5, 5, 5, 0, -3717, -3717},
    };
    int k = 0;
    for (const Row& r : rows) {
        ThisGame.CollidePointX = ThisGame.CollidePointY = 1;
        EXPECT_EQ(ThisGame.Collide_Line_Line(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4), r.expect) << "row " << k;
        EXPECT_FLOAT_EQ(ThisGame.CollidePointX, r.px) << "row " << k;
        EXPECT_FLOAT_EQ(ThisGame.CollidePointY, r.py) << "row " << k;
        k++;
    }
}

TEST(GeometryTest, Rectangles)
{
    struct Row { float x1, y1, w1, h1, x2, y2, w2, h2; int plain, complex; const char* what; } rows[] = {
        {0, 0, 10, 10, 10, 0, 10, 10, 1, 1, "touching edges"},
        {0, 0, 10, 10, 10.01f, 0, 10, 10, 0, 0, "just apart"},
        {0, 0, 100, 10, 0, 0, 10, 100, 1, 0, "a cross"},
        {0, 0, 10, 10, 0, 0, 4, 4, 1, 1, "one inside the other"},
        {0, 0, 4, 4, 0, 0, 10, 10, 1, 1, "the other inside the one"},
        {0, 0, 10, 10, 3, 3, 10, 10, 1, 1, "corners overlap"},
        {0, 0, 10, 10, 0, 30, 10, 10, 0, 0, "far below"},
        {0, 0, NaN, 10, 0, 0, 10, 10, 0, 0, "NaN width"},
    };
    for (const Row& r : rows) {
        ThisGame.CollidePointX = ThisGame.CollidePointY = 42;
        EXPECT_EQ(ThisGame.Collide_Rect_Rect(r.x1, r.y1, r.w1, r.h1, r.x2, r.y2, r.w2, r.h2), r.plain) << r.what;
        EXPECT_EQ(ThisGame.Collide_Rect_Rect_Complex(r.x1, r.y1, r.w1, r.h1, r.x2, r.y2, r.w2, r.h2), r.complex) << r.what;
        EXPECT_EQ(ThisGame.CollidePointX, 42) << r.what << ": rectangle tests leave the point alone";
    }
}

}  // namespace

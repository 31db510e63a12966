// DrawState.h: the entries of the draw state DrawSet, named once for the setters, the stamp, the
// renderer and the tests.
//
// 50 floats; entries not named here are never written and stay 0. Colours use the parts of
// ColourPart (DrawRecord.h) from their first entry.
#pragma once

namespace DrawSlot {
enum : int {
    Colour1 = 0,           // 0..3: alpha, red, green, blue (0..255)
    Colour2 = 4,           // 4..7
    Rotation = 8,          // degrees
    HalfThickness = 9,     // canvas units
    Zero10 = 10,           // never written; stamped as it is
    SizeX = 11,            // horizontal scale / ViewScale
    SizeY = 12,            // minus the vertical scale / ViewScale
    Zeros13 = 13,          // 13..15: never written; stamped as they are
    ClearNow = 21,         // 21..23: clear colour on screen, red, green, blue
    ClearTarget = 24,      // 24..26: the colour it eases toward
    ClearDivisor = 27,     // easing divisor, at least 1
    DepthA = 31,           // the depth pair
    DepthB = 32,
    Smoothing = 49,        // exactly 1.0 selects linear texture filtering
};
}  // namespace DrawSlot

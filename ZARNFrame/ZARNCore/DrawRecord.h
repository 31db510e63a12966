// DrawRecord.h: the layout of a draw command record, named once for the appenders, the renderer
// and the tests.
//
// A record is 30 doubles: its kind, the kind's geometry, then the draw state stamped by Getdef.
// The numbers are the list's fixed layout; only the names are ours.
#pragma once

// What a record draws (slot Kind). Kinds 4 and 7 to 10 are unused; the renderer skips any other.
enum RecordKind : int {
    KindRect = 1,        // Rect family, Plot: centred rectangle, may rotate
    KindQuad = 2,        // Quad, Line, CLSGradient: four corners
    KindOval = 3,        // Oval and Circle families: 36 segments
    KindFan = 5,         // Fan: 36 segments in alternating colours, may turn
    KindTri = 6,         // Tri, Tri_Fix, FullTri: three corners
    KindImage = 11,      // DrawImg, DrawBuffer, glyphs: a frame centred on a point, may rotate
    KindQuadImage = 12,  // QuadImg: a frame on four corners
    KindImageBlur = 13,  // DrawBlur: a frame of the blurred companion
    KindBlend = 50,      // SetBlend: a blend-mode change, no state stamp
};

// Slots of a record. Geometry is relative to the canvas centre, in canvas units.
namespace RecordSlot {
enum : int {
    Kind = 0,
    // Centred kinds (rect, oval, fan, images): centre, full width and height (heights negative
    // for upright shapes).
    X = 1,
    Y = 2,
    Width = 3,
    Height = 4,
    // Cornered kinds (quads, triangles): corner k at (CornerX + 2k, CornerY + 2k).
    CornerX = 1,
    CornerY = 2,
    // Blend records: the mode.
    BlendMode = 1,
    // The stamped draw state: colour 1 and colour 2 as alpha, red, green, blue (0..255).
    Colour1 = 10,
    Colour2 = 14,
    Rotation = 18,       // degrees
    HalfThickness = 19,  // consumed when a line becomes a quad
    StampZero = 20,      // a copy of an always-zero state entry
    Depth = 21,          // the depth pair, 21 and 22: recorded, never drawn
    StampZeros = 23,     // 23..25: copies of always-zero state entries
    // Image kinds.
    ImageNumber = 28,
    Frame = 29,
};
}  // namespace RecordSlot

// Offsets inside a colour of a record (RecordSlot::Colour1 or Colour2) or of the draw state.
namespace ColourPart {
enum : int { Alpha = 0, Red = 1, Green = 2, Blue = 3 };
}

// WorldRecords.h: what MyGame::World holds: the ring's columns from entry 0, then records of
// WorldRecordFields floats for the trees (TreeBase), the score popups (PopupFirst..PopupLast) and
// the bomb blasts (BlastBase). Fields not named here are never used.
#pragma once

// World[c] for the ring's columns.
enum ColumnState : int {
    ColumnGap = 0,
    ColumnSolid = 1,
};

const int WorldRecordFields = 10;

// A tree of the parallax line.
enum TreeField : int {
    TreeFrame = 0,    // its frame of ImageTrees, 0..TreeFrameLast
    TreeX = 1,        // screen x
};
const int TreeFrameLast = 8;

// A floating number of points.
enum PopupField : int {
    PopupPoints = 0,  // also its hue
    PopupX = 1,       // world x
    PopupY = 2,       // world y, rising
    PopupRot = 5,
    PopupSpin = 6,
    PopupAlpha = 7,   // fading; the popup is shown while above 0
};

// A bomb's blast, centred on the ground line.
enum BlastField : int {
    BlastTimer = 0,   // counts down; the radius follows it
    BlastColumn = 1,
};

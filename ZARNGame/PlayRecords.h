// PlayRecords.h: the records of the play field's float tables: MyGame::World (the ring's columns
// from entry 0, then records for the trees, the score popups and the bomb blasts), the player's
// Trail and the Particles pool. Fields not named here are never used.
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

// MyGame::Trail: TrailRecords records, the oldest first; the last is the player as drawn now.
const int TrailFields = 10;
const int TrailRecords = 21;
enum TrailField : int {
    TrailX = 1,       // world x
    TrailY = 2,       // screen y
    TrailFacing = 3,  // 1 right, -1 left
    TrailFrame = 4,   // the player's SpriteFrame
    TrailSpin = 5,
};

// MyGame::Particles: a pool of records, free while their kind is ParticleFree.
const int ParticleFields = 10;
enum ParticleField : int {
    PKind = 0,
    PX = 1,
    PY = 2,
    PVX = 3,
    PVY = 4,
    PRot = 5,
    PSpin = 6,        // a bouncing particle's floor instead
    PAlpha = 7,       // fading; the particle is freed below 0
    PHue = 8,
    PFrame = 9,       // its frame of ImageParticles
};

// How a particle moves.
enum ParticleKind : int {
    ParticleFree = 0,
    ParticleStraight = 1,   // spins on along its throw
    ParticleFalling = 2,
    ParticleBouncing = 3,   // rolls and bounces on its own floor
    ParticleDrifting = 4,   // slows down
};

// ImageParticles: rows of shapes, one family to a row; a throw names a row and draws one of its
// shapes at random.
const int ParticleSheetRows = 12;
const int ParticleRowShapes = 12;
enum ParticleRow : int {
    ParticleRowHurt = 0,    // the hurt bursts
    ParticleRowFast = 1,    // the award ring thrown fast
    ParticleRowSlow = 2,    // the award ring thrown slowly the other way
};

// SpriteFrames.h: the frames of the game's sheets that the code picks by name. A frame counts the
// cells of its sheet row by row, so these numbers are the sheets' layouts; the asset generator
// places its pictures by the same names.
#pragma once

// ImageSprites ("gfx"), 32-pixel cells.
enum SpriteFrame : int {
    FramePlayerWalk = 0,        // FramePlayerWalkSteps steps of the walk cycle
    FramePlayerAir = 5,         // jumping or falling
    FrameWalker = 6,            // each walker: EnemyWalkSteps steps of its walk cycle
    FrameShellWalker = 12,
    FrameBombWalker = 18,
    FrameGround = 24,           // FrameGroundTiles tiles, picked by column
    FrameKnockedOut = 30,       // the knocked-out walker; the other two knocked-out kinds follow on
    FrameShell = 31,
    FrameLitBomb = 32,
    FrameLitBombFlash = 33,
};
const int FramePlayerWalkSteps = 5;
const int FrameGroundTiles = 6;

// ImageShieldGlow ("gfxb"): the halo's frames, shown in turn.
const int FrameShieldGlows = 5;

// ImageIcons ("icons"), 64-pixel cells: the round buttons of the menu and the pause screen.
enum IconFrame : int {
    IconResume = 0,             // also the in-play pause button
    IconQuit = 1,
    IconBack = 2,
    IconGearRing = 3,           // Options: the toothed ring, turning one way...
    IconGearCog = 4,            // ...and the cog over it, turning the other
    IconCredits = 5,
    IconHeart = 6,              // spare
    IconPause = 7,              // spare
    IconBackdropTile = 8,       // the tile of the overlay screens' backdrop
    IconFrames = 9,
};

// ImageOptionIcons ("options"), 32-pixel cells: the options bars' icons and the back arrow.
enum OptionIconFrame : int {
    OptionIconBack = 0,
    OptionIconSound = 1,
    OptionIconMusic = 2,
    OptionIconScreen = 3,
    OptionIconTrophy = 4,       // spare
    OptionIconGlobe = 5,        // spare
    OptionIconDebug = 6,
    OptionIconController = 7,
    OptionIconInvert = 8,
    OptionIconLife = 9,         // one per life on the score line
    OptionIconName = 10,
    OptionIconMotion = 11,
    OptionIconFrames = 12,
};

// GameModes.h: the numbers of the game modes and of the overlay screens.
// GameMode and Overlay stay plain ints (the dispatcher switches on them and tests set them);
// these are the only names their values go by.
#pragma once

enum GameModeNumber : int {
    ModeMenu = 0,
    ModeBackToMenu = 1,   // one update: the finished run is filed, then the menu
    ModePlay = 10,
    ModeStartRun = 11,    // one update: the level is built, then play
};

// A screen drawn over the mode; while one is open the mode underneath stands still.
enum OverlayNumber : int {
    OverlayNone = 0,
    OverlayOptions = 1,
    OverlayCredits = 2,
    OverlayRedefineKeys = 3,
    OverlayNameEntry = 4,
};

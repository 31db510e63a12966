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

// The code a run ends with (EndGame, MyGame::EndReason); it picks the banner's two words. Only
// death and quitting end a run today; the others keep their words for the game's later worlds.
enum EndCode : int {
    EndNone = 0,              // the run goes on
    EndQuit = -1,             // "Quit Game"
    EndDied = 1,              // "Game Over", also the words of any code not listed here
    EndLevelComplete = 2,
    EndWellDone = 3,
    EndTimeUp = 4,
    EndWorldComplete = 5,
    EndBirdieSaved = 6,
};

// The online first place's run on the scoreboard (MyGame::FirstPlaceFetch): not asked for, on its
// way, or the server had none to give (a hint says so until the page changes).
enum FirstPlaceState : int {
    FirstPlaceIdle = 0,
    FirstPlaceAsked = 1,
    FirstPlaceNone = 2,
};

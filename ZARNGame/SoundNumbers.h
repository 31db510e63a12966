// SoundNumbers.h: the game's sound effects by number. Sound n is the file audio/NN.wav in the
// data folder, so these numbers are file names too; the asset generator writes the same set.
#pragma once

enum SoundNumber : int {
    SoundMenuPop = 1,         // loaded with the menu, kept for screens that want a softer click
    SoundKick = 2,            // a shell kicked or knocking a walker over
    SoundJump = 3,
    SoundStomp = 4,           // played higher with every step of the combo
    SoundDeath = 5,
    SoundBlast = 6,
    SoundShieldGained = 7,
    SoundShieldLost = 8,
    SoundJingle = 95,         // the loader's opening and the return to the menu
    SoundConfirm = 98,
    SoundMove = 99,           // a cursor step
};

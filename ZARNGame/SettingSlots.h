// SettingSlots.h: what each entry of MyGame::Settings holds.
// The indices are fixed by the settings and score files (entries 0..99 go to the first, 100..199
// to the second), so these names only label them; never renumber.
#pragma once

enum SettingSlot : int {
    SettingNone = -1,               // an options bar that acts instead of holding a value

    SettingSfxVolume = 0,           // 0..SettingLevelMax
    SettingMusicVolume = 1,         // 0..SettingLevelMax
    SettingInvertStickY = 10,       // 1 inverts the Y axes of both sticks
    SettingSwapConfirm = 13,        // 1 swaps confirm and back on the title page; no screen sets it
    SettingOverscan = 20,           // 0..SettingLevelMax
    SettingDebugStats = 22,         // ShowStats as it was when the options last opened or changed
    SettingMotionReduction = 23,    // 1: the banner and the logo jump instead of move

    // The installation's identity, made once from the date, the time and a random number, with
    // its check value; the score file and the server know a player by it.
    SettingIdDate = 24,
    SettingIdTime = 25,
    SettingIdNoise = 26,
    SettingIdCheck = 27,

    SettingName = 50,               // first of six entries, two 6-bit name codes in each
    SettingNameEntries = 6,

    SettingsInFirstFile = 100,      // entries below this live in the settings file

    SettingRunsStarted = 100,
    SettingDifficulty = 101,        // the DifficultyNumber chosen on the menu

    // A copy of the identity in the score file's half, with its own check value.
    SettingIdDateCopy = 124,
    SettingIdTimeCopy = 125,
    SettingIdNoiseCopy = 126,
    SettingIdCopyCheck = 127,

    SettingCount = 200,
};

// The top of the volume and overscan scales.
const int SettingLevelMax = 10;

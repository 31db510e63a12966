// Difficulties.h: the numbers of the three difficulties.
// They are stored as chosen (Settings[SettingDifficulty], MyGame::Difficulty) and pick the score
// board of the same number, so the values are part of the saved files.
#pragma once

enum DifficultyNumber : int {
    DifficultyEasy = 1,
    DifficultyNormal = 2,
    DifficultyHard = 3,
};

// ScreenCursors.h: the values of the fields that hold where a screen is: the menu's page, the
// highlighted entry of the title page, the pause row and the redefine screen, and the page of the
// score panel. None of them is saved; the names only say what each value stands for.
#pragma once

enum MenuPageNumber : int {
    MenuTitlePage = 0,
    MenuDifficultyPage = 1,
};

// MyGame::TitleCursor, in the order left and right step through them; right from Options comes
// back to Quit and left from Credits goes round to Options.
enum TitleEntry : int {
    EntryCredits = -2,
    EntryQuit = -1,
    EntryStart = 0,
    EntryOptions = 1,
};

// MyGame::PauseCursor, left to right.
enum PauseButton : int {
    PauseQuit = 0,
    PauseResume = 1,
    PauseOptions = 2,
};

// MyGame::RedefRow: the two buttons above the pad, then its rows top to bottom. The same two
// values are what RedefSelected answers for the buttons.
enum RedefRowNumber : int {
    RedefSave = -2,
    RedefTest = -1,
    RedefPadFirst = 0,
    RedefPadLast = 4,
};

// MyGame::ScorePanelPage; the online page is skipped while no table has arrived.
enum ScorePanelPageNumber : int {
    PanelTopFive = 0,
    PanelLastFive = 1,
    PanelOnline = 2,
};

// LatchSlots.h: the entries of KeyLatch and KeyLatch2 that the screens use.
// A latch at 1 blocks an action until its input has been let go and its screen clears it;
// LockKeys sets them all. A few double as the counters of held-key repeats.
#pragma once

enum LatchSlot : int {
    LatchMove = 0,            // up and down; name entry: the reel's repeat countdown
    LatchSideways = 1,        // left and right on the pause row and the name
    LatchBar = 2,             // the options bars, shared (-1 while dragging); name entry: the reel repeat delay
    LatchRepeat = 5,          // menus: the direction latch, counting down while a direction is held
    LatchRepeatDelay = 6,     // menus: the wait before the next repeat
    LatchConfirm = 10,
    LatchBack = 11,           // name entry: every action key
    LatchScorePage = 13,
    LatchWatchRun = 14,       // the scoreboard's key that shows the best run
    LatchClose = 15,          // the keys that close the options and the credits
    LatchRedefineState = 66,  // the redefine screen: idle, waiting for action 1 to be let go, capturing
    LatchPause = 98,
    LatchQuit = 99,
    LatchCount = 100,
};

// An analogue input counts as pressed above InputPressed and as let go below InputReleased; the
// gap between them keeps an input resting near one level from acting twice.
const float InputPressed = 0.5f;
const float InputReleased = 0.3f;
inline bool IsPressed(float v) { return v > InputPressed; }
inline bool IsReleased(float v) { return v < InputReleased; }

// KeyLatch2: the list widgets' click latch, then one latch per pointer.
enum PointerLatch : int {
    PointerLatchList = 0,
    PointerLatchFirst = 1,    // pointer p uses PointerLatchFirst + p
};

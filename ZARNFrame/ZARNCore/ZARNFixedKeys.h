// ZARNFixedKeys.h: the fixed-key slots of ZARNSys::Button, read by the screens through PlayKey().
// Each slot is held by a fixed set of keys (and, through PlayKey, controller buttons); the hot
// keys of the framework and the window's focus have slots of their own.
#pragma once

enum FixedKeySlot : int {
    KeySlotUp = 0,
    KeySlotLeft = 3,
    KeySlotRight = 5,
    KeySlotDown = 8,
    KeySlotAction1 = 10,      // actions 1..6 are the slots 10..15
    KeySlotAction2 = 11,
    KeySlotAction3 = 12,
    KeySlotAction4 = 13,
    KeySlotAction5 = 14,
    KeySlotAction6 = 15,
    KeySlotFocus = 63,        // 1 while the window has input focus, else -1
    KeySlotHideHud = 64,      // F2, screenshot mode
    KeySlotFullscreen = 65,   // F11
    KeySlotShootFrames = 66,  // F10, a screenshot after every rendered frame
    KeySlotWireframe = 67,    // F9
    KeySlotStats = 68,        // F1
    KeySlotEnter = 98,
    KeySlotEscape = 99,
    KeySlotQuit = 100,        // F4 or the window's close button
    KeySlotsCleared = 127,    // every poll clears the slots below this
    KeySlotCount = 128,
};

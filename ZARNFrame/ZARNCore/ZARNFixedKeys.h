// ZARNFixedKeys.h: the fixed-key slots, read by the screens through PlayKey().
// Each slot is held by a fixed set of keys (and, through PlayKey, controller buttons); the hot
// keys of the framework and the window's focus have slots of their own.
/// @file
/// The fixed-key slots ZARNCore::PlayKey reads: each held by a fixed set of keys and controller buttons, whatever the bindings.
#pragma once

/// A fixed-key slot of ZARNCore::PlayKey. The framework's hot keys and the window's focus have slots of their own.
enum FixedKeySlot : int {
    /// Up arrow, W or keypad 8.
    KeySlotUp = 0,
    /// Left arrow, A or keypad 4.
    KeySlotLeft = 3,
    /// Right arrow, D or keypad 6.
    KeySlotRight = 5,
    /// Down arrow, S, keypad 5 or keypad 2.
    KeySlotDown = 8,
    /// Action 1 (Z, J, Space, Return or keypad 7); actions 1..6 are slots 10..15.
    KeySlotAction1 = 10,      // actions 1..6 are the slots 10..15
    /// Action 2.
    KeySlotAction2 = 11,
    /// Action 3.
    KeySlotAction3 = 12,
    /// Action 4.
    KeySlotAction4 = 13,
    /// Action 5.
    KeySlotAction5 = 14,
    /// Action 6.
    KeySlotAction6 = 15,
    /// 1 while the window has input focus, else -1.
    KeySlotFocus = 63,        // 1 while the window has input focus, else -1
    /// F2, screenshot mode (toggles ZARNCore::HideHud).
    KeySlotHideHud = 64,      // F2, screenshot mode
    /// F11, full screen.
    KeySlotFullscreen = 65,   // F11
    /// F10, a screenshot after every rendered frame while held.
    KeySlotShootFrames = 66,  // F10, a screenshot after every rendered frame
    /// F9, wireframe drawing.
    KeySlotWireframe = 67,    // F9
    /// F1, the statistics overlay (toggles ZARNCore::ShowStats).
    KeySlotStats = 68,        // F1
    /// Return.
    KeySlotEnter = 98,
    /// Escape.
    KeySlotEscape = 99,
    /// F4 or the window's close button (sets ZARNCore::QuitRequested).
    KeySlotQuit = 100,        // F4 or the window's close button
    /// Every poll clears the slots below this one.
    KeySlotsCleared = 127,    // every poll clears the slots below this
    /// How many slots there are.
    KeySlotCount = 128,
};

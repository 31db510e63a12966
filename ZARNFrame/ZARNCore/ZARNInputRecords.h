// ZARNInputRecords.h: the fields of the pointer records and of the controller
// records. The poll writes them and every query reads them by these names.
/// @file
/// The fields of the pointer and controller records the poll fills, which the ZARNCore input queries read.
#pragma once

// One pointer record; record 0 is the mouse.
/// A field of a pointer record; record 0 is the mouse.
enum PointerField : int {
    /// X on the canvas, in canvas units.
    TouchPosX = 1,            // on the virtual canvas
    /// Y on the canvas, in canvas units.
    TouchPosY = 2,
    /// X of the previous poll while the primary button is held, else -100.
    TouchPrevX = 3,           // of the previous poll while the primary button is held, else -100
    /// Y of the previous poll while the primary button is held, else -100.
    TouchPrevY = 4,
    /// 1.0 while the primary button is held, 0.0 when up.
    TouchPrimary = 5,         // 1.0 held, 0.0 up
    /// 1.0 while the secondary button is held.
    TouchSecondary = 6,
    /// Consecutive polls with the primary button held.
    TouchHeldPolls = 7,       // consecutive polls with the primary button held
    /// X movement since the previous poll.
    TouchDeltaX = 8,
    /// Y movement since the previous poll.
    TouchDeltaY = 9,
    /// Fields per record (field 0 is never used).
    TouchFields = 10,         // field 0 is never used
};

/// Pointer records; only record 0 is filled on this platform.
const int TouchRecords = 10;  // pointers; only record 0 is filled on this platform

// One controller record: buttons, then axes, then its two state flags.
/// An entry of a controller record: buttons, then axes, then two state flags.
enum PadEntry : int {
    /// Entries 0..44 are buttons 0..44 (1.0 held); also their count.
    PadButtons = 45,          // entries 0..44 are buttons 0..44
    /// Entries 50..94 are axes 0..44, -1..1.
    PadAxis = 50,             // entries 50..94 are axes 0..44
    /// 1.0 once the controller was seen at rest; never cleared.
    PadRested = 98,           // 1.0 once seen at rest; never cleared
    /// 1.0 while the controller is connected.
    PadPresent = 99,          // 1.0 while connected
    /// Entries per controller record.
    PadEntries = 100,
    /// Controllers read.
    PadCount = 4,
};

// The buttons of a controller record with a fixed role: the face and shoulder buttons are 0..5,
// then these.
/// Controller buttons with a fixed role; the face and shoulder buttons are 0..5.
enum PadButton : int {
    /// Back or Select.
    PadButtonBack = 6,
    /// Start.
    PadButtonStart = 7,
    /// D-pad up.
    PadButtonUp = 10,
    /// D-pad right.
    PadButtonRight = 11,
    /// D-pad down.
    PadButtonDown = 12,
    /// D-pad left.
    PadButtonLeft = 13,
};

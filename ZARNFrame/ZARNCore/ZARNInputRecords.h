// ZARNInputRecords.h: the fields of the pointer records (ZARNSys::Touch) and of the controller
// records (ZARNSys::Joy). The poll writes them and every query reads them by these names.
#pragma once

// One pointer record; record 0 is the mouse.
enum PointerField : int {
    TouchPosX = 1,            // on the virtual canvas
    TouchPosY = 2,
    TouchPrevX = 3,           // of the previous poll while the primary button is held, else -100
    TouchPrevY = 4,
    TouchPrimary = 5,         // 1.0 held, 0.0 up
    TouchSecondary = 6,
    TouchHeldPolls = 7,       // consecutive polls with the primary button held
    TouchDeltaX = 8,
    TouchDeltaY = 9,
    TouchFields = 10,         // field 0 is never used
};

const int TouchRecords = 10;  // pointers; only record 0 is filled on this platform

// One controller record: buttons, then axes, then its two state flags.
enum PadEntry : int {
    PadButtons = 45,          // entries 0..44 are buttons 0..44
    PadAxis = 50,             // entries 50..94 are axes 0..44
    PadRested = 98,           // 1.0 once seen at rest; never cleared
    PadPresent = 99,          // 1.0 while connected
    PadEntries = 100,
    PadCount = 4,
};

// The buttons of a controller record with a fixed role: the face and shoulder buttons are 0..5,
// then these.
enum PadButton : int {
    PadButtonBack = 6,
    PadButtonStart = 7,
    PadButtonUp = 10,
    PadButtonRight = 11,
    PadButtonDown = 12,
    PadButtonLeft = 13,
};

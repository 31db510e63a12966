// ZARNVirtualKeys.h: the sixteen virtual keys the game reads through Joy() and binds with SetKey().
// The numbers index the binding table saved in the settings file, so they never change; 0..7 are
// also driven by the two sticks of every controller.
#pragma once

enum VirtualKey : int {
    VKeyUp = 0,
    VKeyRight = 1,
    VKeyDown = 2,
    VKeyLeft = 3,
    VKeyStick2Up = 4,
    VKeyStick2Right = 5,
    VKeyStick2Down = 6,
    VKeyStick2Left = 7,
    VKeyStart = 8,
    VKeyBack = 9,             // "Back/Select"
    VKeyButton1 = 10,
    VKeyButton2 = 11,
    VKeyButton3 = 12,
    VKeyButton4 = 13,
    VKeyLeftShoulder = 14,
    VKeyRightShoulder = 15,
    VirtualKeyCount = 16,
};

// Binding codes: 1..499 a GLFW key code; a controller entry k (a button, or an axis from PadAxis)
// of controller j is BindingPadBase + BindingPadStride * j + k. 0 is an empty slot.
const int BindingPadBase = 500;
const int BindingPadStride = 100;

// Binding slots per virtual key (KeyValue's rows); SetKey writes the newest into the last.
const int BindingRows = 64;
const int NewestBinding = BindingRows - 1;

inline int PadBinding(int pad, int entry) { return BindingPadBase + BindingPadStride * pad + entry; }

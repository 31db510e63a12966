// ZARNVirtualKeys.h: the sixteen virtual keys the game reads through Joy() and binds with SetKey().
// The numbers index the binding table saved in the settings file, so they never change; 0..7 are
// also driven by the two sticks of every controller.
/// @file
/// The sixteen virtual keys a game reads with ZARNCore::Joy and binds with ZARNCore::SetKey, and the binding codes.
#pragma once

/// A virtual key: an action the game reads, held by any of its bindings (keys, controller buttons or axes). Keys 0..7 also follow the two sticks of every controller. The numbers index the saved binding table, so they never change.
enum VirtualKey : int {
    /// Up, and the first stick pushed up.
    VKeyUp = 0,
    /// Right, and the first stick pushed right.
    VKeyRight = 1,
    /// Down, and the first stick pushed down.
    VKeyDown = 2,
    /// Left, and the first stick pushed left.
    VKeyLeft = 3,
    /// The second stick pushed up.
    VKeyStick2Up = 4,
    /// The second stick pushed right.
    VKeyStick2Right = 5,
    /// The second stick pushed down.
    VKeyStick2Down = 6,
    /// The second stick pushed left.
    VKeyStick2Left = 7,
    /// Start.
    VKeyStart = 8,
    /// Back or Select.
    VKeyBack = 9,             // "Back/Select"
    /// Action button 1.
    VKeyButton1 = 10,
    /// Action button 2.
    VKeyButton2 = 11,
    /// Action button 3.
    VKeyButton3 = 12,
    /// Action button 4.
    VKeyButton4 = 13,
    /// Left shoulder.
    VKeyLeftShoulder = 14,
    /// Right shoulder.
    VKeyRightShoulder = 15,
    /// How many virtual keys there are.
    VirtualKeyCount = 16,
};

// Binding codes: 1..499 a GLFW key code; a controller entry k (a button, or an axis from PadAxis)
// of controller j is BindingPadBase + BindingPadStride * j + k. 0 is an empty slot.
/// First binding code of a controller entry; codes 1..499 are keyboard keys (KeyboardKey, the GLFW key codes).
const int BindingPadBase = 500;
/// Binding codes per controller.
const int BindingPadStride = 100;

// Binding slots per virtual key (KeyValue's rows); SetKey writes the newest into the last.
/// Binding slots per virtual key (the rows of ZARNCore::KeyValue).
const int BindingRows = 64;
/// The slot ZARNCore::SetKey writes the newest binding into.
const int NewestBinding = BindingRows - 1;

/// One binding to add: the arguments of one ZARNCore::SetKey call.
struct KeyBinding {
    /// The virtual key (0..15); another number is refused as SetKey refuses it.
    int vkey;
    /// The binding code, as for SetKey.
    int code;
};

/// The binding code of entry `entry` (a button 0..44 or PadAxis + an axis) of controller pad (0..3).
inline int PadBinding(int pad, int entry) { return BindingPadBase + BindingPadStride * pad + entry; }

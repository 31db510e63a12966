// Keys.cpp: the sixteen virtual keys, their binding table, the capture of a new binding, and the
// names shown for keys and buttons.
//
// A binding is one integer code: a GLFW key (1..499) or a controller entry (500 + 100 j + k). Each
// virtual key keeps its newest sixteen bindings in rows 48..63 of redef; every poll folds the held
// bindings and the two sticks of each usable controller into one analogue value per key.
#include "Internals.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

int ignorePress[1024];
std::string KeyName[350];

namespace {

const int FirstLiveRow = 48;
const int LastRow = NewestBinding;
const float DeadZone = 0.25f;     // sticks and bound controller entries count beyond this

bool Usable(const ZARNSys& s, int j)
{
    return j >= 0 && j < PadCount && s.Joy[j][PadRested] == 1.0f && s.Joy[j][PadPresent] == 1.0f;
}

bool ValidVKey(int vkey) { return vkey >= 0 && vkey < VirtualKeyCount; }

// Names by GLFW key code for the contiguous runs; every other code stays "???".
struct NameRun {
    int first;
    const char* names[25];
};

const NameRun NameRuns[] = {
    {32, {"Space"}},
    {39, {"'"}},
    {44, {",", "-", ".", "/"}},
    {48, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    {59, {";"}},
    {61, {"="}},
    {91, {"[", "\\", "]"}},
    {96, {"`"}},
    {256, {"Escape", "Return", "Tab", "Backspace", "Insert", "Delete", "Right", "Left", "Down", "Up",
           "Page Up", "Page Down", "Home", "End"}},
    {280, {"Caps Lock", "Scroll Lock", "Num Lock", "Print Screen", "Pause"}},
    {320, {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4", "Num 5", "Num 6", "Num 7", "Num 8", "Num 9",
           "Num .", "Num /", "Num *", "Num -", "Num +", "Num Enter", "Num ="}},
    {340, {"Left Shift", "Left Ctrl", "Left Alt", "Left Super", "Right Shift", "Right Ctrl",
           "Right Alt", "Right Super", "Menu"}},
};

}  // namespace

void ZARNSys::SysInitKeyNames()
{
    for (std::string& name : KeyName) name = "???";
    for (const NameRun& run : NameRuns)
        for (int i = 0; i < 25 && run.names[i]; i++) KeyName[run.first + i] = run.names[i];
    for (int c = 'A'; c <= 'Z'; c++) KeyName[c] = std::string(1, (char)c);
    for (int f = 1; f <= 25; f++) KeyName[GLFW_KEY_F1 + f - 1] = "F" + std::to_string(f);
}

// ---- Binding table ------------------------------------------------------------------------------

void ZARNSys::DefineKey(int vkey, int code)
{
    if (!ValidVKey(vkey)) return;
    // An input drives at most one virtual key: binding moves it. An empty binding (0) has nothing
    // to move, and a settings file holds mostly those: skipping them keeps loading linear.
    if (code != 0)
        for (int& entry : redef)
            if (entry == code) entry = 0;
    bool controller = code >= BindingPadBase;
    for (int row = FirstLiveRow; row < LastRow; row++) {
        int& entry = redef[row * VirtualKeyCount + vkey];
        entry = redef[(row + 1) * VirtualKeyCount + vkey];
        // One binding per controller and virtual key: the newest replaces the older.
        if (controller && entry / BindingPadStride == code / BindingPadStride) entry = 0;
    }
    redef[LastRow * VirtualKeyCount + vkey] = code;
}

// ---- Many bindings at once ----------------------------------------------------------------------
//
// A settings file adds a thousand bindings, and DefineKey scans the whole table for each. The
// table they leave can be read off in a few passes instead. Live row m of a key (0 the newest)
// holds its m-th newest binding or, when it had only b <= m, the entry that was b rows further down;
// rows 0..47 never move. Such an entry is then empty when a later binding takes the same input
// anywhere, or is an entry of a controller that a later binding of its own key comes from.

namespace {

const int Cells = BindingRows * VirtualKeyCount;
const int LiveRows = LastRow - FirstLiveRow + 1;
const int Before = -1;  // where a binding's position is asked for an entry that was there before

// Per virtual key: how many bindings it takes and the positions of its newest LiveRows, in a ring.
struct KeyBindings {
    int count = 0;
    int ring[LiveRows];
    int Newest(int m) const { return ring[(count - 1 - m) % LiveRows]; }  // m < count, m < LiveRows
    // The binding that put the entry of live row m there, or Before.
    int PlacedAt(int m) const { return m < count ? Newest(m) : Before; }
};

// The position of the last binding of each code the new table holds, by open addressing on the
// code. A table holds at most Cells codes, so the slots never fill.
class LastOfCode {
public:
    void Hold(int code) { codes[Slot(code)] = code; }
    // A binding of `code` at `position`: the newest so far, since positions come in order.
    void Bound(int code, int position)
    {
        size_t i = Slot(code);
        if (codes[i] == code) lastPlus1[i] = position + 1;
    }
    int Of(int code) const { return lastPlus1[Slot(code)] - 1; }  // Before when none was bound

private:
    static const size_t Slots = 2 * Cells;  // a power of two
    int codes[Slots] = {};                   // 0: a free slot (0 is never held)
    int lastPlus1[Slots] = {};               // 0: no binding of the slot's code
    size_t Slot(int code) const
    {
        size_t i = ((uint32_t)code * 0x9E3779B1u) >> 21;  // the top 11 bits
        while (codes[i] != 0 && codes[i] != code) i = (i + 1) & (Slots - 1);
        return i;
    }
};
static_assert(2 * Cells == 1 << 11, "LastOfCode takes its slot from the top 11 bits of the hash");

// Where each live entry of a key ends up.
void PlaceLive(const int* redef, const KeyBindings& k, const KeyBinding* bindings, int vkey, int* table)
{
    for (int m = 0; m < LiveRows; m++) {
        int cell = (LastRow - m) * VirtualKeyCount + vkey;
        table[cell] = m < k.count ? bindings[k.Newest(m)].code : redef[cell + k.count * VirtualKeyCount];
    }
}

// One binding per controller and virtual key: a later controller binding of the key empties the
// older entries of its controller.
void ClearSameController(const KeyBindings& k, const KeyBinding* bindings, int vkey, int* table)
{
    int later[LiveRows];  // the controllers (code / BindingPadStride) of the newer bindings passed
    int found = 0;
    for (int m = 0; m < LiveRows; m++) {
        int& entry = table[(LastRow - m) * VirtualKeyCount + vkey];
        if (entry >= BindingPadBase)
            for (int c = 0; c < found; c++)
                if (entry / BindingPadStride == later[c]) entry = 0;
        int code = m < k.count ? bindings[k.Newest(m)].code : 0;
        if (code >= BindingPadBase) later[found++] = code / BindingPadStride;
    }
}

// The position of the binding that put the entry of `cell` there, or Before.
int PlacedAtCell(const KeyBindings* keys, int cell)
{
    int row = cell / VirtualKeyCount;
    return row >= FirstLiveRow ? keys[cell % VirtualKeyCount].PlacedAt(LastRow - row) : Before;
}

}  // namespace

void ZARNSys::DefineKeys(const KeyBinding* bindings, int n)
{
    KeyBindings keys[VirtualKeyCount];
    for (int i = 0; i < n; i++) {
        if (!ValidVKey(bindings[i].vkey)) continue;
        KeyBindings& k = keys[bindings[i].vkey];
        k.ring[k.count % LiveRows] = i;
        k.count++;
    }
    int table[Cells];
    memcpy(table, redef, sizeof table);
    for (int v = 0; v < VirtualKeyCount; v++) {
        if (keys[v].count == 0) continue;
        PlaceLive(redef, keys[v], bindings, v, table);
        ClearSameController(keys[v], bindings, v, table);
    }
    // An input drives at most one virtual key: the entries a later binding took are empty.
    LastOfCode last;
    for (int code : table)
        if (code != 0) last.Hold(code);
    for (int i = 0; i < n; i++)
        if (bindings[i].code != 0 && ValidVKey(bindings[i].vkey)) last.Bound(bindings[i].code, i);
    for (int cell = 0; cell < Cells; cell++)
        redef[cell] = table[cell] != 0 && last.Of(table[cell]) > PlacedAtCell(keys, cell) ? 0 : table[cell];
}

void ZARNSys::ClearKeys()
{
    for (int& entry : redef) entry = 0;
}

// ---- Capture of a new binding ------------------------------------------------------------------

void ZARNSys::LockAll()
{
    for (int i = 0; i < 1000; i++) ignorePress[i] = 1;
}

int ZARNSys::AnyKey()
{
    for (int code = GLFW_KEY_SPACE; code <= GLFW_KEY_LAST; code++) {
        if (!Devices::KeyHeld(code)) ignorePress[code] = 0;
        else if (ignorePress[code] == 0) return code;
    }
    for (int j = 0; j < PadCount; j++) {
        if (!Usable(*this, j)) continue;
        for (int k = 0; k < PadAxis; k++) {
            int code = PadBinding(j, k);
            float e = Joy[j][k];
            if (e > -DeadZone && e < DeadZone) ignorePress[code] = 0;
            if ((e < -DeadZone || e > DeadZone) && ignorePress[code] == 0) return code;
        }
    }
    return -1;
}

// ---- Per-poll values ----------------------------------------------------------------------------

void ZARNSys::PollRedef()
{
    for (int v = 0; v < VirtualKeyCount; v++) {
        float value = 0.0f;
        for (int row = FirstLiveRow; row <= LastRow; row++) {
            int code = redef[row * VirtualKeyCount + v];
            if (code > 0 && code <= 499) {
                if (Devices::KeyHeld(code)) value = 1.0f;
            } else if (code >= BindingPadBase) {
                int j = code / BindingPadStride - BindingPadBase / BindingPadStride;
                int k = code % BindingPadStride;
                if (k < 0 || k >= PadRested || !Usable(*this, j)) continue;
                float e = Joy[j][k];
                if ((e > DeadZone || e < -DeadZone) && std::fabs(e) > std::fabs(value)) value = e;
            }
        }
        for (int j = 0; j < PadCount; j++) {
            if (!Usable(*this, j)) continue;
            const float* a = &Joy[j][PadAxis];
            int stick = v / 4;  // 0: first stick drives keys 0..3, 1: second stick keys 4..7
            if (stick > 1) continue;
            float x = a[stick * 2], y = a[stick * 2 + 1];
            bool active = x > DeadZone || x < -DeadZone || y > DeadZone || y < -DeadZone;
            if (!active) continue;
            float push[4] = {-y, x, y, -x};  // up, right, down, left
            if (push[v % 4] > value) value = push[v % 4];
        }
        Keyv[v] = value;
    }
}

float ZARNSys::vKey(int vkey) { return ValidVKey(vkey) ? Keyv[vkey] : 0.0f; }

float ZARNSys::vKey(int vkey, int row)
{
    if (!ValidVKey(vkey) || row < 0 || row >= 8) return 0.0f;
    return Keyv[row * VirtualKeyCount + vkey];
}

int ZARNSys::IsBut(int slot) { return slot >= 0 && slot < KeySlotsCleared ? Button[slot] : 0; }

// ---- Names --------------------------------------------------------------------------------------

std::string ZARNSys::ButtonName(int code)
{
    if (code >= 1 && code <= 349) return fstrSys("[ %s ]", KeyName[code].c_str());
    if (code >= BindingPadBase) {
        int j = code / BindingPadStride - BindingPadBase / BindingPadStride;
        int k = code % BindingPadStride;
        if (Usable(*this, j) && k < PadRested) {
            if (k < PadAxis) return fstrSys("Joy %i Button %i", j + 1, k);
            return fstrSys("Joy %i Axis %i", j + 1, k - PadAxis);
        }
    }
    return "N/A";
}

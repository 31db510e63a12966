// NameEntry.cpp: the online name, twelve reels of 64 characters chosen with the direction keys.
//
// The name lives in six Settings entries so it is saved with the settings; each entry packs two 6-bit
// codes. A settings file may hold anything there, so every code read back is cut to its six bits.
#include "MyGame.h"

namespace {

const int kSlots = 12;
const int kCodes = 64;
const char* const kNoName = "Enter Your Name";
// This screen acts on lighter presses than the others (InputPressed).
const float kReelPressed = 0.3f;     // up and down turn the reel
const float kActionPressed = 0.4f;   // the cursor and the actions

}  // namespace

int MyGame::NameCode(int slot)
{
    if (slot < 0 || slot >= kSlots) return 0;
    int packed = Settings[SettingName + slot / 2];
    return (slot % 2 ? packed >> 8 : packed) & (kCodes - 1);
}

void MyGame::SetNameCode(int slot, int code)
{
    if (slot < 0 || slot >= kSlots) return;
    int even = slot - slot % 2;
    int lo = slot == even ? code : NameCode(even);
    int hi = slot == even ? NameCode(even + 1) : code;
    Settings[SettingName + slot / 2] = (hi & (kCodes - 1)) * 256 + (lo & (kCodes - 1));
}

std::string MyGame::ShowName()
{
    std::string name;
    int used = 0;
    for (int s = 0; s < kSlots; s++) {
        int c = NameCode(s);
        name += Char64b(c);
        if (c != 0) used++;
    }
    return used > 0 ? name : kNoName;
}

// Up and down turn the reel under the cursor; a held direction repeats faster and faster.
static int TurnReel(MyGame& g, int c)
{
    if (g.Joy(VKeyUp) > kReelPressed && g.KeyLatch[LatchMove] < 1) {
        c = (c + kCodes - 1) % kCodes;
        g.KeyLatch[LatchMove] = g.KeyLatch[LatchBar];
        g.KeyLatch[LatchBar] -= 8;
        g.PlaySFX(SoundMove, 0.5f);
    }
    if (g.Joy(VKeyDown) > kReelPressed && g.KeyLatch[LatchMove] < 1) {
        c = (c + 1) % kCodes;
        g.KeyLatch[LatchMove] = g.KeyLatch[LatchBar];
        g.KeyLatch[LatchBar] -= 8;
        g.PlaySFX(SoundMove, 0.6f);
    }
    return c;
}

// Slot s with its character; the slot under the cursor also shows its reel and can be turned.
static void Reel(MyGame& g, int s)
{
    float x = g.ScrW / 2 - 220 + 40 * s, y = g.ScrH / 2;
    bool here = s == g.OptionCursor;
    int c = g.NameCode(s);
    g.ResetDraw();
    if (here) g.SetCol(0, 128, 0, 0.5f);
    else g.SetCol(0, 0, 0, 0.5f);
    g.Rect(x, y, 36, 64);
    g.SetCol(255, 255, 255, 1);
    g.Text(x, y, std::string(1, g.Char64b(c)), AlignCentre);
    if (!here) return;

    g.SetAlpha(0.7f);
    for (int j = -4; j <= 4; j++) g.Text(x, y + 64 * j, std::string(1, g.Char64b((c + j + kCodes) % kCodes)), AlignCentre);
    g.SetNameCode(s, TurnReel(g, c));
}

// A held direction repeats after 30, 22, 14, 6 and then every 2 updates.
static void ReelRepeat(MyGame& g)
{
    if (g.KeyLatch[LatchMove] > 0) g.KeyLatch[LatchMove]--;
    if (g.KeyLatch[LatchBar] <= 1) g.KeyLatch[LatchBar] = 2;
    if (IsReleased(g.Joy(VKeyUp)) && IsReleased(g.Joy(VKeyDown))) {
        g.KeyLatch[LatchMove] = 0;
        g.KeyLatch[LatchBar] = 30;
    }
}

// Left and right move the cursor, wrapping at the ends.
static void MoveNameCursor(MyGame& g)
{
    if (IsReleased(g.Joy(VKeyRight)) && IsReleased(g.Joy(VKeyLeft))) g.KeyLatch[LatchSideways] = 0;
    if (g.Joy(VKeyRight) > kActionPressed && g.KeyLatch[LatchSideways] == 0) {
        g.KeyLatch[LatchSideways] = 1;
        g.OptionCursor = (g.OptionCursor + 1) % kSlots;
        g.PlaySFX(SoundConfirm, 1.2f);
    }
    if (g.Joy(VKeyLeft) > kActionPressed && g.KeyLatch[LatchSideways] == 0) {
        g.KeyLatch[LatchSideways] = 1;
        g.OptionCursor = (g.OptionCursor + kSlots - 1) % kSlots;
        g.PlaySFX(SoundConfirm, 0.8f);
    }
}

// Action 1 copies the character into the next slot and moves on, action 2 erases and steps
// back, and actions 3 and 4, the quit key or Enter finish.
static void NameActions(MyGame& g)
{
    bool quit = g.PlayKey(KeySlotEscape), enter = g.PlayKey(KeySlotEnter);
    if (IsReleased(g.Joy(VKeyButton1)) && IsReleased(g.Joy(VKeyButton2)) && !quit && !enter) g.KeyLatch[LatchBack] = 0;

    // Enter also drives action 1, so it is kept out of "next" and left to "done".
    if (g.Joy(VKeyButton1) > kActionPressed && !enter && g.KeyLatch[LatchBack] == 0 && g.OptionCursor <= kSlots - 2) {
        g.SetNameCode(g.OptionCursor + 1, g.NameCode(g.OptionCursor));
        g.OptionCursor++;
        g.KeyLatch[LatchBack] = 1;
        g.PlaySFX(SoundConfirm, 1.5f);
    }
    if (g.Joy(VKeyButton2) > kActionPressed && g.KeyLatch[LatchBack] == 0) {
        g.SetNameCode(g.OptionCursor, 0);
        if (g.OptionCursor > 0) g.OptionCursor--;
        g.KeyLatch[LatchBack] = 1;
        g.PlaySFX(SoundConfirm, 0.5f);
    }
    if ((g.Joy(VKeyButton3) > kActionPressed || g.Joy(VKeyButton4) > kActionPressed || quit || enter) && g.KeyLatch[LatchBack] == 0) {
        g.OptionCursor = 0;
        g.Overlay = OverlayOptions;
        g.LockKeys();
    }
}

void MyGame::EnterYourName()
{
    AddPlatBG();
    ResetDraw();
    SetSize(1.5f);
    SetGradient(255, 255, 64, 1, 255, 128, 64, 1);
    Text(ScrW / 2, 32, kNoName, AlignCentre);

    // The options screen hands over its cursor; anything outside the twelve slots starts at 0.
    if (OptionCursor < 0 || OptionCursor >= kSlots) OptionCursor = 0;
    for (int s = 0; s < kSlots; s++) Reel(*this, s);

    ReelRepeat(*this);
    MoveNameCursor(*this);
    NameActions(*this);
}

// Options.cpp: the options screen, an immediate-mode list of labels and option bars.
//
// The list is rebuilt every update: each Add call draws its entry, reacts to input aimed at it and
// moves the layout cursor down. KeyLatch[LatchBar] is shared by every bar: 1 after an action until
// the confirm keys and the pointer are let go, -1 while the list is being dragged.
#include "MyGame.h"

namespace {

const int kListTop = 64;        // OptionY at the start of every update
const int kLabelStep = 56;      // a heading's slot
const int kBarStep = 86;        // a bar's slot
const int kScrollStep = 16;     // list scroll per update while the selected bar is off screen
const int kMargin = 80;         // the selected bar is kept this far inside the top and bottom
const int kCull = 128;          // entries this far off screen are not drawn
const float kFaceW = 400, kFaceH = 32;

}  // namespace

// What laying out a bar found: its drawn centre (a selected bar is lifted up and to the left),
// whether it is on screen, and whether pointer 0 pressed its face.
struct Bar {
    float x = 0, y = 0;
    bool visible = false;
    bool pressed = false;
};

// The parts both bar kinds share: keep the selected bar on screen, draw the frame, icon and label.
static Bar DrawBar(MyGame& g, int icon, const std::string& label, bool selected)
{
    Bar bar;
    float cx = (int)(g.ScrW / 2);
    float y = g.OptionY + g.OptionScroll;
    if (selected) {
        if (y <= kMargin - 1) g.OptionScroll += kScrollStep;
        if (y > g.ScrH - kMargin) g.OptionScroll -= kScrollStep;
    }
    bar.x = cx;
    bar.y = y;
    if (y < -(kCull - 1) || y >= g.ScrH + kCull) return bar;
    bar.visible = true;

    g.ResetDraw();
    g.SetCol(0, 0, 0, 0.5f);
    g.Rect(cx + 1, y + 1, kFaceW + 4, kFaceH + 4);
    float grow = 0, bright = 0.15f;
    if (selected) {
        bar.x = cx - 8;
        bar.y = y - 8;
        grow = 6;
        bright = 0.35f;
    }
    g.InkRot(g.OptionY);
    g.SetAlpha(0.5f);
    g.Rect(bar.x, bar.y, kFaceW + 4 + grow, kFaceH + 4 + grow);
    g.InkRot(g.OptionY, 1, bright);
    g.SetAlpha(0.5f);
    g.Rect(bar.x, bar.y, kFaceW, kFaceH);
    g.SetCol(255, 255, 255, 1);
    g.DrawImg(ImageOptionIcons, bar.x - 182, bar.y, icon);
    g.SetSize(0.7f);
    g.Text(bar.x - 196, bar.y - 28, label, AlignLeft);
    g.SetSize(1);

    if (g.TouchDown()) {
        float px = g.TouchX(), py = g.TouchY();
        bar.pressed = px >= bar.x - kFaceW / 2 && px <= bar.x + kFaceW / 2 &&
                      py >= bar.y - kFaceH / 2 && py <= bar.y + kFaceH / 2;
    }
    return bar;
}

// Confirm on a bar: either action button, or Enter.
static bool ConfirmHeld(MyGame& g)
{
    return IsPressed(g.Joy(VKeyButton1)) || IsPressed(g.Joy(VKeyButton2)) || g.PlayKeyAll(KeySlotEnter);
}

// A press on a bar that is not selected only selects it; the latch makes the next press, after
// release, the one that acts.
static void SelectByPointer(MyGame& g, bool pressed, bool selected)
{
    if (pressed && !selected && g.KeyLatch[LatchBar] == 0) {
        g.KeyLatch[LatchBar] = 1;
        g.OptionCursor = g.OptionCount;
        g.PlaySFX(SoundMove, 1.5f);
    }
}

static void ReleaseBarLatch(MyGame& g)
{
    if (!IsPressed(g.Joy(VKeyButton1)) && !g.PlayKeyAll(KeySlotEnter) && IsReleased(g.Joy(VKeyButton2)) && !g.mdall())
        g.KeyLatch[LatchBar] = 0;
}

static void EndBar(MyGame& g)
{
    g.OptionY += kBarStep;
    g.OptionCount++;
}

void MyGame::AddOptionLabel(std::string text)
{
    float y = OptionY + OptionScroll;
    if (y >= -(kCull - 1) && y < ScrH + kCull) {
        ResetDraw();
        SetSize(0.7f);
        Text((int)(ScrW / 2) - 224, y, text, AlignLeft);
    }
    OptionY += kLabelStep;
}

int MyGame::AddLinearOption(int setting, int icon, std::string label, int max)
{
    if (setting < 0 || setting >= SettingCount || max < 0) return -1;
    int& v = Settings[setting];
    bool selected = OptionCursor == OptionCount;
    Bar bar = DrawBar(*this, icon, label, selected);
    bool pressed = bar.pressed;
    float x = bar.x, y = bar.y;

    float w = 320.0f / (max + 1);
    if (bar.visible) {
        SetSize(1);
        SetCol(255, 255, 255, 1);
        for (int i = 0; i <= max; i++) {
            float dx = x - 160 + w * (i + 1);
            Text(dx, y, ".", AlignCentre);
            if (i == v) Text(dx, y, "|", AlignCentre);
        }
    }

    // A press on a dot sets that value without latching, so the drag that follows in Options
    // takes the pointer over and no further value is set while it moves.
    if (pressed && selected && KeyLatch[LatchBar] == 0) {
        float px = TouchX(), py = TouchY();
        for (int i = 0; i <= max; i++) {
            float dx = x - 160 + w * (i + 1);
            if (px >= dx - w / 2 && px <= dx + w / 2 && py >= y - 16 && py <= y + 16) {
                if (v != i) PlaySFX(SoundMove, 1);
                v = i;
                break;
            }
        }
    }
    if (selected && KeyLatch[LatchBar] == 0 && ConfirmHeld(*this)) {
        v = v > 0 ? 0 : max;
        KeyLatch[LatchBar] = 1;
        PlaySFX(SoundMove);
    }
    if (selected && KeyLatch[LatchRepeat] == 0) {
        if (IsPressed(Joy(VKeyLeft)) && v > 0) {
            v--;
            KeyLatch[LatchRepeat] = 1;
            PlaySFX(SoundMove);
        } else if (IsPressed(Joy(VKeyRight)) && v < max) {
            v++;
            KeyLatch[LatchRepeat] = 1;
            PlaySFX(SoundMove);
        }
    }
    SelectByPointer(*this, pressed, selected);
    ReleaseBarLatch(*this);
    EndBar(*this);
    return -1;
}

int MyGame::AddToggleOption(int setting, int icon, std::string label, std::string off, std::string on)
{
    if (setting >= SettingCount) setting = SettingNone;
    int v = setting >= 0 ? Settings[setting] : 0;
    bool selected = OptionCursor == OptionCount;
    Bar bar = DrawBar(*this, icon, label, selected);
    bool pressed = bar.pressed;
    float x = bar.x, y = bar.y;
    if (bar.visible) {
        SetSize(1);
        SetCol(255, 255, 255, 1);
        if (v == 0) Text(x, y, off, AlignCentre);
        if (v == 1) Text(x, y, on, AlignCentre);
    }

    int result = -1;
    SelectByPointer(*this, pressed, selected);
    if (selected && KeyLatch[LatchBar] == 0 && (ConfirmHeld(*this) || pressed)) {
        KeyLatch[LatchBar] = 1;
        KeyLatch[LatchRepeat] = 1;
        if (setting >= 0) Settings[setting] = 1 - v;
        PlaySFX(SoundConfirm);
        result = 1;
    }
    ReleaseBarLatch(*this);
    EndBar(*this);
    return result;
}

// Closing by "Back" or the quit key: the settings go to disk.
static void CloseOptions(MyGame& g)
{
    g.Overlay = OverlayNone;
    g.LockKeys();
    g.Save();
}

void MyGame::OptionsList()
{
    if (PlayKey(KeySlotEscape)) CloseOptions(*this);

    if (AddToggleOption(SettingNone, OptionIconBack, "Back", "Return", "Return") == 1) CloseOptions(*this);
    AddOptionLabel("Sound");
    AddLinearOption(SettingSfxVolume, OptionIconSound, "SFX Volume", SettingLevelMax);
    AddLinearOption(SettingMusicVolume, OptionIconMusic, "Music Volume", SettingLevelMax);
    AddOptionLabel("Player");
    std::string name = ShowName();
    if (AddToggleOption(SettingNone, OptionIconName, "Online Name", name, name) == 1) {
        Overlay = OverlayNameEntry;
        LockKeys();
        OptionCursor = 0;
    }
    AddOptionLabel("Screen");
    if (AddToggleOption(SettingNone, OptionIconScreen, "Fullscreen [F11]", "Switch", "Switch") == 1) {
        FlipFullscreen();
        LockKeys();
    }
    AddToggleOption(SettingMotionReduction, OptionIconMotion, "Motion Reduction", "Normal", "Less Motion");
    AddLinearOption(SettingOverscan, OptionIconScreen, "Overscan", SettingLevelMax);
    AddOptionLabel("Input");
    if (AddToggleOption(SettingNone, OptionIconController, "Controller", "Define", "Define") == 1) {
        Overlay = OverlayRedefineKeys;
        RedefRow = RedefTest;
        RedefCol = 0;
        LockKeys();
    }
    AddToggleOption(SettingInvertStickY, OptionIconInvert, "Invert Thumbstick Y", "Normal", "Inverted");
    AddOptionLabel("System");
    if (AddToggleOption(SettingDebugStats, OptionIconDebug, "Debug Stats [F1]", "Off", "On") == 1)
        ShowStats = Settings[SettingDebugStats];

    // Corner marks show where the visible edges are while the overscan is adjusted.
    ResetDraw();
    Rect(0, 0, 8, 8);
    Rect(0, ScrH, 8, 8);
    Rect(ScrW, 0, 8, 8);
    Rect(ScrW, ScrH, 8, 8);
}

void MyGame::Options()
{
    AddPlatBG();
    OptionY = kListTop;
    OptionCount = 0;
    OptionsList();

    if (IsReleased(Joy(VKeyUp)) && IsReleased(Joy(VKeyDown))) KeyLatch[LatchMove] = 0;
    if (IsPressed(Joy(VKeyUp)) && KeyLatch[LatchMove] == 0) {
        KeyLatch[LatchMove] = 1;
        OptionCursor--;
        PlaySFX(SoundMove, 1.5f);
    }
    if (IsPressed(Joy(VKeyDown)) && KeyLatch[LatchMove] == 0) {
        KeyLatch[LatchMove] = 1;
        OptionCursor++;
        PlaySFX(SoundMove, 1.5f);
    }
    if (IsReleased(Joy(VKeyLeft)) && IsReleased(Joy(VKeyRight))) KeyLatch[LatchRepeat] = 0;
    if (OptionCursor > OptionCount - 1) OptionCursor = OptionCount - 1;
    if (OptionCursor < 0) OptionCursor = 0;

    if (IsReleased(Joy(VKeyBack))) KeyLatch[LatchClose] = 0;
    if (IsPressed(Joy(VKeyBack)) && KeyLatch[LatchClose] == 0) {
        Overlay = OverlayNone;
        LockKeys();
        Save();
        PlaySFX(SoundConfirm);
        SendScores(0);
        KeepTicketReady();  // the name may just have been set
    }

    for (int p = 0; p < 10; p++)
        if (!TouchDown(p)) KeyLatch2[PointerLatchFirst + p] = 0;

    // A press that landed on no bar drags the whole list with the pointer.
    if (mdall() && KeyLatch[LatchBar] <= 0) {
        int py = (int)TouchY();
        if (KeyLatch[LatchBar] == 0) {
            DragLastY = py;
            KeyLatch[LatchBar] = -1;
        }
        OptionScroll += py - DragLastY;
        DragLastY = py;
    }
}

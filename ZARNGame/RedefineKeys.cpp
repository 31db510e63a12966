// RedefineKeys.cpp: rebinding the virtual keys on a picture of a game pad.
//
// KeyLatch[LatchRedefineState] is the screen's state: 0 idle, 1 waiting for action 1 to be let
// go (LockKeys puts the screen there), 2 capturing. A capture waits for an input pressed after it began: whatever
// is held during its first updates is marked ignored until it has been released.
#include "MyGame.h"

#include <cstdio>

namespace {

enum { kIdle = 0, kWaitRelease = 1, kCapturing = 2 };
const int kCaptureUpdates = 359;
const int kTestUpdates = 359;

// The virtual key under each highlight, by pad row; kNoKey past a row's last column.
const int kNoKey = -3;
const int kPadRowCount = RedefPadLast - RedefPadFirst + 1;
const int kPadRows[kPadRowCount][4] = {
    {VKeyLeftShoulder, VKeyRightShoulder, kNoKey, kNoKey},
    {VKeyUp, VKeyButton4, kNoKey, kNoKey},
    {VKeyLeft, VKeyRight, VKeyButton3, VKeyButton2},
    {VKeyDown, VKeyButton1, kNoKey, kNoKey},
    {VKeyBack, VKeyStart, kNoKey, kNoKey},
};
const int kLastCol[kPadRowCount] = {1, 1, 3, 1, 1};

const char* ControlLabel(int v)
{
    static const char* const kLabels[VirtualKeyCount] = {"Up", "Right", "Down", "Left", "", "", "", "",
                                            "Start", "Back/Select", "Button 1", "Button 2",
                                            "Button 3", "Button 4", "Left Shoulder", "Right Shoulder"};
    return v >= 0 && v < VirtualKeyCount ? kLabels[v] : "";
}

}  // namespace

int MyGame::RedefSelected()
{
    if (RedefRow == RedefSave || RedefRow == RedefTest) return RedefRow;
    if (RedefRow < RedefPadFirst || RedefRow > RedefPadLast || RedefCol < 0 || RedefCol > kLastCol[RedefRow])
        return RedefTest;
    return kPadRows[RedefRow][RedefCol];
}

// One-second sweep and the seconds left, for the test and the capture.
static void Countdown(MyGame& g, int t)
{
    g.ResetDraw();
    g.SetSize(2);
    float a = (t % 60) * 6;
    g.SetCol(100, 255, 100);
    g.Circle(g.ScrW / 2 + 48 * g.Sin(a), g.ScrH / 2 - 48 * g.Cos(a), 6);
    g.SetCol(255, 100, 100);
    int seconds = t / 60;
    g.Text(g.ScrW / 2, g.ScrH / 2, g.fstr("%i", seconds > 0 ? seconds : 0), AlignCentre);
}

static void DrawPad(MyGame& g, float cx, float cy, int selected)
{
    auto down = [&](int v) { return IsPressed(g.Joy(v)); };
    auto pick = [&](int v, float r, float gr, float b, float r2, float g2, float b2) {
        if (v == selected) g.SetCol(r2, g2, b2);
        else g.SetCol(r, gr, b);
    };

    // Shoulders sit behind the body.
    const float shoulderX[2] = {-153, 153};
    for (int i = 0; i < 2; i++) {
        int v = VKeyLeftShoulder + i;
        float r = down(v) ? 100 : 96;
        if (v == selected) r = 102;
        pick(v, 140, 140, 140, 40, 120, 200);
        g.Circle(cx + shoulderX[i], cy - 16, r);
    }

    g.SetCol(170, 170, 170);
    g.Rect(cx, cy - 5, 290, 190);
    g.Circle(cx - 150, cy, 100);
    g.Circle(cx + 150, cy, 100);
    g.SetCol(40, 40, 40);
    g.Rect(cx - 150, cy, 40);

    struct Spot { int v; float dx, dy; };
    const Spot dpad[4] = {{VKeyUp, -150, -40}, {VKeyRight, -110, 0}, {VKeyDown, -150, 40}, {VKeyLeft, -190, 0}};
    for (const Spot& s : dpad) {
        pick(s.v, 40, 40, 40, 40, 140, 200);
        g.Rect(cx + s.dx, cy + s.dy, down(s.v) ? 50 : 40);
    }

    struct Face { int v; float dx, dy; const char* label; float r, gr, b, lr, lg, lb; };
    const Face faces[4] = {
        {VKeyButton1, 150, 40, "1", 0, 40, 0, 0, 60, 0},
        {VKeyButton2, 190, 0, "2", 40, 0, 0, 60, 0, 0},
        {VKeyButton3, 110, 0, "3", 40, 40, 0, 60, 60, 0},
        {VKeyButton4, 150, -40, "4", 0, 40, 40, 0, 60, 60},
    };
    for (const Face& f : faces) {
        float x = cx + f.dx, y = cy + f.dy;
        // the selected colour brightens each channel that carries the button's hue
        pick(f.v, f.r, f.gr, f.b, f.r ? 140 : 0, f.gr ? 140 : 0, f.b ? 140 : 0);
        g.Circle(x, y, down(f.v) ? 32 : 24);
        pick(f.v, f.lr, f.lg, f.lb, 40, 140, 200);
        g.Text(x - 2, y + 2, f.label, AlignCentre);
    }

    // Start and Back/Select: the -90 turn of the second stays until the next reset.
    const float side[2] = {26, -26};
    const float turn[2] = {90, -90};
    for (int i = 0; i < 2; i++) {
        int v = VKeyStart + i;
        float s = down(v) ? 32 : 24;
        pick(v, 40, 40, 40, 40, 140, 200);
        g.SetRot(turn[i]);
        g.Tri(cx + side[i], cy + 52, s, s * 0.667f);
    }
}

static void DrawButtons(MyGame& g, float cx, float cy, int selected)
{
    g.ResetDraw();
    const int buttons[2] = {RedefTest, RedefSave};
    const float y[2] = {cy - 160, cy - 200};
    const char* const text[2] = {"Test", "Save"};
    const float endGreen[2] = {0, 128};
    for (int i = 0; i < 2; i++) {
        if (selected == buttons[i]) g.SetCol(0, 100, 200, 1);
        else g.SetGradient(0, 120, 120, 1, 0, 60, 120, 1);
        g.Rect(cx, y[i], 200, 32);
        g.SetGradient(255, 255, 0, 1, 255, endGreen[i], 0, 1);
        g.Text(cx, y[i], text[i], AlignCentre);
    }
}

// The selected control's bindings, newest at the bottom; absent controllers are left out.
static void DrawBindings(MyGame& g, float cy, int selected)
{
    g.ResetDraw();
    g.SetSize(0.8f);
    float y = cy - 128;
    for (int row = NewestBinding; row >= 0; row--) {
        int code = g.KeyValue(selected, row);
        if (code <= 0) continue;
        std::string name = g.KeyName(code);
        if (name == "N/A") continue;
        g.Text(8, y, name, AlignLeft);
        y -= 24;
    }
}

static void DrawSticks(MyGame& g, float cx, float cy)
{
    g.ResetDraw();
    g.SetCol(255, 255, 255, 0.15f);
    for (float dx : {-160.0f, 160.0f}) {
        g.Circle(cx + dx, cy - 160, 32);
        g.Rect(cx + dx, cy - 160, 64, 64);
    }
    g.SetCol(255, 100, 100, 1);
    float x1 = g.Joy(VKeyRight) - g.Joy(VKeyLeft), y1 = g.Joy(VKeyDown) - g.Joy(VKeyUp);
    float x2 = g.Joy(VKeyStick2Right) - g.Joy(VKeyStick2Left), y2 = g.Joy(VKeyStick2Down) - g.Joy(VKeyStick2Up);
    g.Rect(cx - 160 + 32 * x1, cy - 160 + 32 * y1, 6, 6);
    g.Rect(cx + 160 + 32 * x2, cy - 160 + 32 * y2, 6, 6);
    g.SetRot(0);
}

// The highlight wraps between the rows and stays inside its row.
static void ClampRedefCursor(MyGame& g)
{
    if (g.RedefRow < RedefSave) g.RedefRow = RedefPadLast;
    if (g.RedefRow > RedefPadLast) g.RedefRow = RedefSave;
    if (g.RedefCol < 0) g.RedefCol = 0;
    int lastCol = g.RedefRow < RedefPadFirst ? 0 : kLastCol[g.RedefRow];
    if (g.RedefCol > lastCol) g.RedefCol = lastCol;
}

// One update of a capture: the first input pressed after its opening updates becomes the newest
// binding of the selected key; the capture gives up when its timer runs out.
static void CaptureStep(MyGame& g, int& state, int selected)
{
    int code = g.GetKey();
    g.CaptureDelay--;
    if (g.CaptureDelay >= 0) g.LockForGet();
    if (code > 0 && g.CaptureDelay < 0) {
        state = kIdle;
        printf("Button Caught %i\n", code);
        fflush(stdout);
        g.SetKey(selected, code);
    }
    g.CaptureTimer--;
    if (g.CaptureTimer < 0) state = kIdle;

    g.ResetDraw();
    g.SetSize(2);
    g.Text(g.ScrW / 2, g.ScrH * 0.5f - 48, "Hit button for", AlignCentre);
    g.Text(g.ScrW / 2, g.ScrH * 0.5f + 48, ControlLabel(selected), AlignCentre);
}

// Moves the highlight by one step per press of a direction; the first held direction in this
// order wins.
static void MoveRedefCursor(MyGame& g)
{
    struct Move {
        int slot;
        int rows, cols;
    };
    static const Move moves[] = {
        {KeySlotUp, -1, 0}, {KeySlotDown, 1, 0}, {KeySlotLeft, 0, -1}, {KeySlotRight, 0, 1}};

    int& latch = g.KeyLatch[LatchMove];
    bool any = g.PlayKeyAll(KeySlotAction1);
    for (const Move& m : moves)
        if (g.PlayKeyAll(m.slot)) any = true;
    if (!any) latch = 0;
    for (const Move& m : moves) {
        if (latch != 0 || !g.PlayKeyAll(m.slot)) continue;
        g.RedefRow += m.rows;
        g.RedefCol += m.cols;
        latch = 1;
    }
}

// Action 1 on the highlight: a control starts a capture, Test starts the test countdown, Save
// stores the table and returns to the options.
static void ActOnRedefSelection(MyGame& g, int& state, int selected)
{
    int& latch = g.KeyLatch[LatchMove];
    if (latch == 0 && g.PlayKeyAll(KeySlotAction1) && selected >= 0) {
        g.CaptureDelay = 2;
        state = kCapturing;
        g.CaptureTimer = kCaptureUpdates;
        latch = 1;
    }
    if (latch == 0 && g.PlayKeyAll(KeySlotAction1) && selected == RedefTest) {
        g.TestTimer = kTestUpdates;
        latch = 1;
    }
    if (latch == 0 && g.PlayKeyAll(KeySlotAction1) && selected == RedefSave) {
        g.Overlay = OverlayOptions;
        g.Save();
        g.LockKeys();
    }
}

// The test and capture timers count down and show their sweep while they run.
static void RunRedefTimers(MyGame& g)
{
    g.TestTimer--;
    if (g.TestTimer > 0) Countdown(g, g.TestTimer);
    if (g.CaptureTimer > 0) Countdown(g, g.CaptureTimer);
    if (g.TestTimer < 0) g.TestTimer = 0;
    if (g.CaptureTimer < 0) g.CaptureTimer = 0;
}

void MyGame::RedefineKeys()
{
    float cx = ScrW / 2, cy = ScrH - 112;
    int& state = KeyLatch[LatchRedefineState];

    AddPlatBG();
    ResetDraw();

    ClampRedefCursor(*this);
    int selected = RedefSelected();
    DrawPad(*this, cx, cy, selected);

    if (state == kWaitRelease && !PlayKeyAll(KeySlotAction1)) state = kIdle;
    if (state == kCapturing) CaptureStep(*this, state, selected);
    if (state == kIdle) CaptureTimer = 0;

    if (state == kIdle && TestTimer == 0 && CaptureTimer == 0) {
        MoveRedefCursor(*this);
        ActOnRedefSelection(*this, state, selected);
        DrawButtons(*this, cx, cy, selected);
    }

    if (selected >= 0) DrawBindings(*this, cy, selected);
    RunRedefTimers(*this);
    DrawSticks(*this, cx, cy);
}

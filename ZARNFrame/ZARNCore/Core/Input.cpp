// Input.cpp: the update-side poll with the framework's hot keys, and the pointer and controller
// queries. Queries only read the tables filled by the last poll; an index out of range reads 0.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <cstdio>

static float TouchField(int r, int field)
{
    if (r < 0 || r >= TouchRecords) return 0;
    return ASys.Touch[r][field];
}

static bool PadUsable(int j)
{
    return j >= 0 && j < PadCount && ASys.Joy[j][PadRested] == 1.0f && ASys.Joy[j][PadPresent] == 1.0f;
}

// An analogue value counts as pressed above the first and as released below the second, so a
// stick resting near one threshold does not chatter.
const float PressAbove = 0.5f, ReleaseBelow = 0.3f;

// One step of each virtual key's press latch: down from the poll its value passes PressAbove until
// it falls below ReleaseBelow; `fresh` only on the poll it went down.
static void LatchVirtualKeys(int* down, int* fresh)
{
    for (int v = 0; v < VirtualKeyCount; v++) {
        float value = ASys.Keyv[v];
        fresh[v] = !down[v] && value > PressAbove;
        if (fresh[v]) down[v] = 1;
        else if (down[v] && value < ReleaseBelow) down[v] = 0;
    }
}

int ZARNCore::JoyPressed(int vkey)
{
    if (vkey < 0 || vkey >= VirtualKeyCount) return 0;
    return JoyFresh[vkey];
}

void ZARNCore::PollInput(int invertY)
{
    UpdateCountLive++;
    int now = Mills();
    if (now >= StatsUpdateMark + 1000 || now <= StatsUpdateMark - 1000) {
        StatsUpdateMark = now;
        UpdatesPerSecond = UpdateCountLive;
        UpdateCountLive = 0;
    }
    ASys.PollInputB(invertY);
    LatchVirtualKeys(JoyLatch, JoyFresh);
    if (ASys.Button[KeySlotStats] == 0) DebugToggle = 0;
    if (ASys.Button[KeySlotStats] == 1 && DebugToggle == 0) {
        DebugToggle = 1;
        ShowStats = 1 - ShowStats;
    }
    if (ASys.Button[KeySlotHideHud] == 0) ScreenshotToggle = 0;
    if (ASys.Button[KeySlotHideHud] == 1 && ScreenshotToggle == 0) {
        ScreenshotToggle = 1;
        HideHud = 1 - HideHud;
    }
    if (ASys.Button[KeySlotQuit] == 1) QuitRequested = 1;
    RunState = ASys.Button[KeySlotFocus];
    const char* name = fstr("%s/Screenshot_%i_%s.png", ShotDir(), GameNum, DateTime_fileb().c_str());
    snprintf(ASys.ScreenshotName, sizeof ASys.ScreenshotName, "%s", name);  // cut to 127
}

float ZARNCore::MouseX() { return TouchField(0, TouchPosX); }
float ZARNCore::MouseY() { return TouchField(0, TouchPosY); }
float ZARNCore::MouseX(int r) { return TouchField(r, TouchPosX); }
float ZARNCore::MouseY(int r) { return TouchField(r, TouchPosY); }
float ZARNCore::TouchX() { return TouchField(0, TouchPosX); }
float ZARNCore::TouchY() { return TouchField(0, TouchPosY); }
float ZARNCore::TouchX(int r) { return TouchField(r, TouchPosX); }
float ZARNCore::TouchY(int r) { return TouchField(r, TouchPosY); }
int ZARNCore::MouseDown() { return (int)TouchField(0, TouchPrimary); }
int ZARNCore::MouseDown(int r) { return (int)TouchField(r, TouchPrimary); }
int ZARNCore::TouchDown() { return (int)TouchField(0, TouchPrimary); }
int ZARNCore::TouchDown(int r) { return (int)TouchField(r, TouchPrimary); }
int ZARNCore::MouseDown_Alt() { return (int)TouchField(0, TouchSecondary); }
int ZARNCore::MouseDown_Alt(int r) { return (int)TouchField(r, TouchSecondary); }
int ZARNCore::TouchDown_Alt() { return (int)TouchField(0, TouchSecondary); }
int ZARNCore::TouchDown_Alt(int r) { return (int)TouchField(r, TouchSecondary); }
int ZARNCore::MouseHeld() { return (int)TouchField(0, TouchHeldPolls); }
int ZARNCore::MouseHeld(int r) { return (int)TouchField(r, TouchHeldPolls); }
int ZARNCore::TouchHeld() { return (int)TouchField(0, TouchHeldPolls); }
int ZARNCore::TouchHeld(int r) { return (int)TouchField(r, TouchHeldPolls); }

int ZARNCore::mdall()
{
    for (int r = 0; r < TouchRecords; r++)
        if (ASys.Touch[r][TouchPrimary] != 0) return 1;
    return 0;
}

int ZARNCore::MouseIn(float x, float y, float w, float h)
{
    for (int i = 0; i < TouchRecords; i++) {
        float px = ASys.Touch[i][TouchPosX], py = ASys.Touch[i][TouchPosY];
        if ((px > 0 || py > 0) && x <= px && px <= x + w && y <= py && py <= y + h) return i + 1;
    }
    return 0;
}

int ZARNCore::MouseIn_Centered(float cx, float cy, float w, float h)
{
    return MouseIn(cx - w / 2, cy - h / 2, w, h);
}

int ZARNCore::MouseIn_Radius(float cx, float cy, float r)
{
    for (int i = 0; i < TouchRecords; i++) {
        float px = ASys.Touch[i][TouchPosX], py = ASys.Touch[i][TouchPosY];
        float dx = px - cx, dy = py - cy;
        if ((px > 0 || py > 0) && dx * dx + dy * dy <= r * r) return i + 1;
    }
    return 0;
}

void ZARNCore::BumpCursor() { ASys.BumpCursorSys(); }

int ZARNCore::JoyDown(int b) { return JoyDown(b, 0); }

int ZARNCore::JoyDown(int b, int j)
{
    if (!PadUsable(j) || b < 0 || b >= PadButtons) return 0;
    return ASys.Joy[j][b] > 0.5f ? 1 : 0;
}

float ZARNCore::JoyAxis(int a) { return JoyAxis(a, 0); }

float ZARNCore::JoyAxis(int a, int j)
{
    if (!PadUsable(j) || a < 0 || a >= PadButtons) return 0;
    return ASys.Joy[j][PadAxis + a];
}

float ZARNCore::StickX()
{
    float sum = 0;
    for (int j = 0; j < PadCount; j++)
        if (PadUsable(j)) sum += ASys.Joy[j][PadAxis];
    return sum;
}

float ZARNCore::StickY()
{
    float sum = 0;
    for (int j = 0; j < PadCount; j++)
        if (PadUsable(j)) sum += ASys.Joy[j][PadAxis + 1];
    return sum;
}

// Draws the image and reports the pointer record holding the primary button over it: a level, true
// on every poll while held, not a click.
int ZARNCore::Button(int image, float x, float y, int frame)
{
    if (image < 0 || image > 99) return 0;
    DrawImg(image, x, y, frame);
    float side = ASys.iFramesSquare[image] * ASys.DrawSet[DrawSlot::SizeX] * ViewScale;
    int hit = MouseIn(x - side / 2, y - side / 2, side, side);
    if (hit > 0 && ASys.Touch[hit - 1][TouchPrimary] == 0) return 0;
    return hit;
}

// Input.cpp: the update-side poll with the framework's hot keys, and the pointer and controller
// queries. Queries only read the tables filled by the last poll; an index out of range reads 0.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <cstdio>

static float TouchField(int r, int field)
{
    if (r < 0 || r > 9) return 0;
    return ASys.Touch[r][field];
}

static bool PadUsable(int j)
{
    return j >= 0 && j <= 3 && ASys.Joy[j][98] == 1.0f && ASys.Joy[j][99] == 1.0f;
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
    if (ASys.Button[68] == 0) DebugToggle = 0;
    if (ASys.Button[68] == 1 && DebugToggle == 0) {
        DebugToggle = 1;
        ShowStats = 1 - ShowStats;
    }
    if (ASys.Button[64] == 0) ScreenshotToggle = 0;
    if (ASys.Button[64] == 1 && ScreenshotToggle == 0) {
        ScreenshotToggle = 1;
        HideHud = 1 - HideHud;
    }
    if (ASys.Button[100] == 1) QuitRequested = 1;
    RunState = ASys.Button[63];
    const char* name = fstr("%s/Screenshot_%i_%s.png", ShotDir(), GameNum, DateTime_fileb().c_str());
    snprintf(ASys.ScreenshotName, sizeof ASys.ScreenshotName, "%s", name);  // cut to 127
}

float ZARNCore::MouseX() { return TouchField(0, 1); }
float ZARNCore::MouseY() { return TouchField(0, 2); }
float ZARNCore::MouseX(int r) { return TouchField(r, 1); }
float ZARNCore::MouseY(int r) { return TouchField(r, 2); }
float ZARNCore::TouchX() { return TouchField(0, 1); }
float ZARNCore::TouchY() { return TouchField(0, 2); }
float ZARNCore::TouchX(int r) { return TouchField(r, 1); }
float ZARNCore::TouchY(int r) { return TouchField(r, 2); }
int ZARNCore::MouseDown() { return (int)TouchField(0, 5); }
int ZARNCore::MouseDown(int r) { return (int)TouchField(r, 5); }
int ZARNCore::TouchDown() { return (int)TouchField(0, 5); }
int ZARNCore::TouchDown(int r) { return (int)TouchField(r, 5); }
int ZARNCore::MouseDown_Alt() { return (int)TouchField(0, 6); }
int ZARNCore::MouseDown_Alt(int r) { return (int)TouchField(r, 6); }
int ZARNCore::TouchDown_Alt() { return (int)TouchField(0, 6); }
int ZARNCore::TouchDown_Alt(int r) { return (int)TouchField(r, 6); }
int ZARNCore::MouseHeld() { return (int)TouchField(0, 7); }
int ZARNCore::MouseHeld(int r) { return (int)TouchField(r, 7); }
int ZARNCore::TouchHeld() { return (int)TouchField(0, 7); }
int ZARNCore::TouchHeld(int r) { return (int)TouchField(r, 7); }

int ZARNCore::mdall()
{
    for (int r = 0; r < 10; r++)
        if (ASys.Touch[r][5] != 0) return 1;
    return 0;
}

int ZARNCore::MouseIn(float x, float y, float w, float h)
{
    for (int i = 0; i < 10; i++) {
        float px = ASys.Touch[i][1], py = ASys.Touch[i][2];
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
    for (int i = 0; i < 10; i++) {
        float px = ASys.Touch[i][1], py = ASys.Touch[i][2];
        float dx = px - cx, dy = py - cy;
        if ((px > 0 || py > 0) && dx * dx + dy * dy <= r * r) return i + 1;
    }
    return 0;
}

void ZARNCore::BumpCursor() { ASys.BumpCursorSys(); }

int ZARNCore::JoyDown(int b) { return JoyDown(b, 0); }

int ZARNCore::JoyDown(int b, int j)
{
    if (!PadUsable(j) || b < 0 || b > 44) return 0;
    return ASys.Joy[j][b] > 0.5f ? 1 : 0;
}

float ZARNCore::JoyAxis(int a) { return JoyAxis(a, 0); }

float ZARNCore::JoyAxis(int a, int j)
{
    if (!PadUsable(j) || a < 0 || a > 44) return 0;
    return ASys.Joy[j][50 + a];
}

float ZARNCore::StickX()
{
    float sum = 0;
    for (int j = 0; j < 4; j++)
        if (PadUsable(j)) sum += ASys.Joy[j][50];
    return sum;
}

float ZARNCore::StickY()
{
    float sum = 0;
    for (int j = 0; j < 4; j++)
        if (PadUsable(j)) sum += ASys.Joy[j][51];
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
    if (hit > 0 && ASys.Touch[hit - 1][5] == 0) return 0;
    return hit;
}

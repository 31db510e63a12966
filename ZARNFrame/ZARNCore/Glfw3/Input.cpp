// Input.cpp: samples keyboard, pointer, focus and controllers into the platform tables.
//
// Input is level-based: a poll records what is held now, or was pressed since the last poll (a tap
// shorter than a poll counts as held for one). The hot keys that act once per press keep
// their own edge memory in the core (F1, F2); F11 and the window-shape keys act while held, which is
// safe because a new window reports every key released until it is pressed again.
#include "Internals.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct FixedKey {
    int slot;
    int keys[5];
};

// Slot, then the GLFW key codes that hold it (0 ends a list), in the order they are read.
const FixedKey FixedKeys[] = {
    {KeySlotEscape, {GLFW_KEY_ESCAPE}},
    {KeySlotEnter, {GLFW_KEY_ENTER}},
    {KeySlotQuit, {GLFW_KEY_F4}},
    {KeySlotLeft, {GLFW_KEY_LEFT, GLFW_KEY_A, GLFW_KEY_KP_4}},
    {KeySlotRight, {GLFW_KEY_RIGHT, GLFW_KEY_D, GLFW_KEY_KP_6}},
    {KeySlotUp, {GLFW_KEY_UP, GLFW_KEY_W, GLFW_KEY_KP_8}},
    {KeySlotDown, {GLFW_KEY_DOWN, GLFW_KEY_S, GLFW_KEY_KP_5, GLFW_KEY_KP_2}},
    {KeySlotAction1, {GLFW_KEY_Z, GLFW_KEY_J, GLFW_KEY_SPACE, GLFW_KEY_ENTER, GLFW_KEY_KP_7}},
    {KeySlotAction2, {GLFW_KEY_X, GLFW_KEY_K, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_KP_9}},
    {KeySlotAction3, {GLFW_KEY_C, GLFW_KEY_L, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT}},
    {KeySlotAction4, {GLFW_KEY_V, GLFW_KEY_I, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT}},
    {KeySlotAction5, {GLFW_KEY_B, GLFW_KEY_U}},
    {KeySlotAction6, {GLFW_KEY_N, GLFW_KEY_O}},
};

const float ShapeRatio[7] = {1.3333f, 1.77777f, 0.75f, 1.775f, 0.5633f, 2.16f, 0.4618f};

}  // namespace

void ZARNSys::FlushKeys()
{
    for (int i = 0; i < KeySlotsCleared; i++) Button[i] = 0;
}

void ZARNSys::BumpCursorSys()
{
    Devices::SetCursor(FramebufferWidth + 16, FramebufferHeight / 2);
}

static void PollPointer(ZARNSys& s)
{
    float* t = s.Touch[0];
    float scale = s.FramebufferWidth > 0 ? s.CanvasTargetWidth / (float)s.FramebufferWidth : 1.0f;
    t[TouchPrimary] = Devices::MouseButton(GLFW_MOUSE_BUTTON_LEFT) ? 1.0f : 0.0f;
    t[TouchSecondary] = Devices::MouseButton(GLFW_MOUSE_BUTTON_RIGHT) ? 1.0f : 0.0f;
    t[TouchPrevX] = t[TouchPosX];
    t[TouchPrevY] = t[TouchPosY];
    t[TouchHeldPolls] = t[TouchHeldPolls] + 1;
    if (t[TouchPrimary] == 0) {
        t[TouchHeldPolls] = 0;
        t[TouchPrevX] = -100;
        t[TouchPrevY] = -100;
    }
    double cx = 0, cy = 0;
    Devices::Cursor(&cx, &cy);
    // GLFW reports the cursor in screen coordinates; on a high-density display the framebuffer
    // has more pixels than that, so bring the cursor into framebuffer pixels first.
    int ww = 0, wh = 0, fw = 0, fh = 0;
    Devices::WindowSize(&ww, &wh);
    Devices::FramebufferSize(&fw, &fh);
    if (ww > 0 && wh > 0 && fw > 0 && fh > 0) {
        cx *= (double)fw / ww;
        cy *= (double)fh / wh;
    }
    t[TouchPosX] = (float)(cx - (s.FramebufferWidth / 2)) * OverscanScaleX * scale + s.HalfCanvasX;
    t[TouchPosY] = (float)(cy - (s.FramebufferHeight / 2)) * OverscanScaleY * scale + s.HalfCanvasY;
    t[TouchDeltaX] = t[TouchPosX] - t[TouchPrevX];
    t[TouchDeltaY] = t[TouchPosY] - t[TouchPrevY];
    if (t[TouchPrevX] < 0) t[TouchDeltaX] = t[TouchDeltaY] = 0;
}

static void PollFixedKeys(ZARNSys& s)
{
    for (const FixedKey& row : FixedKeys) {
        for (int key : row.keys) {
            if (key == 0) break;
            if (Devices::KeyHeld(key)) s.Button[row.slot] = 1;
        }
        if (row.slot == KeySlotQuit && Devices::CloseRequested()) s.Button[KeySlotQuit] = 1;
    }
    if (Devices::KeyHeld(GLFW_KEY_F10)) s.Button[KeySlotShootFrames] = 1;
    if (Devices::KeyHeld(GLFW_KEY_F11)) {
        s.Button[KeySlotFullscreen] = 1;
        s.FlipFull();
    }
    Wireframe = 0;
    if (Devices::KeyHeld(GLFW_KEY_F9)) {
        s.Button[KeySlotWireframe] = 1;
        Wireframe = 1;
    }
    if (Devices::KeyHeld(GLFW_KEY_F1)) s.Button[KeySlotStats] = 1;
    if (Devices::KeyHeld(GLFW_KEY_F2)) s.Button[KeySlotHideHud] = 1;
}

static void PollWindowShapes(ZARNSys& s)
{
    int mw = 0, mh = 0;
    Devices::MonitorMode(&mw, &mh);
    int h = mh - 128;
    for (int digit = 1; digit <= 7; digit++) {
        if (!(Devices::KeyHeld(GLFW_KEY_Q) && Devices::KeyHeld(GLFW_KEY_0 + digit))) continue;
        if (digit == 6 && h * 2.16f > mw) h -= 64;
        isFullscreen = 0;
        s.SetScreen((int)(h * ShapeRatio[digit - 1]), h);
    }
}

static void PollControllers(ZARNSys& s, int invertY)
{
    for (int j = 0; j < PadCount; j++) {
        float* pad = s.Joy[j];
        pad[PadPresent] = 0;
        if (!Devices::JoyPresent(j)) continue;
        pad[PadPresent] = 1;
        const char* name = Devices::JoyName(j);
        int na = 0, nb = 0;
        const float* axes = Devices::JoyAxes(j, &na);
        const unsigned char* buttons = Devices::JoyButtons(j, &nb);
        if (axes == nullptr) na = 0;
        if (buttons == nullptr) nb = 0;
        if (na > PadButtons) na = PadButtons;  // as many axes are kept as buttons
        if (nb > PadButtons) nb = PadButtons;
        bool atRest = true;
        for (int i = 0; i < na; i++) {
            pad[PadAxis + i] = axes[i];
            // Triggers (axes 4 and up) rest at -1, so only the sticks decide.
            if (i <= 3 && (axes[i] > 0.3f || axes[i] < -0.3f)) atRest = false;
        }
        if (invertY == 1) {
            pad[PadAxis + 1] = -pad[PadAxis + 1];
            pad[PadAxis + 3] = -pad[PadAxis + 3];
        }
        for (int i = 0; i < nb; i++) {
            pad[i] = buttons[i] ? 1.0f : 0.0f;
            if (pad[i] > 0.3f) atRest = false;
        }
        if (atRest && pad[PadRested] == 0) {
            printf("\n\n--=--\nController ID '%s'\n--=--\n\n", name);
            fflush(stdout);
        }
        if (atRest) pad[PadRested] = 1;
        if (pad[PadRested] == 0) {
            for (int i = 0; i < na; i++) pad[PadAxis + i] = 0;
            for (int i = 0; i < nb; i++) pad[i] = 0;
        }
    }
}

void ZARNSys::PollInputB(int invertY)
{
    Devices::BeginPoll();  // presses since the last poll, however short, count as held in this one
    FlushKeys();
    PollPointer(*this);
    PollFixedKeys(*this);
    Button[KeySlotFocus] = Devices::Focused() ? 1 : -1;
    PollWindowShapes(*this);
    PollControllers(*this, invertY);
    PollRedef();
}

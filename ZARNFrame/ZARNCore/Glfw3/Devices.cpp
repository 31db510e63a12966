// Devices.cpp: the one place that reads physical devices.
//
// Tests (and a process that could not open a window) read a scripted state instead, so every
// poll, focus and size rule above this file runs the same code with or without a display.
#include "Internals.h"

#include <GLFW/glfw3.h>

#include <chrono>

namespace Devices {

static bool scripting = false;
static State scripted;

// The tap latch, by key code, mouse button and pad button: `noted` gathers the presses the events
// report between two polls, `polled` is what the current poll counts as held on their account.
const int LatchKeys = 512, LatchMouse = 8, LatchPads = 16, LatchPadButtons = 64;
struct Presses {
    bool keys[LatchKeys];
    bool mouse[LatchMouse];
    bool pads[LatchPads][LatchPadButtons];
};
static Presses noted, polled;
static unsigned char padButtons[LatchPads][LatchPadButtons];  // a pad's buttons with its taps added

void NoteKeyPress(int key)
{
    if (key >= 0 && key < LatchKeys) noted.keys[key] = true;
}

void NoteMousePress(int button)
{
    if (button >= 0 && button < LatchMouse) noted.mouse[button] = true;
}

void NotePadPress(int pad, int button)
{
    if (pad >= 0 && pad < LatchPads && button >= 0 && button < LatchPadButtons) noted.pads[pad][button] = true;
}

void BeginPoll()
{
    polled = noted;
    noted = Presses{};
}

void ForgetPresses() { noted = polled = Presses{}; }

void Script(bool on) { scripting = on; }

// Without a window there is nothing real to read; the scripted state stands in.
bool Scripted() { return scripting || window == nullptr; }

State& Scripted_State() { return scripted; }

int KeyHeld(int key)
{
    if (key < 0 || key >= LatchKeys) return 0;
    if (polled.keys[key]) return 1;
    if (Scripted()) return scripted.keys[key] ? 1 : 0;
    if (key < GLFW_KEY_SPACE || key > GLFW_KEY_LAST) return 0;
    return glfwGetKey(window, key) == GLFW_PRESS ? 1 : 0;
}

int MouseButton(int button)
{
    if (button < 0 || button >= LatchMouse) return 0;
    if (polled.mouse[button]) return 1;
    if (Scripted()) return scripted.mouse[button] ? 1 : 0;
    return glfwGetMouseButton(window, button) == GLFW_PRESS ? 1 : 0;
}

void Cursor(double* x, double* y)
{
    if (Scripted()) {
        *x = scripted.cursorX;
        *y = scripted.cursorY;
        return;
    }
    glfwGetCursorPos(window, x, y);
}

void SetCursor(double x, double y)
{
    if (Scripted()) {
        scripted.cursorX = x;
        scripted.cursorY = y;
        return;
    }
    glfwSetCursorPos(window, x, y);
}

int Focused()
{
    if (Scripted()) return scripted.focused ? 1 : 0;
    return glfwGetWindowAttrib(window, GLFW_FOCUSED) ? 1 : 0;
}

bool AwaitFocus(int ms)
{
    if (Focused()) return true;
    if (Scripted() || Clock::IsManual()) {
        Clock::Sleep(ms);
        return Focused() != 0;
    }
    // The wait pumps the window's events: without that a focus change is only seen by the
    // next pump, a whole idle period later.
    using std::chrono::steady_clock;
    const steady_clock::time_point until = steady_clock::now() + std::chrono::milliseconds(ms);
    for (steady_clock::time_point now = steady_clock::now(); now < until && !Focused(); now = steady_clock::now())
        glfwWaitEventsTimeout(std::chrono::duration<double>(until - now).count());
    return Focused() != 0;
}

int CloseRequested()
{
    if (Scripted()) return scripted.closeRequested ? 1 : 0;
    return glfwWindowShouldClose(window) ? 1 : 0;
}

int JoyPresent(int j)
{
    if (j < 0 || j >= 16) return 0;
    if (scripting) return scripted.pads[j].present ? 1 : 0;
    if (window == nullptr) return 0;
    return glfwJoystickPresent(GLFW_JOYSTICK_1 + j) ? 1 : 0;
}

const char* JoyName(int j)
{
    if (j < 0 || j >= 16) return "";
    if (scripting) return scripted.pads[j].name.c_str();
    const char* name = window ? glfwGetJoystickName(GLFW_JOYSTICK_1 + j) : nullptr;
    return name ? name : "";
}

const float* JoyAxes(int j, int* count)
{
    *count = 0;
    if (j < 0 || j >= 16) return nullptr;
    if (scripting) {
        *count = scripted.pads[j].axisCount;
        return scripted.pads[j].axes;
    }
    if (window == nullptr) return nullptr;
    const float* axes = glfwGetJoystickAxes(GLFW_JOYSTICK_1 + j, count);
    if (axes == nullptr) *count = 0;
    return axes;
}

// The pad's own reading with the buttons tapped since the last poll added.
static const unsigned char* WithTaps(int j, const unsigned char* buttons, int* count)
{
    int n = *count < LatchPadButtons ? *count : LatchPadButtons;
    for (int b = 0; b < n; b++) padButtons[j][b] = (unsigned char)(buttons[b] || polled.pads[j][b]);
    *count = n;
    return padButtons[j];
}

const unsigned char* JoyButtons(int j, int* count)
{
    *count = 0;
    if (j < 0 || j >= 16) return nullptr;
    if (scripting) {
        *count = scripted.pads[j].buttonCount;
        return WithTaps(j, scripted.pads[j].buttons, count);
    }
    if (window == nullptr) return nullptr;
    const unsigned char* buttons = glfwGetJoystickButtons(GLFW_JOYSTICK_1 + j, count);
    if (buttons == nullptr) {
        *count = 0;
        return nullptr;
    }
    return WithTaps(j, buttons, count);
}

void MonitorMode(int* w, int* h)
{
    if (!scripting) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode) {
            *w = mode->width;
            *h = mode->height;
            return;
        }
    }
    *w = scripted.monitorW;
    *h = scripted.monitorH;
}

void WindowSize(int* w, int* h)
{
    if (Scripted()) {
        *w = scripted.windowW;
        *h = scripted.windowH;
        return;
    }
    glfwGetWindowSize(window, w, h);
}

void FramebufferSize(int* w, int* h)
{
    if (Scripted()) {
        *w = scripted.framebufferW;
        *h = scripted.framebufferH;
        return;
    }
    glfwGetFramebufferSize(window, w, h);
}

void WindowCreated(int w, int h)
{
    // A new window starts with every key released, as a real one does.
    for (bool& k : scripted.keys) k = false;
    ForgetPresses();
    scripted.closeRequested = false;
    if (!scripted.followWindow) return;
    scripted.windowW = scripted.framebufferW = w;
    scripted.windowH = scripted.framebufferH = h;
}

}  // namespace Devices

// ZARNSeams.h: the two seams through which the framework meets time and devices: the Clock and
// the Devices functions. A platform provides both; tests script them to run without a display.
//
// Tests that drive the game with a manual clock or scripted keys include this header, never the
// back end's internals.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

// ---- Clock seam ---------------------------------------------------------------------------------
// Mills() and Rest() read and sleep through here. A test may switch to a manual clock that only
// moves when told to (Rest then advances it instead of sleeping).
namespace Clock {
void UseManual(bool on);
bool IsManual();
void Set(int64_t wallMs);       // manual wall clock in milliseconds
void Advance(int64_t ms);
void Now(struct timeval* tv);   // wall clock, real or manual
void Sleep(int ms);
}

// ---- Devices seam -------------------------------------------------------------------------------
// Every physical device read of the platform layer. With Devices::Script(true) they read the
// scripted state instead of GLFW (tests, or a process without a display).
namespace Devices {
struct Pad {
    bool present = false;
    std::string name;
    int axisCount = 0;
    float axes[64] = {};
    int buttonCount = 0;
    unsigned char buttons[64] = {};
};
struct State {
    bool keys[512] = {};            // by GLFW key code
    bool mouse[8] = {};
    double cursorX = 0, cursorY = 0; // window pixels, origin top left
    bool focused = true;
    bool closeRequested = false;
    Pad pads[16];
    int monitorW = 1920, monitorH = 1080;
    int windowW = 800, windowH = 600;        // screen coordinates
    int framebufferW = 800, framebufferH = 600;
    bool followWindow = true;       // SetScreen sizes the scripted window and framebuffer
};
void Script(bool on);
bool Scripted();
State& Scripted_State();

// A key, mouse button or pad button reads held while it is down, and also for the one poll after a
// press that began and ended between two polls (a tap), so no tap is lost however short.
int KeyHeld(int key);
int MouseButton(int button);
void Cursor(double* x, double* y);
int Focused();
// Sleeps up to ms through the clock seam unless the window has focus; a real window wakes it
// early on its events, so focus coming back is heard within the sleep. True when focused.
bool AwaitFocus(int ms);
int CloseRequested();
int JoyPresent(int j);
const char* JoyName(int j);
const float* JoyAxes(int j, int* count);
const unsigned char* JoyButtons(int j, int* count);
void MonitorMode(int* w, int* h);
void WindowSize(int* w, int* h);
void FramebufferSize(int* w, int* h);
void WindowCreated(int w, int h);  // tells the scripted state that SetScreen made a window
void SetCursor(double x, double y);

// ---- The tap latch ----
// Presses are noted as the window's events report them (GLFW's key and mouse-button events); a
// test notes them the same way. Each poll starts with BeginPoll, which makes the presses noted
// since the last poll count as held for this one. GLFW 3.3 reports no pad events, so its pads are
// read once per poll and only a platform (or a test) that sees pad presses notes them.
void NoteKeyPress(int key);
void NoteMousePress(int button);
void NotePadPress(int pad, int button);
void BeginPoll();
void ForgetPresses();  // a new window starts with nothing pressed
}

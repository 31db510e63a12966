// ZARN_glfw3.h: the platform layer ZARNSys (GLFW 3, fixed-function OpenGL, OpenAL) and its globals.
//
// Everything that touches a device goes through the Devices seam below, so tests can script the
// keyboard, pointer, controllers, focus and window sizes without a display.
#pragma once

#include <sys/time.h>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

class ZARNSys {
public:
    // ==== Window, display modes, frame pacing =================================================
    float CanvasTargetWidth;
    float CanvasImageScale;
    int FramebufferWidth, FramebufferHeight;
    float FramebufferAspect;
    float HalfCanvasX, HalfCanvasY;
    int PolyCount;            // polygons drawn by the last render

    void SysInit(const char* title);
    void SetScreen(int w, int h);
    void FlipFull();
    void Force1920();
    void HiResRender();
    void Close();

    // ==== Render back end =====================================================================
    void RenderSys(float overscan);
    void SysInitDrawState();  // start-up: draw state block and clear-colour easing
    void ContextCreated();    // SetScreen made a new GL context

    // ==== Images ==============================================================================
    void SysInitImages();     // start-up: every slot not loaded

    // ==== Pixel buffers =======================================================================

    // ==== Screen grabs ========================================================================

    // ==== Device polling ======================================================================
    int Button[128];          // fixed-key slots
    float Touch[10][10];      // pointer records; only record 0 (the mouse) is written here
    float Joy[4][100];        // controllers: buttons 0..44, axes 50..94, rested 98, present 99
    char ScreenshotName[128];

    void PollInputB(int invertY);
    void FlushKeys();
    void BumpCursorSys();

    // ==== Virtual keys and key names ==========================================================
    void SysInitKeyNames();
    void PollRedef();

    // ==== Sound effects =======================================================================
    void SysInitAudio();
    void CloseAudio();

    // ==== Music ===============================================================================

    // ==== Binary files ========================================================================

    // ==== Logging =============================================================================
    void Debuglog(const char* msg);
    char* fstrSys(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string SystemUsername();

    // ==== HTTP ================================================================================
};

extern ZARNSys ASys;

// ---- Platform globals ---------------------------------------------------------------------------
extern GLFWwindow* window;
extern int isFullscreen;
extern char GameTitleSys[1024];
extern std::vector<unsigned char> WhiteBlock;
extern unsigned char* OutBuf;
extern int rw2, rh2;
extern int iBump;
extern float ViewScale;
extern int RenderCountLive, UpdateCountLive;
extern int Wireframe;
extern int DebugToggle, ScreenshotToggle;
extern float OverscanScaleX, OverscanScaleY;
extern struct timeval starttick, curtick;
extern long GameStartTime;
extern int DebugMessages;
extern char TempstrSys[1024];

void error_callback(int code, const char* description);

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

int KeyHeld(int key);
int MouseButton(int button);
void Cursor(double* x, double* y);
int Focused();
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
}

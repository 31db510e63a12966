// Window.cpp: platform start-up and shutdown, the one window and its display modes.
//
// Every SetScreen destroys the old window and its GL context; nothing drawn depends on the old
// context because the renderer re-uploads what it needs to a new one. The one exception is the
// hidden start-up window, which becomes the real window instead of making way for it.
#include "Internals.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>

ZARNSys ASys;

GLFWwindow* window = nullptr;
int isFullscreen = 0;
char GameTitleSys[1024];
std::vector<unsigned char> WhiteBlock;
unsigned char* OutBuf = nullptr;
int rw2 = 0, rh2 = 0;
int iBump = 0;
float ViewScale = 0.0025f;
int RenderCountLive = 0, UpdateCountLive = 0;
int Wireframe = 0;
float OverscanScaleX = 1.0f, OverscanScaleY = 1.0f;

static const int OutBufSize = 20000;
// While true, SetScreen makes the start-up window, which only gives start-up a GL context: it is
// never shown at its small size, so the player sees one window from the start.
static bool StartupWindow = false;
static GLFWwindow* HiddenStartupWindow = nullptr;  // that window, until the next SetScreen takes it

// The hidden start-up window, grown to w x h, centred and shown: its context is kept, which spares
// start-up the making of a second one.
static bool AdoptStartupWindow(int w, int h, int mw, int mh)
{
    bool adopt = window != nullptr && window == HiddenStartupWindow && isFullscreen == 0;
    HiddenStartupWindow = nullptr;
    if (!adopt) return false;
    glfwSetWindowSize(window, w, h);
    glfwSetWindowPos(window, (mw / 2) - (w / 2), (mh / 2) - (h / 2));
    glfwShowWindow(window);
    return true;
}

void error_callback(int, const char* description)
{
    fprintf(stderr, "Error: %s\n", description);
}

void ZARNSys::SysInit(const char* title)
{
    snprintf(GameTitleSys, sizeof GameTitleSys, "%s", title);
    OpenAudioAhead();  // the device opens while GLFW starts and makes the first window
    FlushKeys();
    CanvasTargetWidth = 800;
    CanvasImageScale = 1.0f;
    if (!glfwInit()) Debuglog("Initialisation Failed");
    glfwSetErrorCallback(error_callback);
    WhiteBlock.assign(256, 255);
    SysInitDrawState();
    memset(Button, 0, sizeof Button);
    memset(Touch, 0, sizeof Touch);
    memset(Joy, 0, sizeof Joy);
    SysInitImages();
    if (OutBuf == nullptr) OutBuf = new unsigned char[OutBufSize];
    isFullscreen = 0;
    StartupWindow = true;
    SetScreen(256, 128);  // a first small window gives audio start-up a GL context to sit beside
    StartupWindow = false;
    SysInitAudio();
    SetScreen(800, 600);
    SysInitKeyNames();
}

void ZARNSys::SetScreen(int w, int h)
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // Nothing is depth- or stencil-tested. Without those buffers llvmpipe fills upright quads with
    // its rectangle path, which the renderer uses only for frames whose pixels it leaves unchanged.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    int mw = 0, mh = 0;
    Devices::MonitorMode(&mw, &mh);
    bool adopted = AdoptStartupWindow(w, h, mw, mh);
    if (window && !adopted) {
        glfwDestroyWindow(window);
        window = nullptr;
    }
    glfwWindowHint(GLFW_VISIBLE, StartupWindow ? GLFW_FALSE : GLFW_TRUE);
    if (adopted) {
        Debuglog("Opened Window");
        Devices::WindowCreated(w, h);
    } else if (isFullscreen == 0) {
        window = glfwCreateWindow(w, h, GameTitleSys, nullptr, nullptr);
        if (window) glfwSetWindowPos(window, (mw / 2) - (w / 2), (mh / 2) - (h / 2));
        if (StartupWindow) HiddenStartupWindow = window;
        Debuglog("Opened Window");
        Devices::WindowCreated(w, h);
    } else {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        if (monitor) window = glfwCreateWindow(mw, mh, GameTitleSys, monitor, nullptr);
        Debuglog("Opened Fullscreen");
        Devices::WindowCreated(mw, mh);
    }
    FramebufferWidth = w;
    FramebufferHeight = h;
    if (window == nullptr) {
        Debuglog("ERRORRZ");
        return;
    }
    ApplyWindowIcon();
    glfwMakeContextCurrent(window);
    glViewport(0, 0, w, h);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_FALSE);
    glfwSetInputMode(window, GLFW_STICKY_MOUSE_BUTTONS, GLFW_FALSE);
    // Presses reach the tap latch as they happen, so one that ends before the next poll still counts.
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) {
        if (action == GLFW_PRESS) Devices::NoteKeyPress(key);
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int button, int action, int) {
        if (action == GLFW_PRESS) Devices::NoteMousePress(button);
    });
    // An exposed window asks for its picture again; the next render draws it in full.
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { WindowDamaged(); });
    ContextCreated();
}

void ZARNSys::SetWindowTitleSys(const char* caption)
{
    snprintf(GameTitleSys, sizeof GameTitleSys, "%s", caption);
    if (window) glfwSetWindowTitle(window, GameTitleSys);
}

void ZARNSys::FlipFull()
{
    isFullscreen = 1 - isFullscreen;
    SetScreen(800, 600);
}

void ZARNSys::Force1920() {}

void ZARNSys::HiResRender()
{
    if (window) glfwMakeContextCurrent(window);
}

void ZARNSys::Close()
{
    CloseAudio();
    Debuglog("Closing OpenGL Window");
    if (window) glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

// TitleStartBench: time from starting the real program to its first title-page frame.
//
// Usage: bench_TitleStartBench [path/to/wumplet] [runs]   (needs DISPLAY, e.g. the Xvfb screen)
// Each run starts the program in a fresh temporary home, gives its window the input focus as soon
// as it exists (a window manager would), and reads the window's pixels until the green Start
// button shows at the middle of the bottom row. Prints every run and the median, in milliseconds.
#include <filesystem>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Xlib is looked up at run time, so the bench needs nothing beyond what the game links.
struct Xlib {
    // Each pointer has the signature of the Xlib function whose name is the member's with an X in
    // front. All are null until LoadXlib has filled them, so it must succeed before any other
    // helper here runs.
    Display* (*OpenDisplay)(const char*);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);
    Status (*FetchName)(Display*, Window, char**);
    int (*Free)(void*);
    Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*);
    Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*);
    XImage* (*GetImage)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    int (*SetInputFocus)(Display*, Window, int, Time);
    int (*Flush)(Display*);
} X;

bool LoadXlib()
{
    // The handle is never closed, which keeps the looked-up addresses valid until the process
    // ends.
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib) return false;
    X.OpenDisplay = (Display * (*)(const char*)) dlsym(lib, "XOpenDisplay");
    X.SetErrorHandler = (XErrorHandler(*)(XErrorHandler))dlsym(lib, "XSetErrorHandler");
    X.FetchName = (Status(*)(Display*, Window, char**))dlsym(lib, "XFetchName");
    X.Free = (int (*)(void*))dlsym(lib, "XFree");
    X.GetWindowAttributes = (Status(*)(Display*, Window, XWindowAttributes*))dlsym(lib, "XGetWindowAttributes");
    X.QueryTree = (Status(*)(Display*, Window, Window*, Window*, Window**, unsigned int*))dlsym(lib, "XQueryTree");
    X.GetImage = (XImage * (*)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int))
        dlsym(lib, "XGetImage");
    X.SetInputFocus = (int (*)(Display*, Window, int, Time))dlsym(lib, "XSetInputFocus");
    X.Flush = (int (*)(Display*))dlsym(lib, "XFlush");
    // One missing symbol fails the whole load, so the callers use the pointers without checking
    // them.
    return X.OpenDisplay && X.SetErrorHandler && X.FetchName && X.Free && X.GetWindowAttributes && X.QueryTree &&
           X.GetImage && X.SetInputFocus && X.Flush;
}

// Xlib's default handler ends the process on a protocol error. Windows can vanish between being
// listed and being queried, so errors are swallowed and the failed call's zero result is handled
// instead.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Depth-first search from w down, returning 0 when nothing matches. A window with the right title
// but another size, or not yet viewable, is passed over and its children are still searched.
Window FindByName(Display* dpy, Window w, const char* title)
{
    char* name = nullptr;
    if (X.FetchName(dpy, w, &name) && name) {
        bool match = strcmp(name, title) == 0;
        X.Free(name);
        if (match) {
            XWindowAttributes a;
            if (X.GetWindowAttributes(dpy, w, &a) && a.width == 800 && a.height == 600 && a.map_state == IsViewable)
                return w;
        }
    }
    // XQueryTree insists on returning root and parent, which go unused. The child list belongs to
    // the caller and stays null for a window without children.
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!X.QueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; i++) found = FindByName(dpy, children[i], title);
    if (children) X.Free(children);
    return found;
}

// Samples the single pixel at (400, 504). Green must exceed 150 and lead both red and blue by more
// than 60: 0x28B43C gives 40, 180, 60 and passes, while white fails because 255 is not above 315.
bool StartButtonShown(Display* dpy, Window w)
{
    XImage* im = X.GetImage(dpy, w, 400, 600 - 96, 1, 1, AllPlanes, ZPixmap);
    if (!im) return false;
    // Pixel access and destruction go through the image's own function table, so neither needs a
    // symbol lookup.
    unsigned long p = im->f.get_pixel(im, 0, 0);
    im->f.destroy_image(im);
    int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return g > 150 && g > r + 60 && g > b + 60;
}

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string exe = argc > 1 ? argv[1] : "build/wumplet";
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (!LoadXlib()) {
        fprintf(stderr, "libX11 not found\n");
        return 1;
    }
    Display* dpy = X.OpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    X.SetErrorHandler(IgnoreXErrors);
    // For "build/wumplet" this gives "build/Data". Without a slash, rfind returns npos, adding 1
    // wraps to 0, and the result is plain "Data".
    std::string data = exe.substr(0, exe.rfind('/') + 1) + "Data";
    char real[4096];
    // The link made below lives in another folder, so its target must be an absolute path.
    if (!realpath(data.c_str(), real)) {
        fprintf(stderr, "no Data folder beside %s\n", exe.c_str());
        return 1;
    }

    std::vector<double> times;
    for (int run = 0; run < runs; run++) {
        char tmpl[] = "/tmp/titlebench.XXXXXX";
        std::string home = mkdtemp(tmpl);
        std::string cmd = "cp '" + exe + "' '" + home + "/wumplet' && ln -s '" + real + "' '" + home + "/Data'";
        if (system(cmd.c_str()) != 0) return 1;

        // The clock starts after the copy and before the fork, so process creation and loading
        // count but the setup does not.
        double t0 = Now();
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("ALSOFT_DRIVERS", "null", 1);
            std::string prog = home + "/wumplet";
            execl(prog.c_str(), prog.c_str(), (char*)nullptr);
            // Reached only when execl fails; _exit leaves the parent's buffered output and exit
            // handlers alone.
            _exit(127);
        }
        Window win = 0;
        // Stays -1 if the button never shows within 30 seconds; such a run is printed but kept out
        // of the median.
        double shown = -1;
        while (Now() - t0 < 30000) {
            if (!win) {
                win = FindByName(dpy, DefaultRootWindow(dpy), "Wumplet");
                if (win) {
                    X.SetInputFocus(dpy, win, RevertToParent, CurrentTime);
                    X.Flush(dpy);
                }
            } else if (StartButtonShown(dpy, win)) {
                shown = Now() - t0;
                break;
            }
            // The polling pause also limits how finely the time is resolved.
            usleep(2000);
        }
        kill(pid, SIGTERM);
        // Reaps the child before its folder is removed.
        waitpid(pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        printf("run %d: %.0f ms\n", run + 1, shown);
        if (shown >= 0) times.push_back(shown);
    }
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    // With an even count this picks the upper middle value, such as the third of four.
    printf("start to first title-page frame, median of %zu: %.0f ms\n", times.size(), times[times.size() / 2]);
    return 0;
}

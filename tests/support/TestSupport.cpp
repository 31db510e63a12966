// TestSupport.cpp: see TestSupport.h.
#include "TestSupport.h"

#include "BuildConfig.h"

#include <cstring>
#include <filesystem>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace TestSupport {

// Gives tests control over what the game takes from its surroundings: clock, input devices,
// canvas, home folder and settings, all through the game's own globals, so a change lasts until
// another call replaces it. A second group starts programs as child processes, with output kept in
// files and waits bounded by polling. A third finds, focuses and closes windows over short-lived X
// connections, and the last part writes online names in the packed form the settings use.
void UseManualClock(int64_t startMs)
{
    Clock::UseManual(true);
    Clock::Set(startMs);
    Clock::Now(&starttick);
}

void UseRealClock()
{
    Clock::UseManual(false);
    // The start is taken again because the one read from the manual clock belongs to a different
    // time line.
    Clock::Now(&starttick);
}

Devices::State& ScriptDevices()
{
    Devices::Script(true);
    Devices::State& s = Devices::Scripted_State();
    // Assigning through the reference resets the scripted state in place, so the caller goes on to
    // edit that same object.
    s = Devices::State();
    Devices::ForgetPresses();  // no tap noted by an earlier test reaches this one
    return s;
}

void StopScripting() { Devices::Script(false); }

void SetCanvas(int w, int h)
{
    OverscanScaleX = OverscanScaleY = 1;  // what a render with no overscan leaves
    ThisGame.SettleCanvas(w, h, ThisGame.ScrW, ThisGame.ScrH);
}

void UseHome(const std::string& dir)
{
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", dir.c_str());
    snprintf(ThisGame.GameTitle, sizeof ThisGame.GameTitle, "Wumplet");
    ThisGame.GameNum = WUMPLET_GAME_NUMBER;
}

void FreshInstall()
{
    ThisGame.DefaultSettings();
    memset(ThisGame.LocalScores, 0, sizeof ThisGame.LocalScores);
    ThisGame.FlushKeys();
    ThisGame.KeyDefaults();
}

std::string MakeTempDir(const std::string& tag)
{
    const char* base = getenv("WUMPLET_TEST_TMP");
    // An unset and an empty variable both fall back to /tmp. mkdtemp replaces the X's in place,
    // which is why the name is copied to a writable, zero-terminated buffer.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + tag + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    char* made = mkdtemp(buf.data());
    return made ? made : "";
}

// The length check also covers the empty string that MakeTempDir returns on failure.
void RemoveTree(const std::string& path)
{
    if (path.size() < 6) return;  // never anything as short as "/" or "/tmp"
    std::error_code ignored;  // a tree already gone is what the caller wanted
    std::filesystem::remove_all(path, ignored);
}

// A missing file reads as an empty string, just like an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Newest means last in byte order of the names; file times are not looked at. Screenshot_02 wins
// over Screenshot_01 whichever was written later.
std::string NewestScreenshot(const std::string& dir)
{
    std::string best;
    DIR* d = opendir(dir.c_str());
    if (!d) return best;
    while (dirent* e = readdir(d))
        if (strncmp(e->d_name, "Screenshot_", 11) == 0 && best < e->d_name) best = e->d_name;
    closedir(d);
    return best.empty() ? best : dir + "/" + best;
}

bool Process::Wait(int timeoutMs)
{
    // This also catches a failed fork, whose pid of -1 would make waitpid collect any child at
    // all.
    if (pid <= 0) return exitStatus >= 0;  // already reaped
    // The <= gives at least one check even with a timeout of 0; a timeout of 50 checks at 0, 20
    // and 40 ms.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A death by signal is reported the way shells do it: SIGKILL, number 9, gives 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Once reaped, the number may be given to another process, so it is forgotten here.
            pid = -1;
            return true;
        }
        usleep(20 * 1000);
    }
    return false;
}

void Process::Kill(int sig)
{
    // The guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the test's own group.
    if (pid > 0) kill(pid, sig);
}

std::string Process::Out() const { return ReadFile(outPath); }
std::string Process::Err() const { return ReadFile(errPath); }

Process Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
              const std::string& cwd)
{
    static int counter = 0;
    Process p;
    std::string dir = MakeTempDir("proc");
    // Files instead of pipes mean that a talkative child cannot block on a full pipe while nobody
    // reads.
    p.outPath = dir + "/out" + std::to_string(++counter) + ".txt";
    p.errPath = dir + "/err" + std::to_string(counter) + ".txt";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(p.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(p.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // _exit leaves without running the exit handlers or flushing the stdio buffers inherited
        // from the test process. Status 126 means the folder could not be entered, 127 below that
        // the program could not be run.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const std::string& e : extraEnv) {
            // Only the first = splits, so "A=b=c" sets A to "b=c"; an entry without = removes that
            // variable.
            size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path; a relative one is resolved after
        // the chdir above.
        execv(args[0], args.data());
        _exit(127);
    }
    p.pid = pid;
    return p;
}

ShellResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeoutMs)
{
    Process p = Spawn(argv, env);
    ShellResult r;
    if (!p.Wait(timeoutMs)) {
        p.Kill(SIGKILL);
        // The second wait reaps the killed child, so it does not linger as a zombie.
        p.Wait(5000);
        r.err = "timed out: " + argv.back();
        return r;
    }
    r.status = p.exitStatus;
    r.out = p.Out();
    r.err = p.Err();
    return r;
}

ShellResult RunShell(const std::string& script, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, int timeoutMs)
{
    // The trailing "sh" fills $0, so the caller's arguments start at $1.
    std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    ShellResult r = RunProgram(argv, env, timeoutMs);
    // RunProgram names the last argument, which is not the script when args were given.
    if (r.status == -1 && r.err.rfind("timed out", 0) == 0) r.err = "timed out: " + script;
    return r;
}

// The game replaces its first window during start-up, so a window found a moment ago may be gone
// by the next request; Xlib's default handler would end the test process over that.
static int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

static Display* OpenDisplay()
{
    XSetErrorHandler(IgnoreXErrors);
    return XOpenDisplay(nullptr);
}

bool HaveDisplay()
{
    const char* d = getenv("DISPLAY");
    return d && *d;
}

// Depth first, a window before its children; the title must match exactly, and 0 means no match.
static unsigned long FindByName(Display* dpy, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        bool match = strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    // A window that vanished during the walk ends only its own branch.
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < n && !found; i++) found = FindByName(dpy, children[i], title);
    if (children) XFree(children);
    return found;
}

unsigned long FindWindow(const char* title, int timeoutMs)
{
    Display* dpy = OpenDisplay();
    if (!dpy) return 0;
    unsigned long found = 0;
    WaitFor([&] {
        found = FindByName(dpy, DefaultRootWindow(dpy), title);
        return found != 0;
    }, timeoutMs);
    XCloseDisplay(dpy);
    return found;
}

int Xdotool(const std::string& args)
{
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    // The shell parses args, so callers quote what needs it. The result is the wait status from
    // system, 0 on success.
    return system(cmd.c_str());
}

// Start-up grows its hidden first window into the real one before showing it: only a mapped
// window can take the focus.
static bool WindowViewable(unsigned long win)
{
    Display* dpy = OpenDisplay();
    if (!dpy) return false;
    XWindowAttributes a;
    bool viewable = XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;
    XCloseDisplay(dpy);
    return viewable;
}

unsigned long FocusGameWindow(const char* title, int timeoutMs)
{
    unsigned long win = 0;
    int x, y, w = 0, h = 0;
    bool found = WaitFor([&] {
        win = FindWindow(title, 500);
        // The window is looked up anew on each round, as an earlier one may have been replaced.
        // The order of the tests matters: WindowGeometry must succeed before x and w are read.
        return win && WindowGeometry(win, &x, &y, &w, &h) && w >= 800 && x > 0 && WindowViewable(win);
    }, timeoutMs);
    if (!found) return 0;
    Xdotool("windowfocus --sync " + std::to_string(win));
    return win;
}

bool SendCloseRequest(unsigned long win)
{
    Display* dpy = OpenDisplay();
    if (!dpy) return false;
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window, as a window
    // manager's close button does it. Success means only that the event could be sent, not that
    // the program will end.
    Status ok = XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return ok != 0;
}

bool WindowGeometry(unsigned long win, int* x, int* y, int* w, int* h)
{
    Display* dpy = OpenDisplay();
    if (!dpy) return false;
    XWindowAttributes attr;
    bool ok = XGetWindowAttributes(dpy, win, &attr) != 0;
    if (ok) {
        Window child;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame, so the corner is translated to root coordinates.
        XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, x, y, &child);
        *w = attr.width;
        *h = attr.height;
    }
    XCloseDisplay(dpy);
    return ok;
}

std::string MakeGameHome(const std::string& dir, const std::string& program)
{
    std::string exe = dir + "/" + program;
    // The program is copied but the data only linked, so writing below Data would reach the source
    // tree. With -n an existing link is replaced rather than followed into its folder.
    std::string cmd = "cp '" + BinaryDir() + "/" + program + "' '" + exe + "' && ln -sfn '" + SourceDir() +
                      "/Data' '" + dir + "/Data'";
    if (system(cmd.c_str()) != 0) return "";
    return exe;
}

std::string BinaryDir() { return WUMPLET_BINARY_DIR; }
std::string SourceDir() { return WUMPLET_SOURCE_DIR; }

// A character's position is its code: space 0, - 1, 0 is 2, A is 12, a is 38 and z is 63, so each
// fits in six bits.
const char* const NameAlphabet = " -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

static int NameCode(const std::string& name, int slot)
{
    // Slots past the end count as spaces, code 0, which pads short names. Names must use only
    // characters of the alphabet.
    char c = slot < (int)name.size() ? name[slot] : ' ';
    return (int)(strchr(NameAlphabet, c) - NameAlphabet);
}

void SetOnlineName(int* settings, const std::string& name)
{
    for (int s = 0; s < 12; s++) {
        int& cell = settings[SettingName + s / 2];
        // Each cell holds two characters, the even slot in the low six bits and the odd one from
        // bit 8 up. "AB" gives 12 + 13 * 256 = 3340.
        cell = s % 2 ? (cell & 63) | (NameCode(name, s) << 8) : (cell & ~63) | NameCode(name, s);
    }
}

bool PatchOnlineName(const std::string& path, const std::string& name)
{
    // Opening for both reading and writing keeps the rest of the file and fails when it does not
    // exist.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) return false;
    for (int i = 0; i < 6; i++) {
        int v = NameCode(name, 2 * i + 1) * 256 + NameCode(name, 2 * i);
        // The same packing as SetOnlineName, stored as a little-endian 32-bit number: "AB" becomes
        // 12, 13, 0, 0. The largest value, 63 * 256 + 63, fits the two lower bytes.
        unsigned char le[4] = {(unsigned char)v, (unsigned char)(v >> 8), 0, 0};
        f.seekp(4 * (SettingName + i));
        f.write((const char*)le, 4);
    }
    return (bool)f;
}

}  // namespace TestSupport

// TestSupport.h: fixtures shared by the tests: the manual clock, scripted devices, temporary
// folders, and running the real program under the test display.
#pragma once

#include "MyGame.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <string>
#include <vector>

namespace TestSupport {

// Switches the framework to the manual clock at wall time `startMs` and restarts Mills() at 0.
void UseManualClock(int64_t startMs = 1000000);
void UseRealClock();

// Scripted devices with every key, button and pad released and the window focused.
Devices::State& ScriptDevices();
void StopScripting();

// The canvas the game draws on in a window of w x h pixels without overscan, derived as the
// game's renders derive it (into ThisGame.ScrW and ScrH).
void SetCanvas(int w, int h);

// Points the game at `dir` as the folder of its executable, under its own title and the build's
// game number, as launch does: it then reads <dir>/Data/<number>/ and writes its files into dir.
void UseHome(const std::string& dir);

// ThisGame as a new process holds it when Launch reads the files: the settings and key bindings
// of a fresh installation and empty local score boards.
void FreshInstall();

// The online name's alphabet: a character's code is its index here.
extern const char* const NameAlphabet;
// `name` (up to 12 characters of NameAlphabet, blanks after) as the online name in the settings
// `settings` (two 6-bit codes in each of entries SettingName..+5).
void SetOnlineName(int* settings, const std::string& name);
// The same in a settings file the game wrote (entries 50..55, four bytes each, little-endian).
bool PatchOnlineName(const std::string& path, const std::string& name);

// A fresh folder under the test temporary area; removed by the caller with RemoveTree.
std::string MakeTempDir(const std::string& tag);
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);  // false when it could not
bool FileExists(const std::string& path);
// The path of the newest screenshot the game wrote into `dir` (names sort by their time stamp),
// or "" when there is none.
std::string NewestScreenshot(const std::string& dir);

// A program started with its output captured to a file.
struct Process {
    int pid = -1;
    std::string outPath, errPath;
    int exitStatus = -1;  // filled by Wait
    bool Wait(int timeoutMs);
    void Kill(int sig);
    std::string Out() const;
    std::string Err() const;
};
Process Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
              const std::string& cwd = "");
// What a program run to its end said; status -1 when it was killed past its time.
struct ShellResult {
    int status = -1;
    std::string out, err;
};
// One program, bounded in time (killed past it, with "timed out" in err).
ShellResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                       int timeoutMs = 300000);
// One shell command, bounded the same way; "$1".. are `args`, so paths need no quoting.
ShellResult RunShell(const std::string& script, const std::vector<std::string>& args = {},
                     const std::vector<std::string>& env = {}, int timeoutMs = 300000);
// Polls `pred` every 50 ms for up to timeoutMs.
template <class F> bool WaitFor(F pred, int timeoutMs);

// The X window of the running game (by its title), or 0.
unsigned long FindWindow(const char* title, int timeoutMs);
int Xdotool(const std::string& args);
// Waits for the game's real 800x600 window (start-up replaces a small first one) and gives it the
// input focus, which a screen without a window manager never does by itself. Returns it, or 0.
unsigned long FocusGameWindow(const char* title, int timeoutMs);
// Sends the window manager's close message (WM_DELETE_WINDOW) to a window.
bool SendCloseRequest(unsigned long win);
bool HaveDisplay();
// Position (root coordinates) and size of a window.
bool WindowGeometry(unsigned long win, int* x, int* y, int* w, int* h);

// A temporary home holding a link to a built program and to Data/, so the program's HomeDir
// (its own folder) is private to the test. Returns the program's path inside it.
std::string MakeGameHome(const std::string& dir, const std::string& program = "wumplet");

// Paths of the build.
std::string BinaryDir();
std::string SourceDir();

}  // namespace TestSupport

#include <unistd.h>
template <class F> bool TestSupport::WaitFor(F pred, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (pred()) return true;
        usleep(50 * 1000);
    }
    return pred();
}

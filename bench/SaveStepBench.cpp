// SaveStepBench: the longest single update while the settings and score files are being saved.
//
// Usage: bench_SaveStepBench [saves]   (no display needed)
// Runs the game's real update headless (scripted devices, the menu's difficulty page on screen)
// in a temporary home, starts a save, and times every update until the save is done. Prints, per
// save, the longest update and which save step it ran; then the median of those and, for
// comparison, the longest update of the same screen with no save pending. Microseconds.
#include "MyGame.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double NowUs()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One update, timed; returns microseconds.
double TimedUpdate()
{
    double t = NowUs();
    ThisGame.Update();
    return NowUs() - t;
}

}  // namespace

int main(int argc, char** argv)
{
    int saves = argc > 1 ? atoi(argv[1]) : 10;
    MyGame& g = ThisGame;
    Devices::Script(true);
    char tmpl[] = "/tmp/savebench.XXXXXX";
    const char* home = mkdtemp(tmpl);
    snprintf(g.HomeDir, sizeof g.HomeDir, "%s", home);
    snprintf(g.GameTitle, sizeof g.GameTitle, "Wumplet");
    g.GameNum = 4127;
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);

    // Launch without the window: defaults, bindings, files, the difficulty page with full tables.
    int out = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    g.DefaultSettings();
    g.FlushKeys();
    g.KeyDefaults();
    g.Load();
    for (int b = DifficultyEasy; b <= DifficultyHard; b++)
        for (int s = 0; s < BestCount + RecentCount; s++) g.LocalScores[BoardSlots * b + s] = 1000 * b + s;
    g.LoadStep = 0;
    g.ResetToTitle();
    g.MenuPage = MenuDifficultyPage;
    g.FlushGame();

    std::vector<double> worst, idle;
    std::vector<int> worstStep;
    for (int n = 0; n < saves; n++) {
        double longestIdle = 0;
        for (int i = 0; i < 60; i++) longestIdle = std::max(longestIdle, TimedUpdate());
        idle.push_back(longestIdle);

        g.Save();
        double longest = 0;
        int at = 0;
        while (g.SaveStep > 0) {
            int step = g.SaveStep + 1;  // the step this update's SaveBit performs
            double t = TimedUpdate();
            if (t > longest) {
                longest = t;
                at = step;
            }
        }
        worst.push_back(longest);
        worstStep.push_back(at);
    }
    fflush(stdout);
    dup2(out, 1);

    for (int n = 0; n < saves; n++)
        printf("save %d: longest update %.0f us (save step %d); without a save %.0f us\n", n + 1, worst[n],
               worstStep[n], idle[n]);
    std::vector<double> w = worst, i = idle;
    std::sort(w.begin(), w.end());
    std::sort(i.begin(), i.end());
    printf("longest update during a save, median of %d saves: %.0f us (max %.0f us)\n", saves, w[w.size() / 2],
           w.back());
    printf("longest update without a save, median: %.0f us\n", i[i.size() / 2]);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}

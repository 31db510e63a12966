// BackgroundScoresBench: what a score server that drips one byte every 2 s costs the game, now that
// exchanges run on a worker thread. Headless, the real main loop on the real clock.
//
// Usage: bench_BackgroundScoresBench [rounds]   (no display needed)
// Two figures, each beside the same figure without any exchange, measured in the same run:
//  - launch state to the first title update: the loader's 70 updates, with the start-up and the
//    loader's submissions in flight against the dripping server;
//  - lateness of each update during a run (interval between two updates beyond the 16 ms tick),
//    for 6 s after a new best was submitted to the dripping server.
#include "MyGame.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const NameAlphabet = " -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Accepts one client after another and answers each with one byte every 2 s until it hangs up.
class DrippingServer {
public:
    DrippingServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, (sockaddr*)&a, sizeof a);
        listen(listener_, 8);
        socklen_t len = sizeof a;
        getsockname(listener_, (sockaddr*)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DrippingServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    int Clients() const { return clients_; }

private:
    void Serve()
    {
        const std::string reply = "HTTP/1.1 200 OK\r\n\r\n[-\r\nData-]OnlineScores{x{[-\r\nEnd-]";
        while (!stop_) {
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            clients_++;
            char buf[4096];
            recv(c, buf, sizeof buf, 0);
            for (size_t i = 0; i < reply.size() && !stop_; i++) {
                if (send(c, reply.data() + i, 1, MSG_NOSIGNAL) < 0) break;
                for (int t = 0; t < 200 && !stop_; t++) usleep(10000);  // 2 s
            }
            close(c);
        }
    }
    int listener_ = -1, port_ = 0;
    std::atomic<int> clients_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void SetName(MyGame& g, const std::string& name)
{
    for (int s = 0; s < 12; s++) {
        char c = s < (int)name.size() ? name[s] : ' ';
        int code = (int)(strchr(NameAlphabet, c) - NameAlphabet);
        int& cell = g.Settings[SettingName + s / 2];
        cell = s % 2 ? (cell & 63) | (code << 8) : (cell & ~63) | code;
    }
}

// The game as Launch leaves it, with or without an online name (without one nothing is sent).
void LaunchState(bool named)
{
    MyGame& g = ThisGame;
    g.Smooth(0);
    g.BoardCount = 3;
    g.DefaultSettings();
    g.KeyDefaults();
    g.Settings[SettingIdDate] = 20261213;
    g.Settings[SettingIdTime] = 154000;
    g.Settings[SettingIdNoise] = 1234567;
    if (named) SetName(g, "BENCH");
    g.ShowStats = 0;
    g.LoadStep = 1;
    g.ResetToTitle();
    g.FlushGame();
    g.SaveStep = 0;
    g.NextUpdateTick = 0;
    g.NextRenderTick = 0;
    g.RunState = 1;
    g.QuitRequested = 0;
}

// Launch state to the first update that runs the title page, in ms; the start-up submission of
// the score file's loading is asked first, as Load does.
double ToTitle(bool named)
{
    MyGame& g = ThisGame;
    LaunchState(named);
    double t0 = g.Mills();
    g.SendScores(0);
    while (g.LoadStep > 0) g.KeepAlive();
    int updates = g.UpdateCount;
    while (g.UpdateCount == updates) g.KeepAlive();
    return g.Mills() - t0;
}

// Update intervals beyond the tick, for 6 s of a run; with `submit`, a new best is sent first.
std::vector<double> RunLateness(bool submit)
{
    MyGame& g = ThisGame;
    g.GameMode = ModeStartRun;
    g.Difficulty = DifficultyNormal;
    g.Overlay = OverlayNone;
    g.Paused = 0;
    g.LoadStep = 0;
    if (submit) g.SendScores(0);
    std::vector<double> late;
    int last = g.UpdateCount, lastTick = g.Mills();
    double end = g.Mills() + 6000.0;
    while (g.Mills() < end) {
        g.KeepAlive();
        if (g.UpdateCount != last) {
            late.push_back(std::max(0, g.ThisUpdateTick - lastTick - 16));
            lastTick = g.ThisUpdateTick;
            last = g.UpdateCount;
        }
    }
    return late;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    // The game's log goes nowhere; the figures go to the program's own standard output.
    FILE* out = fdopen(dup(1), "w");
    if (!out || !freopen("/dev/null", "w", stdout)) return 1;
    MyGame& g = ThisGame;
    snprintf(g.HomeDir, sizeof g.HomeDir, "%s", WUMPLET_SOURCE_DIR);
    snprintf(g.GameTitle, sizeof g.GameTitle, "Wumplet");
    g.GameNum = 4127;
    g.GameVersion = 1;
    g.SetKeyword("WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick");
    Clock::Now(&starttick);
    Devices::Script(true);  // headless: focus and devices as scripted (focused, nothing held)
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);
    DrippingServer server;
    MyGame::ScoreHost = "127.0.0.1";
    URLPort = server.Port();

    std::vector<double> plain, dripping, plainLate, drippingLate;
    ToTitle(false);  // a first pass reads the files into the page cache and is not counted
    for (int r = 0; r < rounds; r++) {
        plain.push_back(ToTitle(false));
        dripping.push_back(ToTitle(true));
        std::vector<double> a = RunLateness(false), b = RunLateness(true);
        plainLate.push_back(*std::max_element(a.begin(), a.end()));
        drippingLate.push_back(*std::max_element(b.begin(), b.end()));
        fprintf(out, "round %d: to title %.0f ms plain, %.0f ms dripping (%d exchanges in flight); "
               "latest update in a run %.0f ms plain, %.0f ms with an exchange in flight\n",
               r + 1, plain.back(), dripping.back(), g.URLsPending(), plainLate.back(), drippingLate.back());
    }
    fprintf(out, "medians of %d rounds: launch state to title %.0f ms with a dripping server, %.0f ms without "
           "(ratio %.2f); longest update lateness in a run %.0f ms with an exchange in flight, %.0f ms without\n",
           rounds, Median(dripping), Median(plain), Median(dripping) / Median(plain), Median(drippingLate),
           Median(plainLate));
    fflush(out);
    // The queued exchanges against the dripping server end by their deadlines before exit.
    g.FinishURLs();
    return 0;
}

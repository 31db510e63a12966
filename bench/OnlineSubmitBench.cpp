// OnlineSubmitBench: how long the game stands still during one score submission.
//
// Usage: bench_OnlineSubmitBench [submissions]   (no display needed)
// Starts the score server built beside this program (server/wumplet-scores) on a free loopback
// port with a temporary database, then times the game's real SendScores (payload, scrambling, one
// HTTP exchange, reading the table) again and again. Prints the median, the 99th percentile and
// the longest, in milliseconds.
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <filesystem>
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

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ProgramDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    char* slash = strrchr(buf, '/');
    if (slash) *slash = 0;
    return buf;
}

// Starts the server on 127.0.0.1:0 and reads the port from its first line.
pid_t StartServer(const std::string& binary, const std::string& db, int* port)
{
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    char line[512] = {};
    size_t got = 0;
    while (got < sizeof line - 1 && !strchr(line, '\n')) {
        ssize_t n = read(out[0], line + got, sizeof line - 1 - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    const char* at = strstr(line, "127.0.0.1:");
    *port = at ? atoi(at + 10) : 0;
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 200;
    std::string binary = ProgramDir() + "/../server/wumplet-scores";
    char tmpl[] = "/tmp/online-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string db = std::string(tmpl) + "/scores.sqlite";
    int port = 0;
    pid_t server = StartServer(binary, db, &port);
    if (server <= 0 || port <= 0) {
        fprintf(stderr, "could not start %s\n", binary.c_str());
        return 1;
    }

    MyGame& g = ThisGame;
    g.GameNum = 4127;
    g.GameVersion = 1;
    g.BoardCount = 3;
    g.SetKeyword("WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick");
    MyGame::ScoreHost = "127.0.0.1";
    URLPort = port;
    g.Settings[SettingIdDate] = 20261213;
    g.Settings[SettingIdTime] = 154000;
    g.Settings[SettingIdNoise] = 1234567;
    g.Settings[SettingName] = 13 | 26 << 8;  // "BO"
    g.Settings[SettingName + 1] = 13;            // "B"
    std::vector<double> ms;
    for (int i = 0; i < count; i++) {
        g.LocalScores[40] = 1000 + i;
        g.LocalScores[45] = 1000 + i;
        double t = NowMs();
        g.SendScores(0);
        g.FinishURLs();
        ms.push_back(NowMs() - t);
        if (!g.OnlineReady) {
            fprintf(stderr, "submission %d got no table\n", i);
            break;
        }
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::error_code error;
    std::filesystem::remove_all(tmpl, error);
    if (error) return 1;
    if (ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    printf("SendScores to a local server, %zu submissions: median %.2f ms, p99 %.2f ms, longest %.2f ms\n",
           ms.size(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back());
    return 0;
}

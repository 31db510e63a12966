// UnitFileTest.cpp: the systemd unit's sandbox, read by systemd's own analyser offline (nothing
// is installed or started), and its system-call filter against every call the real server makes
// while it starts, serves and stops under strace.
#include "BuildConfig.h"
#include "ServerProcess.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <regex>
#include <csignal>
#include <set>
#include <sstream>

namespace {

const std::string Unit = std::string(WUMPLET_SOURCE_DIR) + "/packaging/wumplet-scores.service";
// systemd's exposure score in tenths, as --threshold takes it: 2.0 or lower.
const int HighestExposure = 20;

// The tool's path, or "" when it is not installed.
std::string Tool(const char* name)
{
    TestSupport::ShellResult r = TestSupport::RunShell("command -v \"$1\"", {name});
    return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
}
bool Have(const char* tool) { return !Tool(tool).empty(); }

TEST(UnitFileTest, SandboxExposureIsTwoOrLower)
{
    if (!Have("systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
    TestSupport::ShellResult r = TestSupport::RunShell(
        "systemd-analyze security --offline=yes --threshold=\"$2\" \"$1\"", {Unit, std::to_string(HighestExposure)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::smatch level;
    ASSERT_TRUE(std::regex_search(r.out, level, std::regex("exposure level for wumplet-scores.service: ([0-9.]+) (\\w+)")))
        << r.out << r.err;
    EXPECT_LE(std::stod(level[1]), HighestExposure / 10.0);
    EXPECT_EQ(level[2], "OK");
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The calls a set ("@system-service") or a single name stands for, groups opened recursively.
std::set<std::string> Calls(const std::string& name)
{
    if (name[0] != '@') return {name};
    std::set<std::string> calls;
    TestSupport::ShellResult r = TestSupport::RunShell("systemd-analyze syscall-filter \"$1\"", {name});
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);  // the set's own name
    while (std::getline(in, line)) {
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        for (const std::string& c : Calls(w[0])) calls.insert(c);
    }
    return calls;
}

// What the unit's SystemCallFilter= lines allow, taken in order as systemd does: the first line
// that allows makes an allow list, a "~" line takes calls out, a later plain line puts them back.
std::set<std::string> AllowedByUnit()
{
    std::set<std::string> allowed;
    std::istringstream in(TestSupport::ReadFile(Unit));
    const std::string key = "SystemCallFilter=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        const bool deny = !value.empty() && value[0] == '~';
        for (const std::string& name : Words(deny ? value.substr(1) : value))
            for (const std::string& c : Calls(name)) deny ? (void)allowed.erase(c) : (void)allowed.insert(c);
    }
    return allowed;
}

TEST(UnitFileTest, TheSystemCallFilterAllowsEveryCallTheServerMakes)
{
    if (!Have("systemd-analyze") || !Have("strace")) GTEST_SKIP() << "needs systemd-analyze and strace";
    const std::set<std::string> allowed = AllowedByUnit();
    ASSERT_GT(allowed.size(), 100u) << "no filter read from " << Unit;

    StoreUnderTest store;
    ASSERT_TRUE(store.Create("sqlite")) << store.Problem();
    const std::string trace = TestSupport::MakeTempDir("unit-strace") + "/trace";
    ServerProcess server;
    server.limits = {"--submit-rate", "1"};  // and past it, a 429
    std::vector<std::string> argv = {Tool("strace"), "-f", "-qq", "-o", trace, SCORE_SERVER_BINARY, "--listen", "127.0.0.1:0",
                                     "--db", store.Location()};
    argv.insert(argv.end(), server.limits.begin(), server.limits.end());
    server.process = TestSupport::Spawn(argv, {});
    ASSERT_TRUE(TestSupport::WaitFor([&] { return server.process.Out().find("listening on 127.0.0.1:") != std::string::npos; }, 20000))
        << server.Output();
    const std::string out = server.process.Out();
    server.port = atoi(out.c_str() + out.find(':', out.find("listening on ")) + 1);
    const std::string submission = ScoreTarget("STRACE{Tracer      {4127{0001{0000{5{5{1{1{1{1{ZARN{", WUMPLET_KEYWORD,
                                               WUMPLET_GAME_NUMBER);
    for (const std::string& target : {std::string("/"), std::string("/leaderboard.json"), submission, submission,
                                      std::string("/Scores.php?Game=1"), std::string("/nothing")})
        EXPECT_NE(Get(server.port, target).status, 0) << target;
    EXPECT_EQ(RawRequest(server.port, "GET / HTTP/1.1\r\nAccept-Encoding: br\r\n\r\n").status, 200);
    EXPECT_EQ(RawRequest(server.port, "GET / HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n").status, 200);
    // The stop signal goes to the server itself; strace ends with it.
    const int pid = server.process.pid;
    const int traced = atoi(TestSupport::ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").c_str());
    ASSERT_GT(traced, 0);
    kill(traced, SIGTERM);
    ASSERT_TRUE(server.process.Wait(20000)) << server.Output();
    server.process.pid = -1;
    EXPECT_NE(server.Output().find("stopped"), std::string::npos) << server.Output();

    std::set<std::string> made;
    std::istringstream in(TestSupport::ReadFile(trace));
    const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, call)) made.insert(m[1]);
    EXPECT_GT(made.size(), 20u) << "too few calls traced: " << trace;
    for (const std::string& c : made) EXPECT_TRUE(allowed.count(c)) << c << " is made but the unit's filter refuses it";
    store.Remove();
}

}  // namespace

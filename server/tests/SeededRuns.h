// SeededRuns.h: verified runs for tests, as a player's game would make them: a ticket from the real
// server, a run recorded from its seed by wumplet-seeded-run, and its upload. Include it only where
// SEEDED_RUN_BINARY names that tool.
#pragma once

#include "ServerProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

struct Ticket {
    int32_t seed = 0;
    std::string text;
};

struct Recorded {
    std::string bytes;
    int score = 0, difficulty = 0;
    long long playedMs = 0;
};

inline Ticket TakeTicket(int port, const std::string& identity)
{
    HttpReply r = Get(port, "/runs/seed?id=" + identity);
    Ticket t;
    char text[128] = {};
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(sscanf(r.body.c_str(), "%d %127s", &t.seed, text), 2) << r.body;
    t.text = text;
    return t;
}

// The shortest of forty bot runs from the ticket's seed that score (written through `dir`): every
// upload waits out its run's length, so short runs keep the tests short.
inline Recorded RecordSeededRun(int32_t seed, int difficulty, const std::string& dir)
{
    Recorded run;
    const std::string out = dir + "/run.run";
    TestSupport::ShellResult r = TestSupport::RunShell(
        "\"$1\" \"$2\" \"$3\" 40 \"$4\"", {SEEDED_RUN_BINARY, std::to_string(seed), std::to_string(difficulty), out}, {},
        60000);
    EXPECT_EQ(r.status, 0) << "no scoring run from seed " << seed << r.err;
    EXPECT_EQ(sscanf(r.out.c_str(), "%d %*u %lld", &run.score, &run.playedMs), 2) << r.out;
    run.bytes = TestSupport::ReadFile(out);
    run.difficulty = difficulty;
    return run;
}

inline HttpReply UploadRun(int port, const std::string& identity, const std::string& ticket, const std::string& bytes)
{
    return RawRequest(port, "POST /runs?id=" + identity + "&ticket=" + ticket +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes);
}

// A run may not arrive sooner than its own length after its ticket.
inline void WaitOutRun(long long playedMs) { std::this_thread::sleep_for(std::chrono::milliseconds(playedMs + 300)); }

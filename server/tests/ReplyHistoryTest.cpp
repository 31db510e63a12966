// ReplyHistoryTest.cpp: a recorded history of submissions and the server's exact replies to each.
// Replaying it proves that a change inside the server (how it ranks, caches or writes) answers
// every player byte for byte as before, across a clean restart and a kill -9 in the middle.
//
// Record again (only on purpose, with a server whose answers are trusted) by running the test with
// WUMPLET_RECORD_REPLIES set to server/tests/fixtures/reply_history.txt.
#include "ServerProcess.h"
#include "BuildConfig.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;

struct Exchange {
    std::string payload;  // before scrambling
    int status = 0;
    std::string body;
};

// Line form: payload TAB status TAB body, with CR and LF in the body written as \r and \n.
std::string EscapeBreaks(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return out;
}

std::string UndoBreaks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) { out += text[i]; continue; }
        char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::vector<Exchange> ReadHistory(const std::string& path)
{
    std::vector<Exchange> history;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        history.push_back({line.substr(0, a), atoi(line.c_str() + a + 1), UndoBreaks(line.substr(b + 1))});
    }
    return history;
}

// A history with ties, falling bests, renames, empty boards, the largest score and refusals.
std::vector<std::string> MakeHistory()
{
    static const char* const Names[] = {"Ann         ", "Bob         ", "Cy-9        ", "zz top 2000 ",
                                        "            ", "Anna        ", "X           ", "long name 12"};
    static const int Levels[] = {0, 0, 10, 10, 20, 50, 50, 120};
    uint32_t seed = 20261213;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<std::string> history;
    for (int i = 0; i < 420; i++) {
        int player = (int)next(24);
        std::string identity = std::string(1 + player % 18, (char)('A' + player));
        std::string payload = identity + "{" + Names[(player + next(4) / 3) % 8] + "{4127{0001{0000{";
        for (int b = 0; b < 3; b++) {
            // Scores climb through the history, so the boards keep changing hands.
            int best = Levels[next(8)];
            if (best) best += i / 30 * 10;
            if (i == 300 && b == 1) best = 99999999;
            if (b == 2 && player % 5 == 0) best = 0;  // a board some players never touch
            payload += std::to_string(best) + "{" + std::to_string(next(4) ? best : (int)next(60)) + "{";
        }
        payload += "ZARN{";
        if (i % 97 == 50) payload = identity + "{Bad;name    {4127{0001{0000{1{1{1{1{1{1{ZARN{";
        history.push_back(payload);
    }
    return history;
}

class ReplyHistoryTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Create(GetParam())) << store.Problem();
        ASSERT_TRUE(server.Start(store.Location())) << server.Output();
    }
    void TearDown() override
    {
        server.Stop();
        store.Remove();
    }
    Exchange Send(const std::string& payload)
    {
        HttpReply r = Get(server.port, ScoreTarget(payload, Keyword, Game));
        return {payload, r.status, r.body};
    }

    StoreUnderTest store;
    ServerProcess server;
};

TEST_P(ReplyHistoryTest, RepliesMatchTheRecordedHistory)
{
    const char* record = getenv("WUMPLET_RECORD_REPLIES");
    std::vector<Exchange> expected;
    if (!record) {
        expected = ReadHistory(TestSupport::SourceDir() + "/server/tests/fixtures/reply_history.txt");
        ASSERT_EQ(expected.size(), MakeHistory().size()) << "the recorded history is missing or cut short";
    }
    std::ostringstream recorded;
    std::vector<std::string> history = MakeHistory();
    for (size_t i = 0; i < history.size(); i++) {
        // What was loaded back must rank exactly as what was kept in the running server.
        if (i == history.size() / 3) {
            ASSERT_TRUE(server.Stop() && server.Start(store.Location())) << server.Output();
        }
        if (i == 2 * history.size() / 3) {
            server.Kill();
            ASSERT_TRUE(server.Start(store.Location())) << server.Output();
        }
        Exchange got = Send(history[i]);
        recorded << got.payload << "\t" << got.status << "\t" << EscapeBreaks(got.body) << "\n";
        if (record) continue;
        ASSERT_EQ(got.payload, expected[i].payload) << "the history changed at submission " << i;
        EXPECT_EQ(got.status, expected[i].status) << "submission " << i << ": " << got.payload;
        EXPECT_EQ(got.body, expected[i].body) << "submission " << i << ": " << got.payload;
        if (HasFailure()) break;
    }
    if (record) {
        std::ofstream(record) << recorded.str();
        GTEST_SKIP() << "recorded into " << record;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ReplyHistoryTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace

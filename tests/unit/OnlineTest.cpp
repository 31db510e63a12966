// OnlineTest.cpp: score submission and the reading of the online table, against a real socket.
#include "GameHarness.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "ZARNScramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

const char* const Keyword = "WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick";
const char* const NameAlphabet = " -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string Head = "HTTP/1.1 200 OK\r\n\r\n";

void SetName(const std::string& name)
{
    for (int s = 0; s < 12; s++) {
        char c = s < (int)name.size() ? name[s] : ' ';
        int code = (int)(strchr(NameAlphabet, c) - NameAlphabet);
        int& cell = ThisGame.Settings[SettingName + s / 2];
        cell = s % 2 ? (cell & 63) | (code << 8) : (cell & ~63) | code;
    }
}

// The server's view of a request: the payload after "&Score=", marker words undone, unscrambled.
std::string PayloadOf(const std::string& request, int game)
{
    static const char chars[] = "&\\'`\"/>#^{}<|%?+$, ";
    static const char letters[] = "ABCDEFGHIJKLMPQRSTU";
    size_t from = request.find("&Score=") + 7;
    std::string escaped = request.substr(from, request.find(" HTTP/1.1") - from), scrambled;
    for (size_t i = 0; i < escaped.size(); i++) {
        const char* at = i + 4 < escaped.size() && escaped[i] == '*' ? strchr(letters, escaped[i + 2]) : nullptr;
        if (at && *at && escaped.compare(i, 2, "*!") == 0 && escaped.compare(i + 3, 2, "!*") == 0) {
            scrambled += chars[at - letters];
            i += 4;
        } else {
            scrambled += escaped[i];
        }
    }
    signed char table[64] = {};
    ZARNScramble::BuildTable(table, Keyword, game);
    return ZARNScramble::Unscramble(table, scrambled);
}

// A reply block for boards 1..3; `names[b]` and `scores[b]` fill board b's five places.
std::string Board(const std::string& marker, const std::string& name, int score)
{
    std::string s = marker + "{x{";
    for (int k = 0; k < 5; k++) s += name + std::to_string(k) + "{" + std::to_string(score - k) + "{1{0{";
    return s;
}

// The game pointed at a server of the test's own, with an identity and empty online tables.
void UseTestServer()
{
    {
        memset(ThisGame.Settings, 0, sizeof ThisGame.Settings);
        memset(ThisGame.LocalScores, 0, sizeof ThisGame.LocalScores);
        memset(ThisGame.OnlineScores, 0, sizeof ThisGame.OnlineScores);
        memset(ThisGame.OnlineNames, 0, sizeof ThisGame.OnlineNames);
        ThisGame.OnlineReady = 0;
        ThisGame.GameNum = 4127;
        ThisGame.GameVersion = 1;
        ThisGame.BoardCount = 3;
        ThisGame.SetKeyword(Keyword);
        MyGame::ScoreHost = "127.0.0.1";
        ThisGame.Settings[SettingIdDate] = ThisGame.SixDigitString("ABCDEF");
        ThisGame.Settings[SettingIdTime] = ThisGame.SixDigitString("G");
    }
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestServer(); }
    void TearDown() override { URLPort = 80; }
    // One submission against a server answering `reply`; returns the request it received.
    std::string Send(const std::string& reply)
    {
        LoopbackServer server({reply});
        URLPort = server.Port();
        ThisGame.SendScores(0);
        ThisGame.FinishURLs();
        return server.Finish();
    }
};

TEST_F(OnlineTest, NoNameSendsNothing)
{
    ThisGame.OnlineReady = 1;
    testing::internal::CaptureStdout();
    std::string request = Send(Head + "[-\r\nData-]" + Board("OnlineScores", "N", 90) + "[-\r\nEnd-]");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(request, "");
    EXPECT_EQ(ThisGame.OnlineReady, 0);
    EXPECT_EQ(out.find("Sending Highscores"), std::string::npos);
}

TEST_F(OnlineTest, ExamplePayloadByteForByte)
{
    SetName("BOB");
    ThisGame.GameNum = 12;
    ThisGame.SetKeyword(Keyword);
    int* L = ThisGame.LocalScores;
    L[20] = 500, L[25] = 120, L[40] = 0, L[45] = 0, L[60] = 90, L[65] = 0;
    const std::string example = "ABCDEFG{BOB         {0012{0001{0000{500{120{0{0{90{1{ZARN{";
    EXPECT_EQ(ThisGame.ScorePayload(0), example);
    testing::internal::CaptureStdout();
    std::string request = Send(Head);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(request.rfind("GET /Scores.php?Game=0012&Score=", 0), 0u) << request;
    EXPECT_EQ(PayloadOf(request, 12), example);
    EXPECT_NE(out.find("> Sending Highscores\n"), std::string::npos) << out;
}

TEST_F(OnlineTest, BoardPairs)
{
    SetName("A");
    struct Row {
        int best, last;
        const char* sent;
    };
    const Row rows[] = {{250, 0, "250{1{"}, {0, 0, "0{0{"}, {250, 7, "250{7{"}, {0, 5, "0{5{"}};
    for (const Row& r : rows) {
        ThisGame.LocalScores[40] = r.best;
        ThisGame.LocalScores[45] = r.last;
        std::string p = ThisGame.ScorePayload(0);
        EXPECT_NE(p.find("{0000{0{0{" + std::string(r.sent) + "0{0{ZARN{"), std::string::npos)
            << r.best << "/" << r.last << " gave " << p;
    }
}

TEST_F(OnlineTest, ReadsTheTable)
{
    SetName("A");
    Send(Head + "[-\r\nData-]" + Board("OnlineScores", "Ann", 900) + Board("OnlineScores", "Bob", 800) +
         Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]");
    ASSERT_EQ(ThisGame.OnlineReady, 1);
    for (int b = 1; b <= 3; b++) {
        const char* names[] = {"", "Ann", "Bob", "Cy"};
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(std::string(ThisGame.OnlineNames[BoardSlots * b + k]), names[b] + std::to_string(k)) << b << "/" << k;
            EXPECT_EQ(ThisGame.OnlineScores[BoardSlots * b + k], 1000 - 100 * b - k) << b << "/" << k;
        }
    }
    // A failed exchange after a good one shows the earlier table again.
    URLPort = LoopbackServer::ClosedPort();
    testing::internal::CaptureStdout();
    ThisGame.SendScores(0);
    ThisGame.FinishURLs();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThisGame.OnlineReady, 1);
    EXPECT_EQ(ThisGame.OnlineScores[20], 900);
}

// Replies arrive in pieces over real networks. A whole reply read piece by piece gives the whole
// table; a reply cut short (the server closes halfway) gives no table at all, never part of one.
TEST_F(OnlineTest, RepliesInPiecesGiveTheWholeTableOrNone)
{
    std::string reply = Head + "[-\r\nData-]" + Board("OnlineScores", "Ann", 900) + Board("OnlineScores", "Bob", 800) +
                        Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]";
    struct Row {
        const char* what;
        std::string sent;
        int ready;
        int hardBest;      // OnlineScores of board 3's first place afterwards
        const char* hardName;
    } rows[] = {
        {"whole, 3-byte pieces", reply, 1, 700, "Cy0"},
        {"cut in half", reply.substr(0, reply.size() / 2), 0, 5, "Kept"},
        {"cut just before the end marker ends", reply.substr(0, reply.size() - 1), 0, 5, "Kept"},
    };
    SetName("A");
    for (const Row& r : rows) {
        ThisGame.OnlineReady = 1;
        ThisGame.OnlineScores[60] = 5;
        strcpy(ThisGame.OnlineNames[60], "Kept");
        LoopbackServer server(r.sent, 3, 1);
        URLPort = server.Port();
        ThisGame.SendScores(0);
        ThisGame.FinishURLs();
        server.Finish();
        EXPECT_EQ(ThisGame.OnlineReady, r.ready) << r.what;
        EXPECT_EQ(ThisGame.OnlineScores[60], r.hardBest) << r.what;
        EXPECT_STREQ(ThisGame.OnlineNames[60], r.hardName) << r.what;
        EXPECT_FALSE(server.ClientLeftEarly()) << r.what;
    }
}

TEST_F(OnlineTest, ShortReplyLeavesTheTablesButNotReady)
{
    SetName("A");
    ThisGame.OnlineScores[20] = 77;
    strcpy(ThisGame.OnlineNames[20], "Kept");
    ThisGame.OnlineReady = 1;
    Send(Head + "[-\r\nData-]OnlineScor[-\r\nEnd-]");  // ten characters
    EXPECT_EQ(ThisGame.OnlineReady, 0);
    EXPECT_EQ(ThisGame.OnlineScores[20], 77);
    EXPECT_STREQ(ThisGame.OnlineNames[20], "Kept");
}

TEST_F(OnlineTest, LongNamesAreCutAndWrongBoardsKept)
{
    SetName("A");
    ThisGame.OnlineScores[40] = 55;
    strcpy(ThisGame.OnlineNames[40], "Old");
    Send(Head + "[-\r\nData-]" + Board("OnlineScores", "ABCDEFGHIJKLMNOP", 900) +
         Board("OnlineScorez", "Bob", 800) + Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]");
    EXPECT_EQ(ThisGame.OnlineReady, 1);
    EXPECT_STREQ(ThisGame.OnlineNames[20], "ABCDEFGHIJKL");
    EXPECT_EQ(ThisGame.OnlineNames[20][12], 0);
    EXPECT_EQ(ThisGame.OnlineScores[40], 55);
    EXPECT_STREQ(ThisGame.OnlineNames[40], "Old");
    EXPECT_STREQ(ThisGame.OnlineNames[60], "Cy0");
}

// ==== Exchanges in the background ===============================================================
// The game on its title page, driven update by update on the manual clock, while score exchanges
// run against servers that stall, drip or refuse.
class BackgroundScoresTest : public GameHarness::LoadedScreenTest {
protected:
    void SetUp() override
    {
        LoadedScreenTest::SetUp();
        UseTestServer();
        SetName("A");
        g.ResetToTitle();
        g.LoadStep = 0;
        g.FinishURLs();  // nothing of an earlier test still on its way
    }
    void TearDown() override
    {
        g.FinishURLs();
        URLPort = 80;
        LoadedScreenTest::TearDown();
    }
    void Updates(int n)
    {
        for (int i = 0; i < n; i++) {
            Clock::Advance(16);
            g.Update();
        }
    }
    // One submission of the scores as they stand, to the server on `port`.
    void SubmitTo(int port)
    {
        URLPort = port;
        g.SendScores(0);
    }
    static bool Within(int ms, const std::function<bool()>& what) { return TestSupport::WaitFor(what, ms); }
    static std::string Table(const std::string& name, int score)
    {
        return Head + "[-\r\nData-]" + Board("OnlineScores", name, score) + Board("OnlineScores", name, score) +
               Board("OnlineScores", name, score) + "[-\r\nEnd-]";
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

// A server that takes the request and then says nothing: the updates go on at their cadence, the
// client keeps waiting for the reply, and nothing of the reply shows before it has arrived. Once it
// has, the first update applies it, log line included, and only then.
TEST_F(BackgroundScoresTest, UpdatesGoOnWhileTheServerStalls)
{
    LoopbackServer server({Table("Ann", 900)}, LoopbackServer::Hold{15000});
    testing::internal::CaptureStdout();
    SubmitTo(server.Port());
    ASSERT_TRUE(Within(3000, [&] { return server.HasRequest(); }));
    int before = g.UpdateCount;
    Updates(300);  // 4.8 s of game time
    EXPECT_EQ(g.UpdateCount - before, 300);
    EXPECT_TRUE(server.ClientWaiting()) << "an update waited on the socket until the exchange gave up";
    EXPECT_EQ(g.URLsArrived(), 0);
    EXPECT_EQ(g.OnlineReady, 0);
    std::string during = testing::internal::GetCapturedStdout();
    EXPECT_EQ(during.find("Sending Highscores"), std::string::npos) << during;

    server.Release();
    ASSERT_TRUE(Within(5000, [&] { return g.URLsArrived() == 1; }));
    EXPECT_EQ(g.OnlineReady, 0) << "the reply took effect outside an update";
    testing::internal::CaptureStdout();
    Updates(1);
    std::string after = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.OnlineReady, 1);
    EXPECT_EQ(g.OnlineScores[BoardSlots * 3], 900);
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 1], "Ann0");
    EXPECT_EQ(Count(after, "> Sending Highscores\n"), 1u) << after;
    EXPECT_EQ(g.URLsPending(), 0);
    EXPECT_FALSE(server.ClientLeftEarly());
}

// Two exchanges of different score tables: the second waits until the first is over (one in
// flight), and their replies take effect in the order asked, in one update, each with its log line.
TEST_F(BackgroundScoresTest, OneAtATimeAndRepliesInOrder)
{
    LoopbackServer first({Table("Ann", 900)}, LoopbackServer::Hold{15000});
    LoopbackServer second({Table("Bob", 800)}, LoopbackServer::Hold{15000});
    SubmitTo(first.Port());
    g.GameNum = 4128;  // another game's table: not a newer copy of the first request
    SubmitTo(second.Port());
    ASSERT_TRUE(Within(3000, [&] { return first.HasRequest(); }));
    Updates(30);
    usleep(200000);
    EXPECT_FALSE(second.HasRequest()) << "two exchanges ran at once";
    first.Release();
    ASSERT_TRUE(Within(5000, [&] { return second.HasRequest(); }));
    second.Release();
    ASSERT_TRUE(Within(5000, [&] { return g.URLsArrived() == 2; }));
    testing::internal::CaptureStdout();
    Updates(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "> Sending Highscores\n"), 2u) << out;
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 2], "Bob0") << "the first reply took effect after the second";
    EXPECT_EQ(g.OnlineScores[BoardSlots * 2], 800);
    EXPECT_EQ(second.Request().rfind("GET /Scores.php?Game=4128&Score=", 0), 0u) << second.Request();
}

// While a slow server drips its reply past the exchange's deadline, two newer bests are asked for:
// the newer replaces the older in the queue, and it still reaches its server once the slow exchange
// has given up, and its reply is shown.
TEST_F(BackgroundScoresTest, NewerBestReplacesTheWaitingOneAndSurvivesASlowServer)
{
    std::string slowReply = Table("Slow", 100);
    LoopbackServer slow(slowReply, 1, 250);
    LoopbackServer older({Table("Old", 500)});
    LoopbackServer newer({Table("New", 700)});
    SubmitTo(slow.Port());
    ASSERT_TRUE(Within(3000, [&] { return slow.HasRequest(); }));
    g.LocalScores[BoardSlots * 2 + BestFirst] = 100;
    SubmitTo(older.Port());
    g.LocalScores[BoardSlots * 2 + BestFirst] = 200;
    SubmitTo(newer.Port());
    EXPECT_EQ(g.URLsPending(), 2);
    bool shown = Within(15000, [&] {
        Updates(1);
        return g.URLsPending() == 0;
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(slow.ClientLeftEarly()) << "the slow reply was waited for past the deadline";
    EXPECT_EQ(older.Finish(), "") << "the replaced submission was sent";
    std::string payload = PayloadOf(newer.Request(), 4127);
    EXPECT_NE(payload.find("{0000{0{0{200{1{0{0{ZARN{"), std::string::npos) << payload;
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 1], "New0");
    EXPECT_EQ(g.OnlineReady, 1);
}

// At quit the waiting is bounded by each exchange's own deadline: a server that never answers is
// given up, and the submission queued behind it still reaches its server and takes effect.
TEST_F(BackgroundScoresTest, QuitGivesWhatIsQueuedItsDeadline)
{
    LoopbackServer silent({Table("Never", 1)}, LoopbackServer::Hold{15000});
    const int refused = LoopbackServer::ClosedPort();
    LoopbackServer last({Table("Last", 300)});
    SubmitTo(silent.Port());
    g.GameNum = 4128;
    SubmitTo(refused);
    g.GameNum = 4129;
    g.LocalScores[BoardSlots * 1 + BestFirst] = 321;
    SubmitTo(last.Port());
    testing::internal::CaptureStdout();
    g.FinishURLs();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(silent.ClientLeftEarly()) << "the silent server was waited for past the deadline";
    // The replies in order: the silent one (nothing), the refused one, then the last.
    std::vector<size_t> sending;
    for (size_t at = out.find("> Sending Highscores"); at != std::string::npos; at = out.find("> Sending", at + 1))
        sending.push_back(at);
    ASSERT_EQ(sending.size(), 3u) << out;
    size_t unable = out.find("-=Unable to Connect=-");
    EXPECT_TRUE(unable > sending[1] && unable < sending[2]) << out;
    // The scramble table stays the one made for the game number the keyword was set with.
    EXPECT_EQ(last.Request().rfind("GET /Scores.php?Game=4129&Score=", 0), 0u) << last.Request();
    EXPECT_NE(PayloadOf(last.Request(), 4127).find("{321{1{"), std::string::npos);
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 1], "Last0");
    EXPECT_EQ(g.URLsPending(), 0);
}

}  // namespace

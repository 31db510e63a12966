// OnlineTest.cpp: score submission and the reading of the online table, against a real socket.
#include "GameHarness.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "ZARNScramble.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

const char* const Keyword = "WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick";
const std::string Head = "HTTP/1.1 200 OK\r\n\r\n";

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
    TestSupport::SetOnlineName(ThisGame.Settings, "BOB");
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
    TestSupport::SetOnlineName(ThisGame.Settings, "A");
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
    TestSupport::SetOnlineName(ThisGame.Settings, "A");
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
    // A failed exchange after a good one leaves the table hidden: the earlier one is not news.
    URLPort = LoopbackServer::ClosedPort();
    testing::internal::CaptureStdout();
    ThisGame.SendScores(0);
    ThisGame.FinishURLs();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThisGame.OnlineReady, 0) << "the earlier online table was shown as fresh";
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
    TestSupport::SetOnlineName(ThisGame.Settings, "A");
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
    TestSupport::SetOnlineName(ThisGame.Settings, "A");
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
    TestSupport::SetOnlineName(ThisGame.Settings, "A");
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
        TestSupport::SetOnlineName(ThisGame.Settings, "A");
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

// ==== Quitting and failures =====================================================================
// What a quit waits for, what a failed exchange tells its caller, and what the queue does when it
// cannot grow or cannot start a worker.

// Quitting waits for everything queued under one deadline (FinishURLs promises 4.5 s); the program's
// own quit bound is 5 s, so 5 s here is the margin a loaded machine may need, not a speed target.
const int QuitBoundMs = 5000;
const int QueueCap = 64;  // the most requests GetURLLater holds, as its comment promises

int64_t NowMs() { return URLClockMs(); }

// A server that never answers is given up at the quit's deadline, a waiting submission older than
// the newest is dropped without going out, and the whole wait ends within the bound, where each
// exchange used to get its own 5 s in turn.
TEST_F(BackgroundScoresTest, QuitEndsWithinOneDeadlineWhateverIsQueued)
{
    LoopbackServer silent({Table("Never", 1)}, LoopbackServer::Hold{15000});
    LoopbackServer older({Table("Old", 2)});
    LoopbackServer newest({Table("Late", 3)}, LoopbackServer::Hold{15000});
    SubmitTo(silent.Port());
    ASSERT_TRUE(Within(3000, [&] { return silent.HasRequest(); }));
    g.GameNum = 4128;
    SubmitTo(older.Port());
    g.GameNum = 4129;
    SubmitTo(newest.Port());
    testing::internal::CaptureStdout();
    int64_t start = NowMs();
    g.FinishURLs();
    int64_t took = NowMs() - start;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(took, QuitBoundMs) << "quitting waited for each exchange in turn";
    EXPECT_EQ(older.Finish(), "") << "an older waiting submission went out at the quit";
    EXPECT_TRUE(silent.ClientLeftEarly());
    EXPECT_EQ(Count(out, "> Sending Highscores\n"), 3u) << "every caller hears of its exchange: " << out;
    EXPECT_EQ(g.OnlineReady, 0);
    EXPECT_EQ(g.URLsPending(), 0);
}

// At the quit the newest submission supersedes an older one of the same board still on its way to
// a silent server: that one stops, and the newest has the time to reach its server and show.
TEST_F(BackgroundScoresTest, QuitGivesTheNewestSubmissionTheTime)
{
    LoopbackServer silent({Table("Never", 1)}, LoopbackServer::Hold{15000});
    LoopbackServer newest({Table("New", 700)});
    SubmitTo(silent.Port());
    ASSERT_TRUE(Within(3000, [&] { return silent.HasRequest(); }));
    g.LocalScores[BoardSlots * 2 + BestFirst] = 200;
    SubmitTo(newest.Port());
    int64_t start = NowMs();
    g.FinishURLs();
    int64_t took = NowMs() - start;
    EXPECT_LT(took, 3000) << "the superseded exchange was waited for";
    EXPECT_TRUE(silent.ClientLeftEarly());
    std::string payload = PayloadOf(newest.Request(), 4127);
    EXPECT_NE(payload.find("{0000{0{0{200{1{0{0{ZARN{"), std::string::npos) << payload;
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 1], "New0");
    EXPECT_EQ(g.OnlineReady, 1);
}

// A plain exchange (an upload) takes its turn in the one queue: it goes out before the score
// submission asked after it, its answer reaches its caller in that order, and it leaves the score
// exchange's log line and reply alone. At a quit one still waiting is answered unsent.
TEST_F(BackgroundScoresTest, PlainExchangesTakeTheirTurnAndAQuitLeavesThemUnsent)
{
    LoopbackServer uploads({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nverified\n"});
    LoopbackServer scores({Table("Ann", 900)});
    std::vector<std::string> heard;
    URLPort = uploads.Port();
    ASSERT_TRUE(g.SendURLLater("POST", "127.0.0.1", "runs?id=A", "RUN", "upload", [&](const ZARNCore::URLReply& r) {
        heard.push_back(std::to_string(r.status) + " " + r.body + (g.OnlineReady ? "after" : "before"));
    }));
    SubmitTo(scores.Port());
    ASSERT_TRUE(Within(5000, [&] { return g.URLsArrived() == 2; }));
    testing::internal::CaptureStdout();
    Updates(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(heard, std::vector<std::string>{"200 verified\nbefore"});
    EXPECT_EQ(Count(out, "> Sending Highscores\n"), 1u) << out;
    EXPECT_EQ(g.OnlineScores[BoardSlots * 3], 900);
    EXPECT_NE(uploads.Request().find("\r\n\r\nRUN"), std::string::npos) << uploads.Request();

    LoopbackServer silent({Table("Never", 1)}, LoopbackServer::Hold{15000});
    LoopbackServer unused({"HTTP/1.1 200 OK\r\n\r\n"});
    SubmitTo(silent.Port());
    ASSERT_TRUE(Within(3000, [&] { return silent.HasRequest(); }));
    heard.clear();
    URLPort = unused.Port();
    g.SendURLLater("POST", "127.0.0.1", "runs", "RUN", "upload",
                   [&](const ZARNCore::URLReply& r) { heard.push_back(std::to_string(r.status)); });
    g.FinishURLs();
    EXPECT_EQ(heard, std::vector<std::string>{"0"});
    EXPECT_EQ(unused.Finish(), "") << "a plain exchange went out during the quit";
}

// A kept run's upload, by the server's answer: taken, it goes, and the scores go again once servers
// sharing a database have read it; refused, it goes and nothing follows; turned away for now, it
// stays for the next start.
TEST_F(BackgroundScoresTest, AKeptRunGoesByTheServersAnswer)
{
    std::string home = TestSupport::MakeTempDir("kept-runs");
    TestSupport::UseHome(home);
    struct Row {
        const char* answer;
        bool kept, scoresAgain;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\nverified 7 score 120\n", false, true},
        {"HTTP/1.1 400 Bad Request\r\nContent-Length: 26\r\n\r\nrefused: checksum mismatch", false, false},
        {"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\nContent-Length: 0\r\n\r\n", true, false},
    };
    for (const Row& r : rows) {
        g.RunTicketUsed = {7, "1765000000000.7.0123456789abcdef0123456789abcdef", g.OnlineIdentity(), 0};
        g.KeepRunToSend(DifficultyNormal, "WRUN-the-run");
        ASSERT_TRUE(TestSupport::FileExists(g.SendFileName(DifficultyNormal)));
        LoopbackServer uploads({r.answer});
        URLPort = uploads.Port();
        g.SendKeptRun(DifficultyNormal);
        ASSERT_TRUE(Within(5000, [&] { return g.URLsArrived() == 1; }));
        Updates(1);
        EXPECT_EQ(uploads.Request().rfind("POST /runs?id=" + g.OnlineIdentity() + "&ticket=" + g.RunTicketUsed.text +
                                              " HTTP/1.1\r\n", 0), 0u) << uploads.Request();
        EXPECT_NE(uploads.Request().find("\r\n\r\nWRUN-the-run"), std::string::npos);
        EXPECT_EQ(TestSupport::FileExists(g.SendFileName(DifficultyNormal)), r.kept) << r.answer;

        LoopbackServer scores({Table("Ann", 900)}, LoopbackServer::Hold{3000});
        URLPort = scores.Port();
        Updates(140);  // 2.2 s
        EXPECT_FALSE(scores.HasRequest()) << "the scores went again before every server could know the run";
        Updates(40);
        EXPECT_EQ(Within(1000, [&] { return scores.HasRequest(); }), r.scoresAgain) << r.answer;
        scores.Release();
        g.FinishURLs();
        unlink(g.SendFileName(DifficultyNormal).c_str());
    }
    g.RunTicketUsed = MyGame::RunTicket();
    TestSupport::RemoveTree(home);
}

// After a good exchange, one that fails hands its caller nothing: not the earlier reply. What
// GetURL returns (URLGrabbed) stays as it always was.
TEST_F(BackgroundScoresTest, AFailedExchangeTellsItsCallerItFailed)
{
    struct Row {
        const char* what;
        std::vector<std::string> blocks;  // none: nothing listens
        const char* grabbedAfter;
        bool unableLine;
    } rows[] = {
        {"refused", {}, "earlier", true},
        {"closed before the end marker", {Head + "[-\r\nData-]half"}, "", false},
    };
    for (const Row& r : rows) {
        {
            LoopbackServer good({Head + "[-\r\nData-]earlier[-\r\nEnd-]"});
            URLPort = good.Port();
            ASSERT_EQ(g.GetURL("127.0.0.1", "p", ""), "earlier");
        }
        std::unique_ptr<LoopbackServer> server;
        if (!r.blocks.empty()) server.reset(new LoopbackServer(r.blocks));
        URLPort = server ? server->Port() : LoopbackServer::ClosedPort();
        std::vector<std::string> got;
        ASSERT_TRUE(g.GetURLLater("127.0.0.1", "p", "", "k",
                                  [&got](const std::function<std::string()>& take) { got.push_back(take()); }));
        testing::internal::CaptureStdout();
        g.FinishURLs();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(got.size(), 1u) << r.what;
        EXPECT_EQ(got[0], "") << r.what << ": the callback was handed an earlier reply";
        EXPECT_EQ(ASys.URLGrabbed, r.grabbedAfter) << r.what;
        EXPECT_EQ(out.find("-=Unable to Connect=-") != std::string::npos, r.unableLine) << r.what << out;
    }
}

// The start asks for the same submission twice (after the score file, then while loading); asked
// again while the first is on its way, it joins that exchange instead of going out a second time.
TEST_F(BackgroundScoresTest, TheSameSubmissionAskedWhileUnderWayGoesOutOnce)
{
    LoopbackServer server({Table("Ann", 900)}, LoopbackServer::Hold{15000});
    SubmitTo(server.Port());
    ASSERT_TRUE(Within(3000, [&] { return server.HasRequest(); }));
    SubmitTo(server.Port());
    EXPECT_EQ(g.URLsPending(), 1);
    server.Release();
    testing::internal::CaptureStdout();
    bool over = Within(3000, [&] {
        Updates(1);
        return g.URLsPending() == 0;
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(over) << "a second exchange of the same submission went out";
    EXPECT_EQ(Count(out, "> Sending Highscores\n"), 2u) << "each ask hears of the exchange: " << out;
    EXPECT_EQ(g.OnlineReady, 1);
    EXPECT_EQ(g.OnlineScores[BoardSlots * 3], 900);
}

// A caller that asks faster than it services is refused past the cap; nothing it was refused runs.
TEST_F(BackgroundScoresTest, TheQueueRefusesPastItsCap)
{
    LoopbackServer server({Table("Ann", 900)}, LoopbackServer::Hold{15000});
    int answered = 0;
    auto count = [&answered](const std::function<std::string()>&) { answered++; };
    URLPort = server.Port();
    ASSERT_TRUE(g.GetURLLater("127.0.0.1", "p", "", "", count));
    for (int i = 1; i < QueueCap; i++) ASSERT_TRUE(g.GetURLLater("", "", "", "", count)) << i;
    EXPECT_FALSE(g.GetURLLater("", "", "", "", count));
    EXPECT_EQ(g.URLsPending(), QueueCap);
    server.Release();
    g.FinishURLs();
    EXPECT_EQ(answered, QueueCap);
    EXPECT_TRUE(g.GetURLLater("", "", "", "", count)) << "serviced requests still count against the cap";
    g.ServiceURLs();
}

// ---- In a forked copy of the test ----------------------------------------------------------------
// What happens at exit, without a thread, or under a private name server is tried in a child, so the
// test process itself keeps its threads and its view of /etc.

struct ChildRun {
    int status = -1;  // the child's exit status; -1 when it had to be killed
    int64_t ms = 0;   // from the fork to its end
};

// A child forked while the loopback peers' threads run can inherit a lock one of them held; the
// sanitizers' allocators take such locks often enough that the child then hangs now and again.
// The plain build runs these children; the sanitized builds leave them out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FORKED_CHILDREN_UNSAFE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FORKED_CHILDREN_UNSAFE 1
#endif
#ifdef FORKED_CHILDREN_UNSAFE
const bool ForkedChildrenSafe = false;
#else
const bool ForkedChildrenSafe = true;
#endif

ChildRun RunInChild(const std::function<void()>& child, int limitMs)
{
    fflush(stdout);
    fflush(stderr);
    int64_t start = NowMs();
    pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(0);
    }
    ChildRun run;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowMs() - start > limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.ms = NowMs() - start;
            return run;
        }
        usleep(10000);
    }
    run.ms = NowMs() - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// exit() ends the queue as a quit does: two exchanges to servers that never answer cost one deadline
// between them, not 5 s each.
TEST_F(BackgroundScoresTest, ExitEndsWithinOneDeadline)
{
    if (!ForkedChildrenSafe) GTEST_SKIP() << "a forked child may inherit a held allocator lock here";
    LoopbackServer first({Table("Never", 1)}, LoopbackServer::Hold{15000});
    LoopbackServer second({Table("Never", 2)}, LoopbackServer::Hold{15000});
    ChildRun run = RunInChild(
        [&] {
            SubmitTo(first.Port());
            g.GameNum = 4128;
            SubmitTo(second.Port());
            exit(0);
        },
        20000);
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(run.ms, QuitBoundMs) << "exit waited for each exchange in turn";
}

// With no thread to be had the exchange fails at once and tells its caller so; the queue does not
// wedge, and the quit does not hang. The child's address space is capped below a new thread's stack.
TEST_F(BackgroundScoresTest, NoWorkerThreadFailsTheExchangeCleanly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings do not live under an address-space cap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' own mappings do not live under an address-space cap";
#endif
#endif
    enum { Failed = 0, ThreadsStillStart = 3, Refused = 4, NotAnswered = 5, Answered = 6 };
    ChildRun run = RunInChild(
        [&] {
            std::string reply = "unset";
            auto keep = [&reply](const std::function<std::string()>& take) { reply = take(); };
            long pages = 0;
            FILE* f = fopen("/proc/self/statm", "r");
            if (!f || fscanf(f, "%ld", &pages) != 1) _exit(ThreadsStillStart);
            fclose(f);
            rlimit cap = {};
            cap.rlim_cur = cap.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (1u << 20);
            if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(ThreadsStillStart);
            // Stacks of the parent's ended threads are kept for reuse; idle threads take them all.
            auto idle = [](void*) -> void* {
                for (;;) pause();
            };
            pthread_t probe;
            int started = 0;
            while (started < 1000 && pthread_create(&probe, nullptr, idle, nullptr) == 0) started++;
            if (started == 1000) _exit(ThreadsStillStart);
            URLPort = LoopbackServer::ClosedPort();
            if (!g.GetURLLater("127.0.0.1", "p", "", "k", keep)) _exit(Refused);
            g.FinishURLs();
            _exit(reply == "unset" ? NotAnswered : reply == "" ? Failed : Answered);
        },
        20000);
    if (run.status == ThreadsStillStart) GTEST_SKIP() << "threads start here even under the cap";
    EXPECT_EQ(run.status, Failed) << "6: handed a reply, 5: never answered, 4: refused, -1: hung, 134: aborted";
}

// A name server that drops every query keeps getaddrinfo waiting 10 s. The child sees such a name
// server alone (a private mount of /etc/resolv.conf, which needs root); the start's two asks and
// the quit still end within the bound, and the panel stays "not ready".
TEST_F(BackgroundScoresTest, QuitEndsInTimeWhenTheNameServerNeverAnswers)
{
    if (!ForkedChildrenSafe) GTEST_SKIP() << "a forked child may inherit a held allocator lock here";
    DeafNameServer names;
    if (!names.Listening()) GTEST_SKIP() << "no name server of our own without root";
    std::string dir = TestSupport::MakeTempDir("resolv");
    ASSERT_TRUE(TestSupport::WriteFile(dir + "/resolv.conf", names.ResolvConf()));
    enum { Over = 0, NoNamespace = 3, Shown = 4, Slow = 5 };
    ChildRun run = RunInChild(
        [&] {
            if (!DeafNameServer::UseResolvConf(dir + "/resolv.conf")) _exit(NoNamespace);
            MyGame::ScoreHost = "scores.wumplet.test";
            g.SendScores(0);
            g.SendScores(0);
            int64_t start = NowMs();
            g.FinishURLs();
            if (NowMs() - start >= QuitBoundMs) _exit(Slow);
            _exit(g.OnlineReady ? Shown : Over);
        },
        40000);
    TestSupport::RemoveTree(dir);
    if (run.status == NoNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(run.status, Over) << "5: the quit waited on the name server, 4: a table was shown, -1: hung";
    EXPECT_LT(run.ms, QuitBoundMs + 1000);
}

}  // namespace

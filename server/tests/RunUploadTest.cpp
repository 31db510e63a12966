// RunUploadTest.cpp: verified runs against the real server on both stores. Runs are recorded by
// the game's own play step from the seed a real ticket handed out (wumplet-seeded-run) and replayed
// by the real workers; every bad run is refused with its reason and leaves the runs and the board as
// they were, a claimed best without a run never ranks, and a kill -9 loses nothing answered.
#include "BuildConfig.h"
#include "MyGame.h"
#include "RunFile.h"
#include "SeededRuns.h"
#include "ServerProcess.h"
#include "StoreUnderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

const char* const Name = "Verified    ";  // twelve characters of the name alphabet

class RunUploadTest : public ::testing::TestWithParam<std::string> {
protected:
    StoreUnderTest where;
    ServerProcess server;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(where.Create(GetParam())) << where.Problem();
        dir = TestSupport::MakeTempDir("run-upload");
        server.ranking.clear();  // only verified runs rank
        server.limits.insert(server.limits.end(), {"--upload-rate", "3840"});  // one address, many players
        ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    }
    void TearDown() override
    {
        server.Stop();
        TestSupport::RemoveTree(dir);
        where.Remove();
    }

    Ticket Take(const std::string& identity) { return TakeTicket(server.port, identity); }
    Recorded Record(int32_t seed, int difficulty) { return RecordSeededRun(seed, difficulty, dir); }
    HttpReply Upload(const std::string& identity, const std::string& ticket, const std::string& bytes)
    {
        return UploadRun(server.port, identity, ticket, bytes);
    }

    // The game's GET, claiming `best` on `board` (1..3), to the server on `port` (0: the test's).
    HttpReply Claim(const std::string& identity, int board, int best, int port = 0)
    {
        char payload[256];
        int scores[6] = {};
        scores[2 * (board - 1)] = scores[2 * (board - 1) + 1] = best;
        snprintf(payload, sizeof payload, "%s{%s{%04d{0001{0000{%d{%d{%d{%d{%d{%d{ZARN{", identity.c_str(), Name,
                 WUMPLET_GAME_NUMBER, scores[0], scores[1], scores[2], scores[3], scores[4], scores[5]);
        return Get(port ? port : server.port, ScoreTarget(payload, WUMPLET_KEYWORD, WUMPLET_GAME_NUMBER));
    }

    // The places of the public table, without the time it was made.
    std::string Board()
    {
        const std::string json = Get(server.port, "/leaderboard.json").body;
        return json.substr(std::min(json.size(), json.find("\"boards\"")));
    }
    int StoredBest(const std::string& identity, int board)
    {
        const std::string v = where.Query("SELECT best FROM scores WHERE identity = '" + identity +
                                          "' AND board = " + std::to_string(board));
        return v.empty() ? -1 : atoi(v.c_str());
    }
    int Runs() { return where.Count("SELECT COUNT(*) FROM runs"); }

    void WaitOut(long long ms) { WaitOutRun(ms); }
};

// Magic, format, game version, difficulty, the generator's six fields and the update count come first.
const size_t ClaimedScoreAt = 4 + 2 + 4 + 1 + 6 * 4 + 4;

std::string Flip(std::string bytes, size_t at)
{
    bytes[at] = (char)(bytes[at] ^ 0x10);
    return bytes;
}

std::string Rewritten(const std::string& bytes, const std::function<void(RunFile::Run&)>& change)
{
    RunFile::Run run;
    std::string why;
    EXPECT_TRUE(RunFile::Read(bytes, run, why)) << why;
    change(run);
    return RunFile::Write(run);
}

TEST_P(RunUploadTest, BadRunsAreRefusedWithTheirReasonAndChangeNothing)
{
    const Ticket early = Take("ALICE");
    const Recorded soon = Record(early.seed, 2);
    HttpReply tooSoon = Upload("ALICE", early.text, soon.bytes);
    EXPECT_EQ(tooSoon.status, 400);
    EXPECT_NE(tooSoon.body.find("arrived sooner than its own length"), std::string::npos) << tooSoon.body;

    const Ticket t = Take("ALICE");
    const Ticket other = Take("ALICE");
    const Recorded good = Record(t.seed, 2);
    const Recorded wrongSeed = Record(other.seed, 2);
    // The long run keeps one key held: a few bytes of spans, one bit per update of elapsed time.
    RunFile::Run endless;
    endless.gameVersion = 1;
    endless.difficulty = 1;
    for (uint32_t i = 0; i < 30 * 60 * 60 + 1; i++) RunFile::Append(endless, RunFile::Update(), 800, 600);
    ASSERT_TRUE(Claim("ALICE", 2, good.score).status == 200);
    ASSERT_EQ(StoredBest("ALICE", 2), 0) << "a claim without a run ranked";
    WaitOut(std::max(good.playedMs, wrongSeed.playedMs));

    const std::string boardBefore = Board();
    std::string forged = t.text;
    forged.back() = forged.back() == '0' ? '1' : '0';
    const struct Bad {
        const char* what;
        std::string identity, ticket, body;
        int status;
        const char* reason;
    } bads[] = {
        {"tampered (its claimed score)", "ALICE", t.text, Flip(good.bytes, ClaimedScoreAt), 400, "checksum mismatch"},
        {"tampered (its keys)", "ALICE", t.text, Flip(good.bytes, good.bytes.size() / 2), 400, ""},
        {"truncated", "ALICE", t.text, good.bytes.substr(0, good.bytes.size() - 9), 400, "truncated"},
        {"another identity's", "BOB", t.text, good.bytes, 400, "the ticket was not issued to this identity"},
        {"a forged ticket", "ALICE", forged, good.bytes, 400, "the ticket was not issued to this identity"},
        {"another game version", "ALICE", t.text, Rewritten(good.bytes, [](RunFile::Run& r) { r.gameVersion = 2; }),
         400, "another game version"},
        {"a score the replay does not reach", "ALICE", t.text,
         Rewritten(good.bytes, [](RunFile::Run& r) { r.score += 100; }), 400, "does not reach"},
        {"another seed's run", "ALICE", t.text, wrongSeed.bytes, 400, "not started from its ticket's seed"},
        {"longer than the limit", "ALICE", t.text, RunFile::Write(endless), 400, "longer than the limit"},
        {"a body past the upload size", "ALICE", t.text, std::string(70000, 'W'), 413, ""},
        {"no run at all", "ALICE", t.text, "", 400, "not a run file"},
    };
    for (const Bad& b : bads) {
        HttpReply r = Upload(b.identity, b.ticket, b.body);
        EXPECT_EQ(r.status, b.status) << b.what << ": " << r.body;
        EXPECT_NE(r.body.find(b.reason), std::string::npos) << b.what << ": " << r.body;
        EXPECT_EQ(Runs(), 0) << b.what << " was kept";
        EXPECT_EQ(Board(), boardBefore) << b.what << " changed the board";
    }
    EXPECT_EQ(StoredBest("ALICE", 2), 0);

    // The same ticket and run as they were recorded: verified, kept, and ranked from the next GET.
    HttpReply ok = Upload("ALICE", t.text, good.bytes);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_NE(ok.body.find("score " + std::to_string(good.score)), std::string::npos) << ok.body;
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(StoredBest("ALICE", 2), good.score) << "the best claimed before the run went up does not rank";
    HttpReply again = Upload("ALICE", t.text, good.bytes);
    EXPECT_EQ(again.status, 400);
    EXPECT_NE(again.body.find("the ticket already brought a run"), std::string::npos) << again.body;
    EXPECT_EQ(Runs(), 1);

    // A claim above the run ranks only what the run reached.
    ASSERT_EQ(Claim("ALICE", 2, good.score + 5000).status, 200);
    EXPECT_EQ(StoredBest("ALICE", 2), good.score);
    EXPECT_NE(Board().find(std::to_string(good.score)), std::string::npos);

    // The page links the place to the kept run, which downloads as the bytes that went up;
    // /metrics counts the results.
    const std::string id = ok.body.substr(9, ok.body.find(' ', 9) - 9);
    const std::string page = Get(server.port, "/leaderboard").body;
    EXPECT_NE(page.find(std::to_string(good.score) + " <a class=\"run\" href=\"/runs/" + id + "\" download>run</a>"),
              std::string::npos) << page;
    HttpReply download = Get(server.port, "/runs/" + id);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, good.bytes);
    const std::string metrics = Get(server.port, "/metrics").body;
    EXPECT_NE(metrics.find("wumplet_scores_runs_verified_total{result=\"verified\"} 1\n"), std::string::npos) << metrics;
    // The early one, every bad one but the body the front door refused, the second upload.
    EXPECT_NE(metrics.find("wumplet_scores_runs_verified_total{result=\"refused\"} 12\n"), std::string::npos) << metrics;
}

TEST_P(RunUploadTest, AForgedGetAloneNeverRanks)
{
    for (const char* identity : {"MALLORY", "MALLORYB", "MALLORYC"})
        for (int board = 1; board <= 3; board++) ASSERT_EQ(Claim(identity, board, 99999999).status, 200);
    const std::string board = Board();
    EXPECT_EQ(board.find("99999999"), std::string::npos) << board;
    EXPECT_EQ(board.find("Verified"), std::string::npos) << board;
    for (int b = 1; b <= 3; b++) EXPECT_EQ(StoredBest("MALLORY", b), 0);
}

TEST_P(RunUploadTest, AKillAfterTheAnswersLosesNothingAnswered)
{
    const Ticket t = Take("CAROL");
    const Recorded run = Record(t.seed, 3);
    WaitOut(run.playedMs);
    HttpReply ok = Upload("CAROL", t.text, run.bytes);
    ASSERT_EQ(ok.status, 200) << ok.body;
    server.Kill();
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    // The run was answered, so it ranks after the restart; the ticket stays spent.
    ASSERT_EQ(Claim("CAROL", 3, run.score).status, 200);
    EXPECT_EQ(StoredBest("CAROL", 3), run.score);
    server.Kill();
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    EXPECT_EQ(StoredBest("CAROL", 3), run.score);
    EXPECT_NE(Board().find(std::to_string(run.score)), std::string::npos);
    HttpReply again = Upload("CAROL", t.text, run.bytes);
    EXPECT_NE(again.body.find("the ticket already brought a run"), std::string::npos) << again.body;
}

TEST_P(RunUploadTest, TicketsForNewIdentitiesAreCappedPerAddress)
{
    server.Stop();
    ASSERT_TRUE(server.Start(where.Location(), {"--new-identities", "3"})) << server.Output();
    for (const char* identity : {"NEWA", "NEWB", "NEWC", "NEWA"}) EXPECT_EQ(Get(server.port, std::string("/runs/seed?id=") + identity).status, 200) << identity;
    HttpReply fourth = Get(server.port, "/runs/seed?id=NEWD");
    EXPECT_EQ(fourth.status, 429) << fourth.body;
    EXPECT_NE(fourth.head.find("Retry-After"), std::string::npos);
}

TEST_P(RunUploadTest, UploadsPastTheirRateAreTurnedAway)
{
    server.Stop();
    server.limits.resize(server.limits.size() - 2);  // the default: a few at once, then one in five seconds
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    const Ticket t = Take("ERIN");
    HttpReply last;
    for (int i = 0; i < 6; i++) last = Upload("ERIN", t.text, "not a run");
    EXPECT_EQ(last.status, 429) << last.body;
    EXPECT_NE(last.head.find("Retry-After"), std::string::npos) << last.head;
}

// One percent of the budget is about 3 ms for these runs, which a replay outspends: the worker is
// replaced and the run refused, and the pool still replays the next run.
TEST_P(RunUploadTest, AReplayPastItsBudgetIsRefusedAndItsWorkerReplaced)
{
    server.Stop();
    ASSERT_TRUE(server.Start(where.Location(), {"--verify-budget", "1", "--verify-workers", "1"})) << server.Output();
    const Ticket t = Take("FRANK");
    const Recorded run = Record(t.seed, 2);
    WaitOut(run.playedMs);
    HttpReply slow = Upload("FRANK", t.text, run.bytes);
    EXPECT_EQ(slow.status, 400);
    EXPECT_NE(slow.body.find("over its processor budget"), std::string::npos) << slow.body;
    EXPECT_EQ(Runs(), 0);
    server.Stop();
    ASSERT_TRUE(server.Start(where.Location(), {"--verify-workers", "1"})) << server.Output();
    HttpReply ok = Upload("FRANK", t.text, run.bytes);
    EXPECT_EQ(ok.status, 200) << ok.body;
}

TEST_P(RunUploadTest, TheOperatorRemovesAnIdentitysRows)
{
    const Ticket t = Take("DAVE");
    const Recorded run = Record(t.seed, 1);
    WaitOut(run.playedMs);
    ASSERT_EQ(Upload("DAVE", t.text, run.bytes).status, 200);
    ASSERT_EQ(Claim("DAVE", 1, run.score).status, 200);
    ASSERT_EQ(StoredBest("DAVE", 1), run.score);
    ASSERT_TRUE(server.Stop());
    TestSupport::ShellResult r = TestSupport::RunShell("\"$1\" --remove DAVE --db \"$2\"", {SCORE_SERVER_BINARY, where.Location()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The run and the three rows of its player's claim.
    EXPECT_NE(r.out.find("removed 4 rows"), std::string::npos) << r.out;
    EXPECT_EQ(StoredBest("DAVE", 1), -1);
    EXPECT_EQ(Runs(), 0);
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    ASSERT_EQ(Claim("DAVE", 1, run.score).status, 200);
    EXPECT_EQ(StoredBest("DAVE", 1), 0) << "the removed run still ranks";
}

// Servers sharing one database (PostgreSQL; a SQLite file has one server): a run kept by one
// ranks on the other within about a second.
class SharedRunUploadTest : public RunUploadTest {};

// Two servers behind a proxy: a claim may reach the server that did not verify its run, before
// or just after the run went up to the other. Either way it ranks as soon as that server reads the
// run (each reads the others' runs every second), without another GET.
TEST_P(SharedRunUploadTest, ARunVerifiedOnOneServerRanksOnAnother)
{
    ServerProcess other;
    other.ranking = server.ranking;
    other.limits = server.limits;
    ASSERT_TRUE(other.Start(where.Location())) << other.Output();
    const Ticket t = Take("GRACE"), t2 = Take("HEIDI");
    const Recorded run = Record(t.seed, 2), run2 = Record(t2.seed, 1);
    WaitOut(std::max(run.playedMs, run2.playedMs));

    ASSERT_EQ(Upload("GRACE", t.text, run.bytes).status, 200);
    ASSERT_EQ(Claim("GRACE", 2, run.score, other.port).status, 200);
    ASSERT_EQ(Claim("HEIDI", 1, run2.score, other.port).status, 200);
    EXPECT_LE(StoredBest("HEIDI", 1), 0);
    ASSERT_EQ(Upload("HEIDI", t2.text, run2.bytes).status, 200);
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        return StoredBest("GRACE", 2) == run.score && StoredBest("HEIDI", 1) == run2.score;
    }, 5000)) << "a claim kept on the other server waited for another GET";
    EXPECT_TRUE(other.Stop());
}

// ==== The ticket key ==============================================================================
// Tickets are signed with a key from the operator's file (never the database): one server's ticket
// is good on a server with the same key, also after a restart, and on no other. A SQLite server
// without one makes its own, readable by it alone; servers on PostgreSQL must be given one.
class TicketKeyTest : public RunUploadTest {
protected:
    // The reason an upload with `ticket` is refused: about the ticket, or about the run behind it.
    std::string Refusal(const std::string& ticket) { return Upload("KEYS", ticket, "not a run").body; }
};

TEST_P(TicketKeyTest, TicketsHoldAcrossRestartsAndOnlyUnderTheirKey)
{
    const std::string issued = Take("KEYS").text;
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    EXPECT_EQ(Refusal(issued).find("the ticket was not issued"), std::string::npos) << "the restart forgot the key";
    EXPECT_NE(Refusal(issued).find("not a run file"), std::string::npos);

    const std::string other = dir + "/other-key";
    ASSERT_TRUE(TestSupport::WriteFile(other, "another-operators-key-of-forty-characters\n"));
    ASSERT_TRUE(server.Stop());
    server.keys = {"--ticket-key-file", other};
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    EXPECT_NE(Refusal(issued).find("the ticket was not issued"), std::string::npos);
    EXPECT_EQ(where.Count("SELECT COUNT(*) FROM runs"), 0);
}

TEST_P(TicketKeyTest, WithoutAGoodKeyFileTheServerSaysWhy)
{
    ASSERT_TRUE(server.Stop());
    const std::string shortKey = dir + "/short-key";
    ASSERT_TRUE(TestSupport::WriteFile(shortKey, "too-short\n"));
    struct Row {
        std::vector<std::string> keys;
        const char* said;
    } rows[] = {
        {{"--ticket-key-file", shortKey}, "is shorter than 32 characters"},
        {{"--ticket-key-file", dir + "/missing"}, "cannot read the ticket key file"},
    };
    for (const Row& r : rows) {
        server.keys = r.keys;
        EXPECT_FALSE(server.Start(where.Location()));
        EXPECT_NE(server.Output().find(r.said), std::string::npos) << server.Output();
    }

    server.keys.clear();
    const bool shared = GetParam() != "sqlite";
    EXPECT_EQ(server.Start(where.Location()), !shared) << server.Output();
    if (shared) {
        EXPECT_NE(server.Output().find("give each the same --ticket-key-file"), std::string::npos) << server.Output();
        return;
    }
    struct stat made;
    const std::string own = where.Location() + ".ticket-key";
    ASSERT_EQ(stat(own.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    EXPECT_EQ(TestSupport::ReadFile(own).size(), 65u);
    const std::string issued = Take("KEYS").text;
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    EXPECT_NE(Refusal(issued).find("not a run file"), std::string::npos) << "the key made was not kept";
    EXPECT_EQ(where.Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'run_keys'"), 0);
}

// ==== The game's own side, in this process ======================================================
// ThisGame talks to the real server through its exchange worker: it takes a ticket, its run starts
// from the ticket's seed, a run that sets a new best goes up before the submission that reports it
// (so the table that comes back shows it), one the server could not take is kept beside the saves
// and goes at the next start, and the online first place's run comes down to be watched.
class GameUploadTest : public RunUploadTest {
protected:
    MyGame& g = ThisGame;

    void SetUp() override
    {
        RunUploadTest::SetUp();
        if (HasFatalFailure()) return;
        snprintf(g.HomeDir, sizeof g.HomeDir, "%s", dir.c_str());
        memset(g.Settings, 0, sizeof g.Settings);
        memset(g.LocalScores, 0, sizeof g.LocalScores);
        memset(g.OnlineScores, 0, sizeof g.OnlineScores);
        memset(g.OnlineNames, 0, sizeof g.OnlineNames);
        g.GameNum = WUMPLET_GAME_NUMBER;
        g.GameVersion = MyGame::WumpletVersion;
        g.BoardCount = 3;
        g.SetKeyword(WUMPLET_KEYWORD);
        g.Settings[SettingIdDate] = g.SixDigitString("GAMERS");
        TestSupport::SetOnlineName(g.Settings, "Ga");
        g.HeldTicket = g.RunTicketUsed = MyGame::RunTicket();
        MyGame::ScoreHost = "127.0.0.1";
        URLPort = server.port;
    }
    void TearDown() override
    {
        Settle();
        URLPort = 80;
        RunUploadTest::TearDown();
    }
    // Every exchange asked so far has been answered and its answer taken, as updates would.
    void Settle()
    {
        TestSupport::WaitFor([&] {
            g.ServiceURLs();
            return g.URLsPending() == 0;
        }, 15000);
    }
    // A run as the live loop ends it: recorded from the ticket the run took, played out in real time,
    // finished (kept, and sent when it is a new best), then filed as the next update files it.
    Recorded PlayFromTicket(int difficulty)
    {
        g.GameMode = ModeStartRun;
        g.Overlay = OverlayNone;
        g.Difficulty = difficulty;
        g.TakeTicket();
        EXPECT_FALSE(g.RunTicketUsed.text.empty()) << "the run started without a ticket";
        Recorded run = Record(g.RunTicketUsed.seed, difficulty);
        std::string why;
        EXPECT_TRUE(RunFile::Read(run.bytes, g.Recording, why)) << why;
        EXPECT_EQ(g.Recording.random.seed, g.GetRandomState().seed) << "the game did not seed from its ticket";
        WaitOut(run.playedMs);
        g.Score = (float)run.score;
        g.FinishRecording();
        g.LocalScores[BoardSlots * difficulty + BestFirst] = run.score;
        g.SendScores(0);
        return run;
    }
    bool Kept(int difficulty) { return TestSupport::FileExists(g.SendFileName(difficulty)); }
};

TEST_P(GameUploadTest, ANewBestRanksAtOnceAndOneTheServerMissedGoesAtTheNextStart)
{
    g.KeepTicketReady();
    Settle();
    ASSERT_FALSE(g.HeldTicket.text.empty()) << server.Output();

    // Taken: the submission's reply already ranks it, and nothing is kept.
    const Recorded first = PlayFromTicket(2);
    Settle();
    EXPECT_EQ(g.OnlineScores[BoardSlots * 2], first.score) << server.Output();
    EXPECT_STREQ(g.OnlineNames[BoardSlots * 2], "Ga          ");
    EXPECT_EQ(StoredBest("GAMERS", 2), first.score);
    EXPECT_FALSE(Kept(2));
    ASSERT_FALSE(g.HeldTicket.text.empty()) << "no ticket asked for the next run";

    // The server is gone when the next best ends: the run is kept, and the start after the server is
    // back sends it before its submission. What the server answered before its kill stays.
    server.Kill();
    const Recorded second = PlayFromTicket(1);
    Settle();
    EXPECT_TRUE(Kept(1));
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    URLPort = server.port;
    g.SendKeptRuns();
    g.SendScores(0);
    Settle();
    EXPECT_FALSE(Kept(1));
    EXPECT_EQ(g.OnlineScores[BoardSlots * 1], second.score);
    EXPECT_EQ(StoredBest("GAMERS", 1), second.score);
    EXPECT_EQ(StoredBest("GAMERS", 2), first.score);

    // The first place of board 2 is the game's own run: it comes down to be watched.
    g.GameMode = ModeMenu;
    g.LoadStep = 0;
    g.RunWatching = g.WatchPending = 0;
    g.FetchFirstPlace(2);
    Settle();
    EXPECT_EQ(g.WatchPending, 1);
    EXPECT_EQ(RunFile::Write(g.Watched), first.bytes);
    g.WatchPending = 0;
    g.FetchFirstPlace(3);  // nobody has a run there
    Settle();
    EXPECT_EQ(g.FirstPlaceFetch, FirstPlaceNone);
    EXPECT_EQ(g.WatchPending, 0);
}

// A kept run the server refuses for good (here: not started from its ticket's seed) is dropped and
// ranks nothing; one turned away for now (the server's own upload rate) stays for the next start.
TEST_P(GameUploadTest, ARefusedRunIsDroppedAndABusyOneKept)
{
    g.KeepTicketReady();
    Settle();
    g.RunTicketUsed = g.HeldTicket;
    const Recorded other = Record(g.HeldTicket.seed + 1, 3);
    WaitOut(other.playedMs);
    g.KeepRunToSend(3, other.bytes);
    g.SendKeptRun(3);
    Settle();
    EXPECT_FALSE(Kept(3));
    EXPECT_EQ(Runs(), 0);

    server.Stop();
    std::replace(server.limits.begin(), server.limits.end(), std::string("3840"), std::string("1"));
    ASSERT_TRUE(server.Start(where.Location())) << server.Output();
    URLPort = server.port;
    for (int i = 0; i < 5; i++) Upload("GAMERS", "spent", "the burst");  // every upload counts
    PlayFromTicket(3);
    Settle();
    EXPECT_TRUE(Kept(3)) << "a busy server's answer dropped the run";
}

INSTANTIATE_TEST_SUITE_P(Stores, RunUploadTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Stores, TicketKeyTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Stores, GameUploadTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

std::vector<std::string> SharedKinds()
{
    std::vector<std::string> kinds;
    for (const std::string& k : StoreUnderTest::Kinds())
        if (k != "sqlite") kinds.push_back(k);
    return kinds;
}
INSTANTIATE_TEST_SUITE_P(Stores, SharedRunUploadTest, ::testing::ValuesIn(SharedKinds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedRunUploadTest);

}  // namespace

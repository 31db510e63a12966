// ScoreServerTest.cpp: the real wumplet-scores binary on a loopback port, fed by the game's own
// submission code and by hand-made requests the game would never send.
#include "ServerProcess.h"
#include "BuildConfig.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;

// Puts a player in ThisGame: identity letters, a 12-slot name and the three boards' best and last.
void SetPlayer(const std::string& identity, const std::string& name, const int best[3], const int last[3])
{
    MyGame& g = ThisGame;
    std::string id = identity + std::string(18 - identity.size(), ' ');
    g.Settings[SettingIdDate] = g.SixDigitString(id.substr(0, 6));
    g.Settings[SettingIdTime] = g.SixDigitString(id.substr(6, 6));
    g.Settings[SettingIdNoise] = g.SixDigitString(id.substr(12, 6));
    TestSupport::SetOnlineName(g.Settings, name);
    for (int b = 1; b <= 3; b++) {
        g.LocalScores[20 * b] = best[b - 1];
        g.LocalScores[20 * b + 5] = last[b - 1];
    }
}

// Every case runs against each store: a SQLite file and a database in a private PostgreSQL cluster.
class ScoreServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Create(GetParam())) << store.Problem();
        database = store.Location();
        ASSERT_TRUE(server.Start(database)) << server.Output();
        ThisGame.GameNum = Game;
        ThisGame.GameVersion = 1;
        ThisGame.BoardCount = 3;
        ThisGame.SetKeyword(Keyword);
        MyGame::ScoreHost = "127.0.0.1";
        URLPort = server.port;
        memset(ThisGame.OnlineScores, 0, sizeof ThisGame.OnlineScores);
        memset(ThisGame.OnlineNames, 0, sizeof ThisGame.OnlineNames);
        memset(ThisGame.Settings, 0, sizeof ThisGame.Settings);
    }
    void TearDown() override
    {
        server.Stop();
        URLPort = 80;
        store.Remove();
    }
    void Submit(const std::string& identity, const std::string& name, std::initializer_list<int> best,
                std::initializer_list<int> last = {0, 0, 0})
    {
        SetPlayer(identity, name, best.begin(), last.begin());
        ThisGame.SendScores(0);
        ThisGame.FinishURLs();  // the exchange runs in the background; its reply is taken here
    }
    // The online table as the game holds it after its last submission: "name=score" per place.
    std::string Board(int b)
    {
        std::string out;
        for (int k = 0; k < 5; k++) {
            if (k) out += ",";
            out += std::string(ThisGame.OnlineNames[20 * b + k]) + "=" +
                   std::to_string(ThisGame.OnlineScores[20 * b + k]);
        }
        return out;
    }
    // Every stored row, for "nothing changed" checks.
    std::string Dump()
    {
        return store.Query("SELECT identity || '|' || board || '|' || name || '|' || best || '|' || last || '|' "
                           "FROM scores ORDER BY identity, board");
    }
    int Rows(const std::string& where) { return store.Count("SELECT COUNT(*) FROM scores WHERE " + where); }

    StoreUnderTest store;
    std::string database;  // what --db takes
    ServerProcess server;
};

TEST_P(ScoreServerTest, ThreeIdentitiesRankOnEachBoard)
{
    Submit("AAA", "Ann", {300, 10, 0}, {300, 10, 0});
    Submit("BBB", "Bob", {500, 10, 70}, {20, 10, 70});
    Submit("CCC", "Cy-9", {400, 90, 70}, {400, 5, 0});
    ASSERT_EQ(ThisGame.OnlineReady, 1);
    EXPECT_EQ(Board(1), "Bob         =500,Cy-9        =400,Ann         =300,=0,=0");
    // A tie goes to the one who reached the score first.
    EXPECT_EQ(Board(2), "Cy-9        =90,Ann         =10,Bob         =10,=0,=0");
    EXPECT_EQ(Board(3), "Bob         =70,Cy-9        =70,=0,=0,=0");
}

TEST_P(ScoreServerTest, BestOnlyRisesAndTheNameFollowsTheNewestSubmission)
{
    Submit("AAA", "Ann", {500, 0, 0}, {500, 0, 0});
    Submit("AAA", "Anna", {300, 0, 0}, {300, 0, 0});  // e.g. a reinstall that lost its local best
    EXPECT_EQ(Board(1), "Anna        =500,=0,=0,=0,=0");
    EXPECT_EQ(Rows("identity = 'AAA' AND board = 1 AND best = 500 AND last = 300 AND name = 'Anna        '"), 1);
    Submit("AAA", "Anna", {800, 0, 0}, {800, 0, 0});
    EXPECT_EQ(Board(1), "Anna        =800,=0,=0,=0,=0");
}

TEST_P(ScoreServerTest, ReplyFitsTheClient)
{
    Submit("AAA", "Ann", {99999999, 99999999, 99999999}, {1, 1, 1});
    HttpReply r = Get(server.port, ScoreTarget("AAA{zzzzzzzzzzzz{" + std::string("4127{0001{0000{") +
                                                   "1{1{1{1{1{1{ZARN{", Keyword, Game));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.compare(0, 10, "[-\r\nData-]"), 0) << r.body;
    EXPECT_LT(r.body.size(), 1024u);
}

TEST_P(ScoreServerTest, BadSubmissionsAreRefusedAndChangeNothing)
{
    Submit("AAA", "Ann", {300, 20, 10}, {300, 20, 10});
    const std::string before = Dump();
    ASSERT_FALSE(before.empty());

    const std::string good = "ZZZ{Zed         {4127{0001{0000{900{900{900{900{900{900{ZARN{";
    ASSERT_EQ(Get(server.port, ScoreTarget(good, Keyword, Game)).status, 200) << "the control row is refused";
    const std::string afterGood = Dump();
    ASSERT_NE(afterGood, before);

    auto with = [&](const std::string& payload) { return ScoreTarget(payload, Keyword, Game); };
    struct Row {
        const char* what;
        std::string target;
    };
    const Row rows[] = {
        {"wrong game number in the path", ScoreTarget(good, Keyword, 4128)},
        {"wrong game number in the payload", with("ZZZ{Zed         {4128{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"wrong keyword", ScoreTarget(good, "SomeOtherKeyword", Game)},
        {"missing field", with("ZZZ{Zed         {4127{0001{0000{9{9{9{9{9{ZARN{")},
        {"extra field", with("ZZZ{Zed         {4127{0001{0000{9{9{9{9{9{9{9{ZARN{")},
        {"trailing text", with(good + "x")},
        {"name with a quote", with("ZZZ{Ze'd        {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"name with a double quote", with("ZZZ{Ze\"d        {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"name with a semicolon", with("ZZZ{Zed;        {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"name with SQL", with("ZZZ{');DROP TAB{4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"name too short", with("ZZZ{Zed{4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"identity in lower case", with("zzz{Zed         {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"identity of 19 letters", with("ZZZZZZZZZZZZZZZZZZZ{Zed         {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"empty identity", with("{Zed         {4127{0001{0000{9{9{9{9{9{9{ZARN{")},
        {"negative score", with("ZZZ{Zed         {4127{0001{0000{-9{9{9{9{9{9{ZARN{")},
        {"overlong score", with("ZZZ{Zed         {4127{0001{0000{100000000{9{9{9{9{9{ZARN{")},
        {"empty score", with("ZZZ{Zed         {4127{0001{0000{{9{9{9{9{9{ZARN{")},
        {"version of three digits", with("ZZZ{Zed         {4127{001{0000{9{9{9{9{9{9{ZARN{")},
        {"missing ZARN", with("ZZZ{Zed         {4127{0001{0000{9{9{9{9{9{9{ZARX{")},
        {"no payload", "/Scores.php?Game=4127&Score="},
        {"no score parameter", "/Scores.php?Game=4127"},
        {"3 KiB request line", with(good) + std::string(3072, 'A')},
        {"bytes above 127", with(good).substr(0, 40) + "\xC3\xA9" + with(good).substr(40)},
        {"percent-encoding is not decoded", "/Scores.php?Game=4127&Score=%41%42"},
    };
    for (const Row& r : rows) {
        HttpReply reply = Get(server.port, r.target);
        EXPECT_EQ(reply.status, 400) << r.what << ": " << reply.body;
        EXPECT_EQ(reply.body.find("[-\r\nData-]"), std::string::npos) << r.what;
    }
    EXPECT_EQ(Dump(), afterGood) << "a refused request changed the table";
    // One log line per refusal.
    std::string out = server.Output();
    size_t refusals = 0;
    for (size_t at = out.find("refused"); at != std::string::npos; at = out.find("refused", at + 1)) refusals++;
    EXPECT_EQ(refusals, sizeof rows / sizeof rows[0]);
}

TEST_P(ScoreServerTest, DataSurvivesRestartsAndKills)
{
    Submit("AAA", "Ann", {300, 0, 0}, {300, 0, 0});
    ASSERT_TRUE(server.Stop()) << server.Output();
    ASSERT_TRUE(server.Start(database)) << server.Output();
    URLPort = server.port;
    Submit("BBB", "Bob", {200, 0, 0}, {200, 0, 0});
    EXPECT_EQ(Board(1), "Ann         =300,Bob         =200,=0,=0,=0");
    // Even without a clean stop, an answered submission is on disk.
    server.Kill();
    ASSERT_TRUE(server.Start(database)) << server.Output();
    URLPort = server.port;
    Submit("CCC", "Cy", {100, 0, 0}, {100, 0, 0});
    EXPECT_EQ(Board(1), "Ann         =300,Bob         =200,Cy          =100,=0,=0");
}

TEST_P(ScoreServerTest, TwoHundredConcurrentClientsLoseNothing)
{
    const int clients = 200;
    std::atomic<int> answered(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; i++) {
        threads.emplace_back([&, i] {
            std::string id = std::string("C") + (char)('A' + i / 26 % 26) + (char)('A' + i % 26);
            std::string payload = id + "{Load" + std::to_string(1000 + i) + "    {4127{0001{0000{" +
                                  std::to_string(1000 + i) + "{1{2{2{3{3{ZARN{";
            HttpReply r = Get(server.port, ScoreTarget(payload, Keyword, Game));
            if (r.status == 200 && r.body.find("OnlineScores{3{") != std::string::npos) answered++;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered.load(), clients);
    EXPECT_EQ(Rows("board = 1 AND best >= 1000"), clients);
    EXPECT_EQ(Rows("board = 3 AND best = 3"), clients);
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start(database));
    EXPECT_EQ(Rows("board = 1 AND best >= 1000"), clients);
}

TEST_P(ScoreServerTest, KeywordFromAFile)
{
    ASSERT_TRUE(server.Stop());
    const std::string keyDir = TestSupport::MakeTempDir("keyword");
    const std::string keyFile = keyDir + "/keyword";
    FILE* f = fopen(keyFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("A deployment keyword\n", f);
    fclose(f);
    ASSERT_TRUE(server.Start(database, {"--keyword-file", keyFile})) << server.Output();
    const std::string payload = "KKK{Kay         {4127{0001{0000{5{5{5{5{5{5{ZARN{";
    EXPECT_EQ(Get(server.port, ScoreTarget(payload, Keyword, Game)).status, 400);
    EXPECT_EQ(Get(server.port, ScoreTarget(payload, "A deployment keyword", Game)).status, 200);
    TestSupport::RemoveTree(keyDir);
}

}  // namespace

namespace {

long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

// The write-ahead log is folded back into the file as it grows, instead of growing with every
// submission, and it is emptied once the server is idle.
class SqliteLogTest : public ScoreServerTest {};

TEST_P(SqliteLogTest, LogStaysBoundedWhileTheFileGrows)
{
    const int submissions = 3000;
    const long logBound = 4 << 20;
    const std::string log = database + "-wal";
    long largestLog = 0;
    for (int i = 0; i < submissions; i++) {
        std::string id = "W" + std::string(1, (char)('A' + i / 676 % 26)) + (char)('A' + i / 26 % 26) +
                         (char)('A' + i % 26);
        std::string payload = id + "{Log" + std::to_string(100000 + i) + "   {4127{0001{0000{" +
                              std::to_string(i + 1) + "{1{2{2{3{3{ZARN{";
        ASSERT_EQ(Get(server.port, ScoreTarget(payload, Keyword, Game)).status, 200) << i;
        if (i % 100 == 0) largestLog = std::max(largestLog, FileSize(log));
    }
    largestLog = std::max(largestLog, FileSize(log));
    EXPECT_LT(largestLog, logBound);
    // Three rows per submission have reached the file itself, not only the log.
    EXPECT_GT(FileSize(database), 3L * submissions * 40);
    EXPECT_EQ(Rows("board = 1"), submissions + 0);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return FileSize(log) == 0; }, 5000)) << "log not emptied when idle";
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });
INSTANTIATE_TEST_SUITE_P(Stores, SqliteLogTest, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// Two servers behind one load balancer share a PostgreSQL database: submissions for the same
// rows arrive at both at once, and neither may lose the other's best.
class TwoServersTest : public ScoreServerTest {};

TEST_P(TwoServersTest, ConcurrentSubmissionsForTheSameRowsKeepEveryBest)
{
    ServerProcess other;
    ASSERT_TRUE(other.Start(database)) << other.Output();
    const int players = 12, rounds = 16, threads = 24;
    // Player p's bests in round r; every score differs, so the ranking has one right answer.
    auto bestOf = [](int p, int r, int b) { return 1000 * (b + 1) + 37 * ((p * 7 + r * 5) % 23) + p; };
    std::atomic<int> answered(0);
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; t++) {
        clients.emplace_back([&, t] {
            for (int r = t % rounds; r < rounds * players; r += threads / 2) {
                int p = r % players, round = r / players;
                std::string payload = std::string("TWO") + (char)('A' + p) + "{Two " + (char)('A' + p) +
                                      "       {4127{0001{0000{";
                for (int b = 0; b < 3; b++) payload += std::to_string(bestOf(p, round, b)) + "{1{";
                int port = (t % 2 ? other : server).port;
                HttpReply reply = Get(port, ScoreTarget(payload + "ZARN{", Keyword, Game));
                if (reply.status == 200) answered++;
            }
        });
    }
    for (std::thread& c : clients) c.join();
    ASSERT_GT(answered.load(), 0);

    std::vector<std::pair<int, std::string>> expected[3];
    for (int p = 0; p < players; p++) {
        std::string id = std::string("TWO") + (char)('A' + p);
        for (int b = 0; b < 3; b++) {
            int best = 0;
            for (int r = 0; r < rounds; r++) best = std::max(best, bestOf(p, r, b));
            EXPECT_EQ(Rows("identity = '" + id + "' AND board = " + std::to_string(b + 1) + " AND best = " +
                           std::to_string(best)),
                      1)
                << id << " lost its best on board " << b + 1;
            expected[b].push_back({best, std::string("Two ") + (char)('A' + p) + "       "});
        }
    }
    // Both servers answer with the same table, and it is the right one.
    const std::string late = "LATE{Late        {4127{0001{0000{1{1{1{1{1{1{ZARN{";
    HttpReply a = Get(server.port, ScoreTarget(late, Keyword, Game));
    HttpReply b = Get(other.port, ScoreTarget(late, Keyword, Game));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, b.body);
    for (int board = 0; board < 3; board++) {
        std::sort(expected[board].rbegin(), expected[board].rend());
        std::string top = "OnlineScores{" + std::to_string(board + 1) + "{";
        for (int k = 0; k < 5; k++)
            top += expected[board][k].second + "{" + std::to_string(expected[board][k].first) + "{" +
                   std::to_string(k + 1) + "{0{";
        EXPECT_NE(a.body.find(top), std::string::npos) << top << "\n" << a.body;
    }
    EXPECT_TRUE(other.Stop());
}

// The password never rides on the command line: libpq reads it from ~/.pgpass.
TEST_P(TwoServersTest, APasswordInTheUrlIsRefusedWithoutEchoingIt)
{
    ServerProcess other;
    EXPECT_FALSE(other.Start("postgresql://wumplet:Sekr1tWord@127.0.0.1:1/scores"));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return other.Output().find("pgpass") != std::string::npos; }, 5000))
        << other.Output();
    EXPECT_EQ(other.Output().find("Sekr1tWord"), std::string::npos) << other.Output();
}

std::vector<std::string> SharedKinds()
{
    std::vector<std::string> kinds;
    for (const std::string& k : StoreUnderTest::Kinds())
        if (k == "postgresql") kinds.push_back(k);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoServersTest, ::testing::ValuesIn(SharedKinds()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TwoServersTest);

}  // namespace

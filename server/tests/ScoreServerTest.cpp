// ScoreServerTest.cpp: the real wumplet-scores binary on a loopback port, fed by the game's own
// submission code and by hand-made requests the game would never send.
#include "ServerProcess.h"
#include "BuildConfig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;
const char* const NameAlphabet = " -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Puts a player in ThisGame: identity letters, a 12-slot name and the three boards' best and last.
void SetPlayer(const std::string& identity, const std::string& name, const int best[3], const int last[3])
{
    MyGame& g = ThisGame;
    std::string id = identity + std::string(18 - identity.size(), ' ');
    g.Settings[24] = g.SixDigitString(id.substr(0, 6));
    g.Settings[25] = g.SixDigitString(id.substr(6, 6));
    g.Settings[26] = g.SixDigitString(id.substr(12, 6));
    for (int s = 0; s < 12; s++) {
        char c = s < (int)name.size() ? name[s] : ' ';
        int code = (int)(strchr(NameAlphabet, c) - NameAlphabet);
        int& cell = g.Settings[50 + s / 2];
        cell = s % 2 ? (cell & 63) | (code << 8) : (cell & ~63) | code;
    }
    for (int b = 1; b <= 3; b++) {
        g.LocalScores[20 * b] = best[b - 1];
        g.LocalScores[20 * b + 5] = last[b - 1];
    }
}

class ScoreServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestSupport::MakeTempDir("scores");
        ASSERT_FALSE(dir.empty());
        database = dir + "/scores.sqlite";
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
        TestSupport::RemoveTree(dir);
    }
    void Submit(const std::string& identity, const std::string& name, std::initializer_list<int> best,
                std::initializer_list<int> last = {0, 0, 0})
    {
        SetPlayer(identity, name, best.begin(), last.begin());
        ThisGame.SendScores(0);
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
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT identity, board, name, best, last FROM scores ORDER BY 1, 2", -1, &st,
                               nullptr);
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < 5; c++) out += std::string((const char*)sqlite3_column_text(st, c)) + "|";
                out += "\n";
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    int Rows(const std::string& where)
    {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM scores WHERE " + where).c_str(), -1, &st, nullptr);
            if (st && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }

    std::string dir, database;
    ServerProcess server;
};

TEST_F(ScoreServerTest, ThreeIdentitiesRankOnEachBoard)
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

TEST_F(ScoreServerTest, BestOnlyRisesAndTheNameFollowsTheNewestSubmission)
{
    Submit("AAA", "Ann", {500, 0, 0}, {500, 0, 0});
    Submit("AAA", "Anna", {300, 0, 0}, {300, 0, 0});  // e.g. a reinstall that lost its local best
    EXPECT_EQ(Board(1), "Anna        =500,=0,=0,=0,=0");
    EXPECT_EQ(Rows("identity = 'AAA' AND board = 1 AND best = 500 AND last = 300 AND name = 'Anna        '"), 1);
    Submit("AAA", "Anna", {800, 0, 0}, {800, 0, 0});
    EXPECT_EQ(Board(1), "Anna        =800,=0,=0,=0,=0");
}

TEST_F(ScoreServerTest, ReplyFitsTheClient)
{
    Submit("AAA", "Ann", {99999999, 99999999, 99999999}, {1, 1, 1});
    HttpReply r = Get(server.port, ScoreTarget("AAA{zzzzzzzzzzzz{" + std::string("4127{0001{0000{") +
                                                   "1{1{1{1{1{1{ZARN{", Keyword, Game));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.compare(0, 10, "[-\r\nData-]"), 0) << r.body;
    EXPECT_LT(r.body.size(), 1024u);
}

TEST_F(ScoreServerTest, BadSubmissionsAreRefusedAndChangeNothing)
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

TEST_F(ScoreServerTest, DataSurvivesRestartsAndKills)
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

TEST_F(ScoreServerTest, TwoHundredConcurrentClientsLoseNothing)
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

TEST_F(ScoreServerTest, KeywordFromAFile)
{
    ASSERT_TRUE(server.Stop());
    std::string keyFile = dir + "/keyword";
    FILE* f = fopen(keyFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("A deployment keyword\n", f);
    fclose(f);
    ASSERT_TRUE(server.Start(database, {"--keyword-file", keyFile})) << server.Output();
    const std::string payload = "KKK{Kay         {4127{0001{0000{5{5{5{5{5{5{ZARN{";
    EXPECT_EQ(Get(server.port, ScoreTarget(payload, Keyword, Game)).status, 400);
    EXPECT_EQ(Get(server.port, ScoreTarget(payload, "A deployment keyword", Game)).status, 200);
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
TEST_F(ScoreServerTest, LogStaysBoundedWhileTheFileGrows)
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

}  // namespace

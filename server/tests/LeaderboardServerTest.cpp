// LeaderboardServerTest.cpp: the real wumplet-scores binary serving the public table: the page and
// the JSON follow the submissions, names stay text, the headers forbid scripts, and every other
// path, the submission path included, answers as before.
#include "BuildConfig.h"
#include "LeaderboardSupport.h"
#include "ScoreStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const PublicPaths[] = {"/", "/leaderboard", "/leaderboard.json"};

class LeaderboardServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestSupport::MakeTempDir("leaderboard");
        ASSERT_FALSE(dir.empty());
        database = dir + "/scores.sqlite";
    }
    void TearDown() override
    {
        server.Stop();
        TestSupport::RemoveTree(dir);
    }
    void StartServer() { ASSERT_TRUE(server.Start(database)) << server.Output(); }
    std::vector<Ranking> JsonBoards()
    {
        HttpReply r = Get(server.port, "/leaderboard.json");
        EXPECT_EQ(r.status, 200);
        return BoardsInJson(r.body);
    }
    std::vector<Ranking> PageBoards(const std::string& path = "/")
    {
        HttpReply r = Get(server.port, path);
        EXPECT_EQ(r.status, 200) << path;
        std::vector<Ranking> boards;
        for (const ShownBoard& b : BoardsOnPage(r.body)) {
            EXPECT_FALSE(b.markupInside) << path << " " << b.title;
            boards.push_back(b.entries);
        }
        return boards;
    }

    std::string dir, database;
    ServerProcess server;
};

// The first five of each board as the game reads them from a submission's reply.
std::vector<Ranking> BoardsInReply(const std::string& body)
{
    std::vector<std::string> fields;
    size_t at = body.find("Data-]") + 6;
    for (size_t close; (close = body.find('{', at)) != std::string::npos; at = close + 1)
        fields.push_back(body.substr(at, close - at));
    std::vector<Ranking> boards(3);
    for (size_t b = 0; b < 3; b++)
        for (size_t k = 0; k < 5 && 22 * b + 4 * k + 3 < fields.size(); k++)
            if (!fields[22 * b + 4 * k + 2].empty())
                boards[b].push_back({fields[22 * b + 4 * k + 2], std::stoi(fields[22 * b + 4 * k + 3])});
    return boards;
}

std::string Padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

Ranking FirstOf(const Ranking& r, size_t n) { return Ranking(r.begin(), r.begin() + std::min(n, r.size())); }

TEST_F(LeaderboardServerTest, PageAndJsonFollowARecordedSequenceOfSubmissions)
{
    StartServer();
    std::vector<Player> players = {
        {"AAA", "Ann", {300, 10, 0}, {300, 10, 0}},
        {"BBB", "Bob", {500, 10, 70}, {20, 10, 70}},
        {"CCC", "Cy-9", {400, 90, 70}, {400, 5, 0}},
        {"AAA", "Anna", {200, 0, 0}, {200, 0, 0}},  // a lower best keeps the old one; the name follows
        {"EEE", "Eve", {0, 0, 70}, {0, 0, 70}},     // a tie on Hard goes to who reached it first
    };
    for (int i = 1; i <= 9; i++)  // enough players that Easy holds more than any page shows
        players.push_back({std::string("P") + (char)('A' + i), "Player-" + std::to_string(i), {100 + 10 * i, 0, 0},
                           {100 + 10 * i, 0, 0}});
    HttpReply last = SubmitAll(server.port, players);
    ASSERT_EQ(last.status, 200) << last.body;

    Ranking easy = {{Padded("Bob"), 500}, {Padded("Cy-9"), 400}, {Padded("Anna"), 300}};
    for (int i = 9; i >= 1; i--) easy.push_back({Padded("Player-" + std::to_string(i)), 100 + 10 * i});
    const std::vector<Ranking> ranked = {
        easy,
        {{Padded("Cy-9"), 90}, {Padded("Anna"), 10}, {Padded("Bob"), 10}},
        {{Padded("Bob"), 70}, {Padded("Cy-9"), 70}, {Padded("Eve"), 70}},
    };
    std::vector<Ranking> expected;
    for (const Ranking& r : ranked) expected.push_back(FirstOf(r, Scores::LeaderCount));

    EXPECT_EQ(JsonBoards(), expected);
    for (const char* path : {"/", "/leaderboard"}) EXPECT_EQ(PageBoards(path), expected) << path;
    // The game's own reply to the last submission shows the same first five.
    std::vector<Ranking> fives;
    for (const Ranking& r : ranked) fives.push_back(FirstOf(r, 5));
    EXPECT_EQ(BoardsInReply(last.body), fives) << last.body;

    // After a restart the boards come back from the database.
    ASSERT_TRUE(server.Stop()) << server.Output();
    StartServer();
    EXPECT_EQ(JsonBoards(), expected);
}

TEST_F(LeaderboardServerTest, NamesFromTheDatabaseAndTheWholeNameAlphabetStayText)
{
    // Names no game can send, as an older server or a hand edit could have left them.
    std::vector<Player> seeded;
    Ranking expected;
    for (size_t k = 0; k < HostileNames.size(); k++) {
        int score = 9000 - (int)k;
        seeded.push_back({"H" + std::string(1, (char)('A' + k)), HostileNames[k], {score, 0, 0}, {score, 0, 0}});
        expected.push_back({HostileNames[k], score});
    }
    std::string error;
    ASSERT_TRUE(SeedStore(database, seeded, error)) << error;
    StartServer();

    // Every character of the name alphabet, sent the game's way, twelve to a name.
    const std::string alphabet = NameAlphabet;
    std::vector<Player> typed;
    Ranking typedExpected;
    for (size_t at = 0, k = 0; at < alphabet.size(); at += 12, k++) {
        std::string name = Padded(alphabet.substr(at, 12));
        typed.push_back({"T" + std::string(1, (char)('A' + k)), name, {0, 800 - (int)k, 0}, {0, 800 - (int)k, 0}});
        typedExpected.push_back({name, 800 - (int)k});
    }
    ASSERT_EQ(SubmitAll(server.port, typed).status, 200);

    for (const std::vector<Ranking>& boards : {JsonBoards(), PageBoards()}) {
        ASSERT_EQ(boards.size(), 3u);
        EXPECT_EQ(boards[0], FirstOf(expected, Scores::LeaderCount));
        EXPECT_EQ(boards[1], typedExpected);
    }
}

TEST_F(LeaderboardServerTest, PublicTableHeadersForbidScriptsAndSniffing)
{
    StartServer();
    for (const char* path : PublicPaths) {
        HttpReply r = Get(server.port, path);
        EXPECT_EQ(r.status, 200) << path;
        const bool json = std::string(path).find(".json") != std::string::npos;
        EXPECT_EQ(HeaderOf(r, "Content-Type"), json ? "application/json; charset=utf-8" : "text/html; charset=utf-8")
            << path;
        EXPECT_EQ(HeaderOf(r, "X-Content-Type-Options"), "nosniff") << path;
        const std::string csp = HeaderOf(r, "Content-Security-Policy");
        EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << path << ": " << csp;
        EXPECT_EQ(csp.find("script"), std::string::npos) << path << ": " << csp;
        EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << path << ": " << csp;
    }
}

TEST_F(LeaderboardServerTest, OtherPathsAnswerNotFoundAndSubmissionsAnswerAsBefore)
{
    StartServer();
    const char* const unknown[] = {"/index.html", "/leaderboard/", "/leaderboard.json/", "/leaderboard.html",
                                   "/Leaderboard", "/LEADERBOARD.JSON", "/favicon.ico", "/scores.php",
                                   "/leaderboard.jsonx", "//", "/%2F"};
    for (const char* path : unknown) EXPECT_EQ(Get(server.port, path).status, 404) << path;
    HttpReply post = RawRequest(server.port, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                             "Connection: close\r\n\r\n");
    EXPECT_EQ(post.status, 404);
    EXPECT_EQ(HeaderOf(post, "Content-Security-Policy"), "");

    // A submission's reply carries exactly the headers it always did, none of the page's.
    HttpReply reply = SubmitAll(server.port, {{"SSS", "Sam", {5, 5, 5}, {5, 5, 5}}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.head, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(reply.body.size()) +
                              "\r\nContent-Type: text/plain\r\nVary: Accept-Encoding\r\n");
    HttpReply refused = Get(server.port, "/Scores.php?Game=4127&Score=");
    EXPECT_EQ(refused.head, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(refused.body.size()) + "\r\nContent-Type: text/plain\r\n");
}

// The coding follows the client's own weights, names are whole tokens, and every reply that
// could have come in another coding says so to caches.
TEST_F(LeaderboardServerTest, RepliesAreCompressedAsTheClientWeighsCodings)
{
    StartServer();
    const struct {
        const char* acceptEncoding;
        const char* coding;
    } rows[] = {
        {"gzip, deflate, br", "br"},
        {"br;q=0, gzip", "gzip"},
        {"gzip;q=0", ""},
        {"br;q=0, gzip;q=0", ""},
        {"gzip;q=1.0, br;q=0.5", "gzip"},
        {"brotli", ""},
        {"xgzip, abr", ""},
        {"BR", "br"},
        {"*", "br"},
        {"*;q=0", ""},
        {"gzip, *;q=0", "gzip"},
        {"identity", ""},
    };
    for (const char* path : {"/", "/Scores.php"}) {
        const bool page = std::string(path) == "/";
        for (const auto& r : rows) {
            const std::string target = page ? std::string(path) : ScoreTarget(PlayerPayload({"VVV", "Vi", {1, 1, 1}, {1, 1, 1}}), WUMPLET_KEYWORD, WUMPLET_GAME_NUMBER);
            HttpReply reply = RawRequest(server.port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: " +
                                                          r.acceptEncoding + "\r\nConnection: close\r\n\r\n");
            ASSERT_EQ(reply.status, 200) << path << " " << r.acceptEncoding;
            EXPECT_EQ(HeaderOf(reply, "Content-Encoding"), r.coding) << path << " " << r.acceptEncoding;
            EXPECT_EQ(HeaderOf(reply, "Vary"), "Accept-Encoding") << path << " " << r.acceptEncoding;
        }
    }
    // JSON always goes out plain, so it varies on nothing.
    HttpReply json = RawRequest(server.port, "GET /leaderboard.json HTTP/1.1\r\nAccept-Encoding: br\r\n\r\n");
    EXPECT_EQ(HeaderOf(json, "Content-Encoding"), "");
    EXPECT_EQ(HeaderOf(json, "Vary"), "");
}

}  // namespace

// OperationsTest.cpp: what an operator relies on, against the real server binary on both stores:
// /healthz and /metrics (read by promtool and by values that move as the test submits), the
// operators' listener kept off the public one, a clean stop under load, and a PostgreSQL database
// stopped or frozen under load and then back, with nothing acknowledged lost.
#include "Leaderboard.h"
#include "LoadSupport.h"
#include "ServerProcess.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using namespace LoadSupport;
using Series = std::map<std::string, double>;  // "name{labels}" -> value

const int LoadThreads = 12;
// The server answers a submission within 2 s while its database is gone; the margin is the
// shared machine's.
const auto RefusedWithin = std::chrono::seconds(3);
const int StopWithinMs = 5000;

// Every sample of an exposition; the comment lines are promtool's to judge.
Series ReadSeries(const std::string& text)
{
    Series series;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        size_t space = line.rfind(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        series[line.substr(0, space)] = atof(line.c_str() + space + 1);
    }
    return series;
}

// promtool's verdict on an exposition: "" when it is sound, else what promtool said.
std::string PromtoolProblems(const std::string& text)
{
    std::string dir = TestSupport::MakeTempDir("metrics");
    TestSupport::WriteFile(dir + "/metrics.txt", text);
    TestSupport::ShellResult r = TestSupport::RunShell("promtool check metrics < \"$1\"", {dir + "/metrics.txt"}, {}, 30000);
    TestSupport::RemoveTree(dir);
    return r.status == 0 ? "" : "promtool: " + r.out + r.err;
}

// A scrape of /metrics on `port`, held to promtool.
Series Scrape(int port)
{
    HttpReply r = Get(port, "/metrics");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << r.head;
    EXPECT_EQ(PromtoolProblems(r.body), "");
    return ReadSeries(r.body);
}

// A connection to the server from 127.1.x.y (as GetFrom picks it), or -1.
int ConnectFrom(int source, int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait = {10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (uint32_t)(source % 250 + 1));
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (sockaddr*)&from, sizeof from) == 0 && connect(s, (sockaddr*)&to, sizeof to) == 0) return s;
    close(s);
    return -1;
}

std::string RequestFor(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The stale mark is one member more, and only while the snapshot is stale: a current table keeps
// every byte it had.
TEST(StaleTableTest, TheJsonGainsOneMemberOnlyWhileStale)
{
    Scores::Leaders leaders;
    leaders.Update(0, {{"Ann", 30}, {"Bob", 20}});
    const std::time_t made = 1700000000;
    const std::string current = Scores::LeaderboardJson(leaders, made);
    EXPECT_EQ(current.find("stale"), std::string::npos);
    leaders.stale = true;
    std::string expected = current;
    expected.insert(expected.find("\"boards\":"), "\"stale\":true,");
    EXPECT_EQ(Scores::LeaderboardJson(leaders, made), expected);
    const std::string stalePage = Scores::LeaderboardPage(leaders, made);
    leaders.stale = false;
    EXPECT_EQ(stalePage, Scores::LeaderboardPage(leaders, made)) << "the page is left as it was";
}

class OperationsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(store.Create(GetParam())) << store.Problem(); }
    void TearDown() override
    {
        server.Stop();
        store.Remove();
    }
    StoreUnderTest store;
    ServerProcess server;
};

TEST_P(OperationsTest, HealthAndMetricsFollowWhatIsSubmitted)
{
    ASSERT_TRUE(server.Start(store.Location())) << server.Output();
    HttpReply health = Get(server.port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    const Series before = Scrape(server.port);
    const int submitted = 12;
    for (int i = 0; i < submitted; i++)
        EXPECT_EQ(GetFrom(i, server.port, SubmissionTarget("OPS", i, 100 + i)).status, 200);
    EXPECT_EQ(RawRequest(server.port, "NOT A REQUEST\r\n\r\n").status, 400);
    const Series after = Scrape(server.port);

    const struct {
        const char* series;
        double moved;
    } expected[] = {
        {"wumplet_scores_submissions_stored_total", submitted},
        {"wumplet_scores_requests_total{route=\"submit\",code=\"200\"}", submitted},
        {"wumplet_scores_store_batch_size_sum", submitted},
        {"wumplet_scores_refusals_total{reason=\"parse\"}", 1},
        {"wumplet_scores_refusals_total{reason=\"rate\"}", 0},
        {"wumplet_scores_requests_total{route=\"metrics\",code=\"200\"}", 1},  // the first scrape
        {"wumplet_scores_requests_total{route=\"healthz\",code=\"200\"}", 0},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(after.count(e.series)) << e.series;
        const double was = before.count(e.series) ? before.at(e.series) : 0;
        EXPECT_EQ(after.at(e.series) - was, e.moved) << e.series;
    }
    const double batches = after.at("wumplet_scores_store_batch_size_count") -
                           before.at("wumplet_scores_store_batch_size_count");
    EXPECT_GE(batches, 1);
    EXPECT_LE(batches, submitted);
    EXPECT_EQ(after.at("wumplet_scores_store_seconds_count") - before.at("wumplet_scores_store_seconds_count"), batches);
    EXPECT_GE(after.at("wumplet_scores_store_seconds_sum"), before.at("wumplet_scores_store_seconds_sum"));
    EXPECT_EQ(after.at("wumplet_scores_store_up"), 1);
    EXPECT_GE(after.at("wumplet_scores_open_connections"), 1);  // the scrape's own
    EXPECT_EQ(Get(server.port, "/leaderboard.json").body.find("stale"), std::string::npos);
}

// A stop under load: no new connection is taken, every request the server has begun to read is
// answered, whatever was answered 200 is stored, and the process is gone within 5 s.
TEST_P(OperationsTest, AStopUnderLoadFinishesWhatItBeganAndLosesNothing)
{
    ASSERT_TRUE(server.Start(store.Location())) << server.Output();
    Load load({server.port}, LoadThreads, "STOP");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200) >= 100; }, 30000));

    // Requests still arriving when the signal comes: half sent before it, the rest after.
    const int arriving = 3;
    std::vector<int> sockets;
    std::vector<std::string> requests;
    for (int i = 0; i < arriving; i++) {
        requests.push_back(RequestFor(SubmissionTarget("HALF", i, 500 + i)));
        sockets.push_back(ConnectFrom(40000 + i, server.port));
        ASSERT_GE(sockets.back(), 0);
        send(sockets.back(), requests[i].data(), requests[i].size() / 2, MSG_NOSIGNAL);
    }
    usleep(200 * 1000);  // the server has taken them and read the halves
    const auto signalled = LoadSupport::Clock::now();
    server.process.Kill(SIGTERM);
    usleep(200 * 1000);
    for (int i = 0; i < arriving; i++) {
        const std::string rest = requests[i].substr(requests[i].size() / 2);
        send(sockets[i], rest.data(), rest.size(), MSG_NOSIGNAL);
        EXPECT_EQ(ReadReply(sockets[i]).status, 200) << "a request begun before the stop was cut off";
    }
    EXPECT_TRUE(server.process.Wait(StopWithinMs)) << "still running 5 s after SIGTERM";
    const auto ended = LoadSupport::Clock::now();
    EXPECT_LE(ended - signalled, std::chrono::milliseconds(StopWithinMs));
    EXPECT_EQ(server.process.exitStatus, 0) << server.Output();
    server.process.pid = -1;
    load.Stop();

    EXPECT_GT(ExpectEveryAnsweredStored(store, load), 0);
    EXPECT_EQ(load.Count(0), 0) << "connections ended without a reply";
    for (int i = 0; i < arriving; i++)
        EXPECT_EQ(store.Count("SELECT COUNT(*) FROM scores WHERE board = 1 AND identity = '" + Identity("HALF", i) +
                              "' AND best = " + std::to_string(500 + i)), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, OperationsTest, ::testing::ValuesIn(StoreUnderTest::Kinds()));

class OperatorsListenerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.Create("sqlite")) << store.Problem(); }
    void TearDown() override
    {
        server.Stop();
        store.Remove();
    }
    // The port of the "health and metrics on" line.
    int AdminPort()
    {
        const std::string mark = "health and metrics on ";
        std::string out = server.Output();
        size_t at = out.find(mark);
        if (at == std::string::npos) return 0;
        size_t colon = out.find(':', at + mark.size());
        return colon == std::string::npos ? 0 : atoi(out.c_str() + colon + 1);
    }
    StoreUnderTest store;
    ServerProcess server;
};

// With --admin-listen, /healthz and /metrics answer there and only there, and nothing else does.
TEST_F(OperatorsListenerTest, HealthAndMetricsAnswerOnlyOnTheirOwnListener)
{
    ASSERT_TRUE(server.Start(store.Location(), {"--admin-listen", "127.0.0.1:0"})) << server.Output();
    int admin = 0;
    ASSERT_TRUE(TestSupport::WaitFor([&] { return (admin = AdminPort()) > 0; }, 5000)) << server.Output();
    ASSERT_NE(admin, server.port);
    const std::string submission = SubmissionTarget("ADMIN", 1, 10);
    const struct {
        bool onAdmin;
        std::string target;
        int status;
    } cases[] = {
        {false, "/healthz", 404},          {false, "/metrics", 404},     {false, "/leaderboard.json", 200},
        {false, submission, 200},          {true, "/healthz", 200},      {true, "/metrics", 200},
        {true, "/leaderboard.json", 404},  {true, "/", 404},             {true, submission, 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.onAdmin ? admin : server.port, c.target).status, c.status)
            << (c.onAdmin ? "admin " : "public ") << c.target;
    const Series seen = Scrape(admin);
    EXPECT_EQ(seen.at("wumplet_scores_requests_total{route=\"other\",code=\"404\"}"), 5);
    EXPECT_EQ(seen.at("wumplet_scores_submissions_stored_total"), 1);
}

// On the public listener /metrics takes the page rate, so it is no cheap way to load the server;
// /healthz never does, as a balancer asks often from one address.
TEST_F(OperatorsListenerTest, MetricsTakeThePageRateAndHealthNone)
{
    server.limits = {"--page-rate", "1", "--page-burst", "2", "--max-per-address", "1000000"};
    ASSERT_TRUE(server.Start(store.Location())) << server.Output();
    const struct {
        const char* target;
        int asked;
        int refused;
    } cases[] = {{"/healthz", 20, 0}, {"/metrics", 5, 3}};
    for (const auto& c : cases) {
        int refused = 0;
        for (int i = 0; i < c.asked; i++) refused += Get(server.port, c.target).status == 429;
        EXPECT_EQ(refused, c.refused) << c.target;
    }
}

// Each way the front door turns a client away moves its own reason and no other.
TEST_F(OperatorsListenerTest, RefusalsAreCountedByReason)
{
    server.limits = {"--max-per-address", "2", "--submit-rate", "1", "--submit-burst", "1", "--request-deadline", "1"};
    ASSERT_TRUE(server.Start(store.Location())) << server.Output();
    const int port = server.port;
    const struct {
        const char* reason;
        std::function<void()> refuse;
    } cases[] = {
        {"parse", [&] { EXPECT_EQ(RawRequest(port, "NOT A REQUEST\r\n\r\n").status, 400); }},
        {"rate",
         [&] {
             EXPECT_EQ(GetFrom(7, port, SubmissionTarget("RATE", 1, 5)).status, 200);
             EXPECT_EQ(GetFrom(7, port, SubmissionTarget("RATE", 2, 5)).status, 429);
         }},
        {"deadline",
         [&] {
             int silent = ConnectFrom(8, port);
             ASSERT_GE(silent, 0);
             EXPECT_EQ(ReadReply(silent).status, 0);  // closed at its deadline without a word
         }},
        {"caps",
         [&] {
             int held[2] = {ConnectFrom(9, port), ConnectFrom(9, port)};
             usleep(100 * 1000);
             int third = ConnectFrom(9, port);
             ASSERT_GE(third, 0);
             EXPECT_EQ(ReadReply(third).status, 0);
             for (int s : held) close(s);
         }},
    };
    const char* const reasons[] = {"caps", "rate", "deadline", "parse"};
    for (const auto& c : cases) {
        const Series before = Scrape(port);
        c.refuse();
        usleep(100 * 1000);  // the held connections' ends reach the server
        const Series after = Scrape(port);
        for (const char* r : reasons) {
            const std::string name = std::string("wumplet_scores_refusals_total{reason=\"") + r + "\"}";
            EXPECT_EQ(after.at(name) - before.at(name), std::string(r) == c.reason ? 1 : 0)
                << "refused for " << c.reason << ", counted as " << r;
        }
    }
}

// The database goes away under load, by an ordinary stop or frozen as a vanished host leaves it
// (over the local socket and over TCP, where the system still takes the packets but nothing answers),
// and comes back: meanwhile submissions hear 503 within the deadline, health says 503, the table
// is still served and marked stale; afterwards everything recovers by itself, nothing answered 200
// is missing.
class DatabaseGoneTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (StoreUnderTest::Kinds().size() < 2) GTEST_SKIP() << "this build has no PostgreSQL store";
        ASSERT_TRUE(store.Create("postgresql")) << store.Problem();
    }
    void TearDown() override
    {
        server.Stop();
        store.Remove();
    }
    bool Frozen() const { return GetParam().rfind("frozen", 0) == 0; }
    bool Fail() { return Frozen() ? store.FreezeDatabase(true) : store.StopDatabase(); }
    bool Recover() { return Frozen() ? store.FreezeDatabase(false) : store.RestartDatabase(); }
    // The cluster's local socket, or over TCP to its loopback address for the ways that end in "tcp".
    std::string Location() const
    {
        std::string url = store.Location();
        const size_t host = url.find("host=");
        if (GetParam().size() < 3 || GetParam().compare(GetParam().size() - 3, 3, "tcp") != 0 || host == std::string::npos)
            return url;
        return url.replace(host, url.find('&', host) - host, "host=127.0.0.1");
    }
    StoreUnderTest store;
    ServerProcess server;
};

TEST_P(DatabaseGoneTest, SubmissionsAreRefusedInTimeAndRecoverWithNothingLost)
{
    ASSERT_TRUE(server.Start(Location())) << server.Output();
    // A second server ranking only verified runs: a claim above its runs first reads the runs other
    // servers kept, which must not hold its answer up when the database is gone.
    ServerProcess verifying;
    verifying.ranking.clear();
    ASSERT_TRUE(verifying.Start(Location())) << verifying.Output();
    Load load({server.port}, LoadThreads, "GONE");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200) >= 100; }, 30000));

    ASSERT_TRUE(Fail()) << store.Problem();
    const auto gone = LoadSupport::Clock::now();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return Get(server.port, "/healthz").status == 503; }, 5000));
    const auto asked = LoadSupport::Clock::now();
    HttpReply json = Get(server.port, "/leaderboard.json");
    EXPECT_LT(LoadSupport::Clock::now() - asked, std::chrono::seconds(1)) << "the table waited for the database";
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.body.find("\"stale\":true,"), std::string::npos) << json.body;
    EXPECT_NE(json.body.find("\"name\":\"Load"), std::string::npos) << "the last standings are shown";
    EXPECT_EQ(Get(server.port, "/leaderboard").status, 200);
    HttpReply refused = Get(server.port, SubmissionTarget("ASK", 1, 1));
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.head.find("Retry-After: 2\r\n"), std::string::npos) << refused.head;
    EXPECT_EQ(Scrape(server.port).at("wumplet_scores_store_up"), 0);
    for (int i = 0; i < 3; i++) {
        const auto claimed = LoadSupport::Clock::now();
        EXPECT_EQ(Get(verifying.port, SubmissionTarget("CLAIM", i, 100 + i)).status, 503);
        EXPECT_LE(LoadSupport::Clock::now() - claimed, RefusedWithin) << "a claim above its runs waited on the database";
    }
    TestSupport::WaitFor([&] { return LoadSupport::Clock::now() - gone > std::chrono::seconds(4); }, 10000);
    const auto recovering = LoadSupport::Clock::now();

    int answeredWhileGone = 0;
    LoadSupport::Clock::duration longest{};
    for (const Load::Sent& s : load.All()) {
        if (s.ended < gone || s.ended > recovering) continue;
        if (s.began >= gone) {
            EXPECT_EQ(s.status, 503) << "submission " << s.number << " while the database was gone";
            answeredWhileGone++;
        }
        longest = std::max(longest, s.ended - std::max(s.began, gone));
    }
    EXPECT_GT(answeredWhileGone, 10);
    EXPECT_LE(longest, RefusedWithin) << "a submission waited on the database past the deadline";

    ASSERT_TRUE(Recover()) << store.Problem();
    const auto back = LoadSupport::Clock::now();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return load.Count(200, back) >= 100; }, 30000))
        << server.Output().substr(std::max<size_t>(server.Output().size(), 3000) - 3000);
    EXPECT_EQ(Get(server.port, "/healthz").status, 200);
    EXPECT_EQ(Get(server.port, "/leaderboard.json").body.find("stale"), std::string::npos);
    load.Stop();
    EXPECT_TRUE(verifying.Stop());
    EXPECT_GT(ExpectEveryAnsweredStored(store, load), 0);
    // One line a second for an error that repeats, not one per refused submission.
    const std::string out = server.Output();
    int logged = 0;
    for (size_t at = 0; (at = out.find("wumplet-scores: database: ", at)) != std::string::npos; at++) logged++;
    EXPECT_LE(logged, 40);
    EXPECT_LT(logged, load.Count(503));
    printf("longest answer while the database was %s: %.0f ms\n", GetParam().c_str(),
           std::chrono::duration<double, std::milli>(longest).count());
}

INSTANTIATE_TEST_SUITE_P(Ways, DatabaseGoneTest, ::testing::Values("stopped", "frozen", "frozen-tcp"));

}  // namespace

// HaproxyTest.cpp: the scale-out deployment as docs/OPERATING.md gives it, run for real: Debian's
// HAProxy with docs/haproxy.cfg (its addresses swapped for loopback ports) in front of two servers
// on one PostgreSQL database. Per-client limits hold through the proxy, and a server killed under
// load is routed around, loses nothing it acknowledged, and rejoins once started again.
#include "LoadSupport.h"
#include "ServerProcess.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {

using namespace LoadSupport;

const char* const Haproxy = "/usr/sbin/haproxy";
// The configuration's check interval times the failed checks that take a server out, with the
// shared machine's margin.
const auto RoutedAroundWithin = std::chrono::seconds(3);
// Lines of the configuration that belong to a real host (its log and admin sockets, its chroot and
// user, a daemon, the connection cap that the descriptor limit must allow), not to a proxy the test runs.
const char* const HostOnly[] = {"log", "stats", "chroot", "user", "group", "daemon", "maxconn"};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// docs/haproxy.cfg for this test: host-only lines left out, the proxy and both servers on loopback.
std::string TestConfiguration(int proxy, const int servers[2])
{
    std::istringstream in(TestSupport::ReadFile(TestSupport::SourceDir() + "/docs/haproxy.cfg"));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        bool hostOnly = false;
        for (const char* h : HostOnly) hostOnly = hostOnly || first == h;
        if (!hostOnly) out += line + "\n";
    }
    out = Replaced(out, "bind :80", "bind 127.0.0.1:" + std::to_string(proxy));
    out = Replaced(out, "10.0.0.11:8080", "127.0.0.1:" + std::to_string(servers[0]));
    return Replaced(out, "10.0.0.12:8080", "127.0.0.1:" + std::to_string(servers[1]));
}

// The count of one series in the server's /metrics, -1 when it cannot be read.
double MetricOf(int port, const std::string& series)
{
    HttpReply r = Get(port, "/metrics");
    size_t at = r.status == 200 ? r.body.find("\n" + series + " ") : std::string::npos;
    return at == std::string::npos ? (r.status == 200 ? 0 : -1) : atof(r.body.c_str() + at + series.size() + 2);
}

const std::string HealthChecks = "wumplet_scores_requests_total{route=\"healthz\",code=\"200\"}";
const std::string Stored = "wumplet_scores_requests_total{route=\"submit\",code=\"200\"}";
const std::string Connections = "wumplet_scores_connections_total";

class HaproxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (StoreUnderTest::Kinds().size() < 2) GTEST_SKIP() << "this build has no PostgreSQL store";
        if (access(Haproxy, X_OK) != 0) GTEST_SKIP() << "needs HAProxy (apt-get install haproxy)";
        ASSERT_TRUE(store.Create("postgresql")) << store.Problem();
        dir = TestSupport::MakeTempDir("haproxy");
    }
    void TearDown() override
    {
        if (proxy.pid > 0) proxy.Kill(SIGTERM), proxy.Wait(10000);
        for (ServerProcess& s : servers) s.Stop();
        store.Remove();
        if (!dir.empty()) TestSupport::RemoveTree(dir);
    }
    // Both servers (trusting the proxy's address, with `limits`) and the proxy, with both servers
    // in its rotation.
    void Deploy(const std::vector<std::string>& limits)
    {
        for (int i = 0; i < 2; i++) {
            ports[i] = FreeLoopbackPort();
            servers[i].limits = limits;
            ASSERT_TRUE(StartServer(i)) << servers[i].Output();
        }
        proxyPort = FreeLoopbackPort();
        ASSERT_TRUE(TestSupport::WriteFile(dir + "/haproxy.cfg", TestConfiguration(proxyPort, ports)));
        proxy = TestSupport::Spawn({Haproxy, "-db", "-f", dir + "/haproxy.cfg"}, {});
        ASSERT_GT(proxy.pid, 0);
        for (int i = 0; i < 2; i++) ASSERT_TRUE(InRotation(i)) << proxy.Out() << proxy.Err();
    }
    bool StartServer(int i)
    {
        return servers[i].Start(store.Location(), {"--trusted-proxy", "127.0.0.1"},
                                "127.0.0.1:" + std::to_string(ports[i]));
    }
    // The proxy's checks have found server `i` healthy as often as it takes to send it requests.
    bool InRotation(int i)
    {
        const double before = MetricOf(ports[i], HealthChecks);
        return TestSupport::WaitFor([&] { return MetricOf(ports[i], HealthChecks) >= before + 2; }, 10000);
    }

    StoreUnderTest store;
    std::string dir;
    ServerProcess servers[2];
    int ports[2] = {};
    int proxyPort = 0;
    TestSupport::Process proxy;
};

// The guide shows the configuration this test runs, line for line (indented in its list).
TEST(OperatingGuideTest, ShowsTheTestedHaproxyConfiguration)
{
    std::istringstream cfg(TestSupport::ReadFile(TestSupport::SourceDir() + "/docs/haproxy.cfg"));
    std::string shown;
    for (std::string line; std::getline(cfg, line);) shown += (line.empty() ? "" : "   ") + line + "\n";
    ASSERT_GT(shown.size(), 100u);
    EXPECT_NE(TestSupport::ReadFile(TestSupport::SourceDir() + "/docs/OPERATING.md").find("```\n" + shown + "   ```"),
              std::string::npos);
}

// The proxy speaks for every client, yet each client keeps a rate bucket of its own.
TEST_F(HaproxyTest, PerClientLimitsHoldThroughTheProxy)
{
    Deploy({"--submit-rate", "1", "--submit-burst", "2", "--max-per-address", "1000000"});
    const struct {
        int source;
        int sent;
        bool limited;  // some of them refused with 429
    } clients[] = {{11, 8, true}, {12, 2, false}, {13, 2, false}};
    for (const auto& c : clients) {
        int ok = 0, limited = 0;
        for (int n = 0; n < c.sent; n++) {
            const int status = GetFrom(c.source, proxyPort, SubmissionTarget("RATE", c.source * 100 + n, 10)).status;
            ok += status == 200;
            limited += status == 429;
        }
        EXPECT_EQ(ok + limited, c.sent) << "client " << c.source;
        EXPECT_EQ(limited > 0, c.limited) << "client " << c.source << ": " << limited << " refused";
        // Two servers, a burst of two each.
        EXPECT_LE(ok, 4) << "client " << c.source;
    }
}

// Clients that each send one request and close, as the game does, still reach the servers over
// connections the proxy keeps: far fewer connections than requests, every answer right, every
// client's own bucket kept.
TEST_F(HaproxyTest, TheProxySendsOneRequestClientsOverConnectionsItKeeps)
{
    Deploy({"--submit-rate", "1", "--submit-burst", "2", "--max-per-address", "1000000"});
    const double before = MetricOf(ports[0], Connections) + MetricOf(ports[1], Connections);
    const int clients = 50, each = 6;  // each client past its burst on both servers
    int ok = 0, limited = 0, other = 0;
    for (int n = 0; n < clients * each; n++) {
        const int client = 20 + n % clients;
        const int status = GetFrom(client, proxyPort, SubmissionTarget("REUSE", n, 10 + n)).status;
        (status == 200 ? ok : status == 429 ? limited : other)++;
    }
    const double after = MetricOf(ports[0], Connections) + MetricOf(ports[1], Connections);
    EXPECT_EQ(other, 0);
    // Two servers, a burst of two each, per client: the rest refused, wherever it went.
    EXPECT_LE(ok, clients * 4);
    EXPECT_GE(limited, clients * (each - 4));
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM scores WHERE identity LIKE 'REUSE%' AND board = 1"), ok);
    // The proxy's health checks come on connections of their own, two a second for each server;
    // the requests, on a handful.
    EXPECT_LT(after - before, clients * each / 4) << "the proxy opened a connection per request";
    printf("%d requests through the proxy took %.0f connections to the servers\n", clients * each, after - before);
}

// The database all servers share is frozen: every server fails its check, and the proxy sends to
// them as backups, so the table is still read (marked stale) and a submission hears 503 from the
// server itself, in time. Thawed, both servers are checked back in and store again.
TEST_F(HaproxyTest, WithTheDatabaseGoneTheTableIsStillServedThroughTheProxy)
{
    Deploy({"--submit-rate", "0", "--page-rate", "0", "--max-per-address", "1000000"});
    ASSERT_EQ(GetFrom(1, proxyPort, SubmissionTarget("SHOWN", 1, 77)).status, 200);
    ASSERT_TRUE(store.FreezeDatabase(true)) << store.Problem();
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(TestSupport::WaitFor([&] { return Get(ports[i], "/healthz").status == 503; }, 5000));
    usleep(1500 * 1000);  // past two failed checks of each
    Answer json = GetFrom(2, proxyPort, "/leaderboard.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.body.find("\"stale\":true,"), std::string::npos) << json.body;
    EXPECT_NE(json.body.find("\"score\":77"), std::string::npos) << json.body;
    const auto asked = LoadSupport::Clock::now();
    Answer refused = GetFrom(3, proxyPort, SubmissionTarget("SHOWN", 2, 78));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "try again later\n") << "the proxy's own 503, not the server's";
    EXPECT_LE(LoadSupport::Clock::now() - asked, RoutedAroundWithin);
    ASSERT_TRUE(store.FreezeDatabase(false)) << store.Problem();
    for (int i = 0; i < 2; i++) EXPECT_TRUE(InRotation(i));
    EXPECT_TRUE(TestSupport::WaitFor(
        [&] { return GetFrom(4, proxyPort, SubmissionTarget("SHOWN", 3, 79)).status == 200; }, 10000));
}

// kill -9 of one server under load: the proxy stops sending to it within its check interval, what
// was acknowledged stays stored, and the server started again rejoins.
TEST_F(HaproxyTest, AServerKilledUnderLoadIsRoutedAroundAndRejoins)
{
    Deploy({"--submit-rate", "0", "--page-rate", "0", "--max-per-address", "1000000"});
    Load load({proxyPort}, 12, "HAP");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200) >= 200; }, 30000));
    servers[0].Kill();
    const auto killed = LoadSupport::Clock::now();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200, killed + RoutedAroundWithin) >= 200; }, 30000));
    int failedAfter = 0, failedDuring = 0;
    for (const Load::Sent& s : load.All()) {
        if (s.status == 200 || s.ended < killed) continue;
        (s.began >= killed + RoutedAroundWithin ? failedAfter : failedDuring)++;
    }
    EXPECT_EQ(failedAfter, 0) << "requests failed after the proxy should have routed around the server";
    // At most those the killed server held; the proxy retries the others elsewhere.
    EXPECT_LE(failedDuring, 12);

    ASSERT_TRUE(StartServer(0)) << servers[0].Output();
    EXPECT_TRUE(InRotation(0));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return MetricOf(ports[0], Stored) >= 20; }, 10000))
        << "the restarted server gets no submissions";
    load.Stop();
    EXPECT_GT(ExpectEveryAnsweredStored(store, load), 0);
    printf("failed while the proxy found the server gone: %d\n", failedDuring);
}

}  // namespace

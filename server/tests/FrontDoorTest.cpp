// FrontDoorTest.cpp: the real wumplet-scores binary under hostile clients on loopback, each kind
// while normal players submit and read the page, and its per-address limits. Hostile connections
// come from their own addresses in 127.0.0.0/8, so the normal players on 127.0.0.1 are never
// caught by a limit meant for someone else.
#include "ServerProcess.h"
#include "BuildConfig.h"
#include "StoreUnderTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;
const char* const NormalAddress = "127.0.0.1";
// Closing is checked this close to the deadline, each way: the server looks at its deadlines on a
// timer, and this machine is shared.
const double LateSlack = 1.5;
const double EarlySlack = 0.3;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void AllowDescriptors(rlim_t n)
{
    rlimit r;
    getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < n) {
        r.rlim_cur = std::min(n, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// A TCP connection to the server from `source` (an address in 127.0.0.0/8); -1 when refused.
int ConnectFrom(const std::string& source, int port, int timeoutMs = 5000)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait = {timeoutMs / 1000, timeoutMs % 1000 * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &a.sin_addr);
    if (bind(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        return -1;
    }
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// True once the server has closed its side (its FIN or a reset has arrived).
bool ClosedByServer(int fd)
{
    pollfd p = {fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// One exchange from `source`: the request as given, then everything up to the server's close.
HttpReply RequestFrom(const std::string& source, int port, const std::string& text, int timeoutMs = 5000)
{
    HttpReply reply;
    int s = ConnectFrom(source, port, timeoutMs);
    if (s < 0) return reply;
    send(s, text.data(), text.size(), MSG_NOSIGNAL);
    return ReadReply(s);
}

std::string GetText(const std::string& target, const std::string& extraHeaders = "")
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "Connection: close\r\n\r\n";
}

std::string SubmissionFor(const std::string& identity, int score = 100)
{
    std::string s = std::to_string(score);
    return ScoreTarget(identity + "{Front door  {4127{0001{0000{" + s + "{" + s + "{1{1{1{1{ZARN{", Keyword, Game);
}

std::string HeaderValue(const HttpReply& r, const std::string& name)
{
    size_t at = r.head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return r.head.substr(at, r.head.find("\r\n", at) - at);
}

// Players who submit and read the page, one request after another, each of which must be
// answered well before any hostile client's deadline.
class NormalPlayers {
public:
    NormalPlayers(int port, int answerWithinMs) : port_(port), within_(answerWithinMs)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~NormalPlayers() { Finish(); }
    void Finish()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int answered = 0, failed = 0;
    std::string firstFailure;

private:
    void Run()
    {
        for (int i = 0; !stop_; i++) {
            std::string id = "NP" + std::string(1, (char)('A' + i / 26 % 26)) + (char)('A' + i % 26);
            std::string text = GetText(i % 2 ? "/leaderboard" : SubmissionFor(id, 1000 + i));
            HttpReply r = RequestFrom(NormalAddress, port_, text, within_);
            if (r.status == 200) answered++;
            else if (failed++ == 0) firstFailure = "request " + std::to_string(i) + " got status " + std::to_string(r.status);
            usleep(20 * 1000);
        }
    }
    int port_, within_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What a hostile client does once connected.
enum class Behaviour {
    DripHeader,   // a request header, one byte at a time, never finished
    DripBody,     // a whole header announcing a body, then the body one byte at a time
    Silent,       // nothing at all
    NeverReads,   // a whole request, then never reads the reply
};

struct Hostile {
    const char* what;
    Behaviour behaviour;
    int connections;
    int addresses;     // spread over 127.0.0.(10 + k), k < addresses
    int held;          // how many the server should keep until their deadline (-1: all)
};

const std::string DripHeaderText = "GET /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4000, 'a');
// GET and HEAD may carry no body at all: a body is dripped on a method that may.
const std::string DripBodyHead = "POST /leaderboard HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n";

struct Victim {
    int fd = -1;
    Clock::time_point connected;
    double closedAfter = -1;  // seconds from the connect to the server's close
    size_t sent = 0;
};

// Opens the connections of a hostile kind and keeps them doing what they do, sending one byte per
// connection every `dripSeconds`, until the server has closed all of them or `limitSeconds` pass.
std::vector<Victim> RunHostile(const Hostile& h, int port, double dripSeconds, double limitSeconds)
{
    std::vector<Victim> victims(h.connections);
    for (int i = 0; i < h.connections; i++) {
        Victim& v = victims[i];
        v.fd = ConnectFrom("127.0.0." + std::to_string(10 + i % h.addresses), port);
        v.connected = Clock::now();
        if (v.fd < 0) {
            v.closedAfter = 0;
            continue;
        }
        fcntl(v.fd, F_SETFL, O_NONBLOCK);
        if (h.behaviour == Behaviour::DripBody) v.sent = send(v.fd, DripBodyHead.data(), DripBodyHead.size(), MSG_NOSIGNAL);
        if (h.behaviour == Behaviour::NeverReads) {
            const std::string text = GetText("/leaderboard");
            send(v.fd, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point nextDrip = start;
    while (Since(start) < limitSeconds) {
        bool open = false;
        const bool drip = Clock::now() >= nextDrip;
        if (drip) nextDrip += std::chrono::milliseconds((int)(dripSeconds * 1000));
        for (Victim& v : victims) {
            if (v.closedAfter >= 0) continue;
            if (ClosedByServer(v.fd)) {
                v.closedAfter = Since(v.connected);
                close(v.fd);
                continue;
            }
            open = true;
            if (!drip) continue;
            const char* byte = h.behaviour == Behaviour::DripHeader ? &DripHeaderText[v.sent % DripHeaderText.size()]
                             : h.behaviour == Behaviour::DripBody  ? "x"
                                                                   : nullptr;
            if (byte && send(v.fd, byte, 1, MSG_NOSIGNAL) == 1) v.sent++;
        }
        if (!open) break;
        usleep(20 * 1000);
    }
    for (Victim& v : victims)
        if (v.closedAfter < 0) close(v.fd);
    return victims;
}

class FrontDoorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AllowDescriptors(8192);
        ASSERT_TRUE(store.Create("sqlite")) << store.Problem();
    }
    void TearDown() override
    {
        server.Stop();
        store.Remove();
    }
    void StartServer(const std::vector<std::string>& limits, const std::vector<std::string>& extra = {})
    {
        server.limits = limits;
        ASSERT_TRUE(server.Start(store.Location(), extra)) << server.Output();
    }
    int Rows(const std::string& identity)
    {
        return store.Count("SELECT COUNT(*) FROM scores WHERE identity = '" + identity + "'");
    }

    StoreUnderTest store;
    ServerProcess server;
};

TEST_F(FrontDoorTest, HostileClientsAreClosedAtTheirDeadlineWhilePlayersAreAnswered)
{
    const int deadline = 3;
    const double drip = 0.5;  // far below the deadline: only a deadline for the whole request ends them
    // Normal players: rates off, but the per-address connection cap at its default.
    StartServer({"--submit-rate", "0", "--page-rate", "0", "--request-deadline", std::to_string(deadline)});
    const Hostile table[] = {
        {"header dripped", Behaviour::DripHeader, 20, 1, -1},
        {"body dripped", Behaviour::DripBody, 20, 1, -1},
        {"connect and say nothing", Behaviour::Silent, 20, 1, -1},
        {"reply never read", Behaviour::NeverReads, 20, 1, 0},
        {"1,000 idle from one address", Behaviour::Silent, 1000, 1, 32},
        {"1,000 slow over 40 addresses", Behaviour::DripHeader, 1000, 40, -1},
    };
    for (const Hostile& h : table) {
        NormalPlayers players(server.port, 1000 * deadline / 2);
        std::vector<Victim> victims = RunHostile(h, server.port, drip, deadline + LateSlack + 3);
        players.Finish();
        EXPECT_EQ(players.failed, 0) << h.what << ": " << players.firstFailure;
        EXPECT_GT(players.answered, 0) << h.what;

        int held = 0, late = 0;
        double latest = 0;
        for (const Victim& v : victims) {
            if (v.closedAfter < 0 || v.closedAfter > deadline + LateSlack) late++;
            if (v.closedAfter >= deadline - EarlySlack) held++;
            latest = std::max(latest, v.closedAfter);
        }
        EXPECT_EQ(late, 0) << h.what << ": the last one was closed after " << latest << " s";
        EXPECT_EQ(held, h.held < 0 ? h.connections : h.held) << h.what;
    }
    // Still serving, and the players' submissions were all kept.
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard.json")).status, 200);
    EXPECT_GT(store.Count("SELECT COUNT(*) FROM scores WHERE identity LIKE 'NP%'"), 0);
}

TEST_F(FrontDoorTest, TheDefaultDeadlineIsTenSecondsForTheWholeRequest)
{
    StartServer({});
    const double drip = 4;  // one byte every 4 s never reaches a deadline that counts per receive
    const Hostile table[] = {
        {"header dripped", Behaviour::DripHeader, 4, 1, -1},
        {"connect and say nothing", Behaviour::Silent, 4, 1, -1},
    };
    std::vector<Victim> victims[2];
    std::thread other([&] { victims[1] = RunHostile(table[1], server.port, drip, 10 + LateSlack + 2); });
    victims[0] = RunHostile(table[0], server.port, drip, 10 + LateSlack + 2);
    other.join();
    for (int k = 0; k < 2; k++)
        for (const Victim& v : victims[k]) {
            EXPECT_GE(v.closedAfter, 10 - EarlySlack) << table[k].what;
            EXPECT_LE(v.closedAfter, 10 + LateSlack) << table[k].what;
        }
}

TEST_F(FrontDoorTest, TheThirtyThirdConnectionOfOneAddressIsClosedOthersAreServed)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"});
    const std::string crowded = "127.0.0.5";
    std::vector<int> held;
    for (int i = 0; i < 32; i++) held.push_back(ConnectFrom(crowded, server.port));
    int extra = ConnectFrom(crowded, server.port);
    ASSERT_GE(extra, 0) << "the system takes the connection; the server closes it";
    EXPECT_TRUE(TestSupport::WaitFor([&] { return ClosedByServer(extra); }, 2000));
    close(extra);
    for (int fd : held) EXPECT_FALSE(ClosedByServer(fd)) << "one of the first 32 was closed";
    EXPECT_EQ(RequestFrom(crowded, server.port, GetText("/leaderboard")).status, 0) << "a 33rd is served";
    EXPECT_EQ(RequestFrom("127.0.0.6", server.port, GetText("/leaderboard")).status, 200);
    close(held.back());
    held.pop_back();
    EXPECT_TRUE(TestSupport::WaitFor(
        [&] { return RequestFrom(crowded, server.port, GetText("/leaderboard")).status == 200; }, 2000))
        << "a place freed is a place to take";
    for (int fd : held) close(fd);
}

TEST_F(FrontDoorTest, PastTheTotalTheOldestIdleConnectionMakesRoom)
{
    const int total = 40;
    StartServer({"--submit-rate", "0", "--page-rate", "0", "--max-connections", std::to_string(total)});
    std::vector<int> idle;
    for (int i = 0; i < total; i++) {
        idle.push_back(ConnectFrom("127.0.0." + std::to_string(20 + i / 10), server.port));
        usleep(5000);  // a clear order of age
    }
    usleep(300 * 1000);
    for (int fd : idle) ASSERT_FALSE(ClosedByServer(fd));
    // Five more, then a player: each closes the oldest idle one.
    for (int i = 0; i < 5; i++) idle.push_back(ConnectFrom("127.0.0.30", server.port));
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard")).status, 200);
    usleep(300 * 1000);
    for (size_t i = 0; i < idle.size(); i++)
        EXPECT_EQ(ClosedByServer(idle[i]), i < 6) << "connection " << i;
    for (int fd : idle) close(fd);
}

TEST_F(FrontDoorTest, TheTwentyFirstSubmissionInASecondWaitsAndTheStoreIsUntouched)
{
    StartServer({});  // 10 a second, 20 at once
    const std::string player = "127.0.0.7";
    // Twenty-one at once, each on its own connection with its own identity: all connected first,
    // then the requests sent back to back, so they reach the server within a fraction of the
    // tenth of a second that would earn a new token.
    std::vector<int> sockets;
    for (int i = 0; i < 21; i++) sockets.push_back(ConnectFrom(player, server.port));
    for (int i = 0; i < 21; i++) {
        const std::string text = GetText(SubmissionFor("RATE" + std::string(1, (char)('A' + i))));
        ASSERT_EQ(send(sockets[i], text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size());
    }
    std::vector<HttpReply> replies(21);
    for (int i = 0; i < 21; i++) replies[i] = ReadReply(sockets[i]);
    std::vector<int> refused;
    for (int i = 0; i < 21; i++) {
        const std::string id = "RATE" + std::string(1, (char)('A' + i));
        if (replies[i].status == 429) {
            refused.push_back(i);
            EXPECT_EQ(HeaderValue(replies[i], "Retry-After"), "1");
            EXPECT_EQ(replies[i].body.find("[-\r\nData-]"), std::string::npos);
            EXPECT_EQ(Rows(id), 0) << id << " was refused but stored";
        } else {
            EXPECT_EQ(replies[i].status, 200) << i;
            EXPECT_EQ(Rows(id), 3) << id;
        }
    }
    ASSERT_EQ(refused.size(), 1u);
    // The page has its own bucket, and another address its own submissions.
    EXPECT_EQ(RequestFrom(player, server.port, GetText("/leaderboard")).status, 200);
    EXPECT_EQ(RequestFrom("127.0.0.8", server.port, GetText(SubmissionFor("OTHER"))).status, 200);
    // A second later the refused one goes through.
    sleep(1);
    const std::string id = "RATE" + std::string(1, (char)('A' + refused[0]));
    EXPECT_EQ(RequestFrom(player, server.port, GetText(SubmissionFor(id))).status, 200);
    EXPECT_EQ(Rows(id), 3);
}

TEST_F(FrontDoorTest, ThePageHasItsOwnLooserLimit)
{
    StartServer({});  // 30 a second, 60 at once
    const std::string reader = "127.0.0.9";
    for (int i = 0; i < 60; i++) ASSERT_EQ(RequestFrom(reader, server.port, GetText("/leaderboard.json")).status, 200) << i;
    HttpReply busy;
    for (int i = 0; i < 10 && busy.status != 429; i++) busy = RequestFrom(reader, server.port, GetText("/"));
    EXPECT_EQ(busy.status, 429);
    EXPECT_EQ(HeaderValue(busy, "Retry-After"), "1");
    // Submissions are counted apart.
    EXPECT_EQ(RequestFrom(reader, server.port, GetText(SubmissionFor("PAGER"))).status, 200);
}

TEST_F(FrontDoorTest, ForwardedForNamesTheClientOnlyFromATrustedProxy)
{
    const std::string proxy = "127.0.0.2", stranger = "127.0.0.3";
    StartServer({"--submit-rate", "1", "--submit-burst", "2", "--page-rate", "0"}, {"--trusted-proxy", proxy});
    auto submit = [&](const std::string& from, const std::string& client, const std::string& id) {
        return RequestFrom(from, server.port, GetText(SubmissionFor(id), "X-Forwarded-For: " + client + "\r\n")).status;
    };
    // Behind the proxy, each client has its own bucket.
    EXPECT_EQ(submit(proxy, "198.51.100.1", "XFFA"), 200);
    EXPECT_EQ(submit(proxy, "198.51.100.1", "XFFB"), 200);
    EXPECT_EQ(submit(proxy, "198.51.100.1", "XFFC"), 429);
    EXPECT_EQ(submit(proxy, "198.51.100.2", "XFFD"), 200);
    // From anyone else the header changes nothing: one bucket, the peer's.
    EXPECT_EQ(submit(stranger, "198.51.100.3", "XFFE"), 200);
    EXPECT_EQ(submit(stranger, "198.51.100.4", "XFFF"), 200);
    EXPECT_EQ(submit(stranger, "198.51.100.5", "XFFG"), 429);
    // Refusals are logged under the address the request stands for.
    const std::string bad = GetText("/Scores.php?Game=4127&Score=x", "X-Forwarded-For: 198.51.100.9\r\n");
    EXPECT_EQ(RequestFrom(proxy, server.port, bad).status, 400);
    EXPECT_EQ(RequestFrom("127.0.0.4", server.port, bad).status, 400);
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        std::string out = server.Output();
        return out.find("refused 198.51.100.9:") != std::string::npos && out.find("refused 127.0.0.4:") != std::string::npos;
    }, 3000)) << server.Output();
}

}  // namespace

namespace {

TEST_F(FrontDoorTest, IPv6ClientsBehindAProxyShareTheBucketsOfTheirPrefix)
{
    const std::string proxy = "127.0.0.2";
    auto submit = [&](const std::string& client, const std::string& id) {
        return RequestFrom(proxy, server.port, GetText(SubmissionFor(id), "X-Forwarded-For: " + client + "\r\n")).status;
    };
    const std::vector<std::string> rates = {"--submit-rate", "1", "--submit-burst", "2", "--page-rate", "0"};
    StartServer(rates, {"--trusted-proxy", proxy});
    // Three addresses of one /64: one host, one bucket of two.
    EXPECT_EQ(submit("2001:db8:1:2::1", "SIXA"), 200);
    EXPECT_EQ(submit("2001:db8:1:2::2", "SIXB"), 200);
    EXPECT_EQ(submit("2001:db8:1:2:ffff::3", "SIXC"), 429);
    EXPECT_EQ(Rows("SIXC"), 0);
    EXPECT_EQ(submit("2001:db8:1:3::1", "SIXD"), 200) << "the next /64 is another client";
    // Link-local clients are each themselves, never all on one empty address.
    EXPECT_EQ(submit("fe80::1%eth0", "SIXE"), 200);
    EXPECT_EQ(submit("fe80::2%eth0", "SIXF"), 200);
    EXPECT_EQ(submit("fe80::3%eth0", "SIXG"), 200);
    server.Stop();

    // The prefix is a setting: at 128 bits every address is its own client again.
    StartServer(rates, {"--trusted-proxy", proxy, "--ipv6-prefix", "128"});
    EXPECT_EQ(submit("2001:db8:1:2::1", "SIXH"), 200);
    EXPECT_EQ(submit("2001:db8:1:2::1", "SIXI"), 200);
    EXPECT_EQ(submit("2001:db8:1:2::1", "SIXJ"), 429);
    EXPECT_EQ(submit("2001:db8:1:2::2", "SIXK"), 200);
}

TEST_F(FrontDoorTest, TheIpv6PrefixFlagTakesOnlyBitCounts)
{
    for (const char* bad : {"0", "129", "64x", ""}) {
        ServerProcess refused;
        EXPECT_FALSE(refused.Start(store.Location(), {"--ipv6-prefix", bad})) << bad;
        EXPECT_NE(refused.Output().find("--ipv6-prefix wants a whole number from 1 to 128"), std::string::npos)
            << refused.Output();
    }
}

TEST_F(FrontDoorTest, GetAndHeadMayCarryNoBodyAndNothingIsStored)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"});
    const struct {
        const char* method;
        const char* headers;
        const char* body;
        int status;
    } rows[] = {
        {"GET", "Content-Length: 1\r\n", "x", 413},
        {"GET", "Content-Length: 4000\r\n", "", 413},
        {"HEAD", "Content-Length: 1\r\n", "x", 413},
        {"GET", "Transfer-Encoding: chunked\r\n", "1\r\nx\r\n0\r\n\r\n", 413},
        {"GET", "Content-Length: 0\r\n", "", 200},                         // no body at all
        {"POST", "Content-Length: 3\r\n", "a=b", 404},                     // never served, as before
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const std::string id = "BODY" + std::string(1, (char)('A' + i));
        const std::string text = std::string(rows[i].method) + " " + SubmissionFor(id) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + rows[i].headers + "Connection: close\r\n\r\n" +
                                 rows[i].body;
        HttpReply r = RequestFrom(NormalAddress, server.port, text);
        EXPECT_EQ(r.status, rows[i].status) << rows[i].method << " " << rows[i].headers;
        EXPECT_EQ(Rows(id), rows[i].status == 200 ? 3 : 0) << rows[i].method << " " << rows[i].headers;
    }
}

TEST_F(FrontDoorTest, HeadersPastFourKilobytesAreRefusedABrowsersFit)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"});
    const std::string browser =
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
        "Accept-Language: en-GB,en;q=0.9\r\nAccept-Encoding: gzip, deflate, br\r\nCookie: " + std::string(1500, 'c') + "\r\n";
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard", browser)).status, 200);
    // Many short lines and one long one, each just past the limit with its request line.
    std::string shortLines;
    while (shortLines.size() < 4100) shortLines += "a:\r\n";
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard", shortLines)).status, 431);
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard", "X-Long: " + std::string(4100, 'a') + "\r\n")).status, 431);
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard?" + std::string(4100, 'a'))).status, 414);
    // Lines the reader has taken count too: 16 KB of them, sent as a slow client would, is no
    // request to serve (the parser's own limit counts only the bytes it has not taken yet).
    std::string many;
    while (many.size() < 16000) many += "a:\r\n";
    const std::string text = GetText("/leaderboard", many);
    int s = ConnectFrom(NormalAddress, server.port);
    ASSERT_GE(s, 0);
    for (size_t at = 0; at < text.size(); at += 1400) {
        if (send(s, text.data() + at, std::min<size_t>(1400, text.size() - at), MSG_NOSIGNAL) <= 0) break;
        usleep(2000);
    }
    const HttpReply slow = ReadReply(s);
    EXPECT_NE(slow.status, 200) << slow.head;
    // The game's longest request line still goes through whole.
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText(SubmissionFor("LONGLINE", 999999))).status, 200);
}

TEST_F(FrontDoorTest, HeadNeverStoresASubmission)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"});
    const std::string text = "HEAD " + SubmissionFor("HEADA") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    HttpReply r = RequestFrom(NormalAddress, server.port, text);
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(HeaderValue(r, "Allow"), "GET");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(Rows("HEADA"), 0);
    // GET still stores, and HEAD of the page is still answered.
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText(SubmissionFor("HEADA"))).status, 200);
    EXPECT_EQ(Rows("HEADA"), 3);
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, "HEAD /leaderboard HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
}

// A flood of bad submissions leaves a bounded number of lines in the log, and says how many it
// did not log.
TEST_F(FrontDoorTest, RefusedSubmissionsAreLoggedAtABoundedRate)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"});
    const int sent = 300;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < sent; i++)
        ASSERT_EQ(RequestFrom(NormalAddress, server.port, GetText("/Scores.php?Game=4127&Score=x")).status, 400) << i;
    const double took = Since(start);
    sleep(1);  // a token for the line that tells the rest
    ASSERT_EQ(RequestFrom(NormalAddress, server.port, GetText("/Scores.php?Game=4127&Score=y")).status, 400);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return server.Output().find("more refused, not logged") != std::string::npos; }, 3000))
        << server.Output();
    const std::string out = server.Output();
    int lines = 0;
    for (size_t at = out.find("refused 127.0.0.1:"); at != std::string::npos; at = out.find("refused 127.0.0.1:", at + 1))
        lines++;
    // Fifty at once, then five a second.
    EXPECT_LE(lines, 50 + (int)(5 * (took + 1 + 0.5)) + 1) << "over " << took << " s";
    EXPECT_GE(lines, 50);
}

// The capability sets of every thread of process `pid` ("CapEff", ...), from /proc.
std::vector<unsigned long long> CapabilitySets(int pid, const char* which)
{
    std::vector<unsigned long long> sets;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return sets;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(std::string(which) + ":", 0) == 0) sets.push_back(std::stoull(line.substr(strlen(which) + 1), nullptr, 16));
    }
    closedir(d);
    return sets;
}

const unsigned long long BindRight = 1ull << 10;  // CAP_NET_BIND_SERVICE

TEST_F(FrontDoorTest, OnceListeningNoThreadHoldsTheRightToBindALowPort)
{
    const std::vector<unsigned long long> own = CapabilitySets(getpid(), "CapEff");
    if (own.empty() || !(own[0] & BindRight)) GTEST_SKIP() << "this test runs without the right to give up";
    StartServer({});
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard")).status, 200);
    for (const char* which : {"CapEff", "CapPrm", "CapInh", "CapAmb", "CapBnd"}) {
        const std::vector<unsigned long long> sets = CapabilitySets(server.process.pid, which);
        EXPECT_GE(sets.size(), 3u) << which << ": the loops and the store's writer";
        for (unsigned long long set : sets) EXPECT_EQ(set & BindRight, 0u) << which << " " << std::hex << set;
    }
}

}  // namespace

namespace {

// ==== Connections a trusted proxy keeps ===========================================================

const char* const ProxyAddress = "127.0.0.2";
const char* const PlainAddress = "127.0.0.3";

// A request as a proxy forwards it: HTTP/1.1, nothing said of the connection, the client named.
std::string ProxiedText(const std::string& target, const std::string& client = "198.51.100.1")
{
    return "GET " + target + " HTTP/1.1\r\nHost: scores\r\nX-Forwarded-For: " + client + "\r\n\r\n";
}

// A connection read one reply at a time by its Content-Length, as a proxy that keeps it reads.
class Kept {
public:
    Kept(const std::string& source, int port) : fd(ConnectFrom(source, port, 3000)) {}
    ~Kept()
    {
        if (fd >= 0) close(fd);
    }
    bool Send(const std::string& text) { return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size(); }
    // The next reply; status 0 when none came whole before the close or the socket's time-out.
    HttpReply Next()
    {
        HttpReply r;
        size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!Receive()) return r;
        r.head = pending_.substr(0, end + 2);
        const size_t length = (size_t)atol(HeaderValue(r, "Content-Length").c_str());
        while (pending_.size() < end + 4 + length)
            if (!Receive()) return HttpReply();
        r.body = pending_.substr(end + 4, length);
        r.status = atoi(r.head.c_str() + 9);
        pending_.erase(0, end + 4 + length);
        return r;
    }
    // True when the server closes within `waitMs` with nothing more sent.
    bool Closed(int waitMs)
    {
        if (!pending_.empty()) return false;
        pollfd p = {fd, POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, waitMs) != 1) return false;
        char byte;
        return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    int fd;

private:
    bool Receive()
    {
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) pending_.append(buffer, (size_t)n);
        return n > 0;
    }
    std::string pending_;
};

// The count of one series in the server's /metrics, asked from the normal players' address.
double MetricOf(int port, const std::string& series)
{
    const HttpReply r = RequestFrom(NormalAddress, port, GetText("/metrics"));
    const size_t at = r.body.find("\n" + series + " ");
    return at == std::string::npos ? -1 : atof(r.body.c_str() + at + series.size() + 2);
}

const std::string DeadlineRefusals = "wumplet_scores_refusals_total{reason=\"deadline\"}";

TEST_F(FrontDoorTest, ATrustedProxyKeepsItsConnectionAndEachRequestCountsForItsClient)
{
    StartServer({"--submit-rate", "1", "--submit-burst", "2", "--page-rate", "0"}, {"--trusted-proxy", ProxyAddress});
    const struct {
        const char* client;
        const char* id;       // a submission of this identity, or ...
        const char* target;   // ... this target
        int status;
    } rows[] = {
        {"198.51.100.1", "KEPTA", nullptr, 200},
        {"198.51.100.1", "KEPTB", nullptr, 200},
        {"198.51.100.1", "KEPTC", nullptr, 429},  // that client's burst of two is spent
        {"198.51.100.2", "KEPTD", nullptr, 200},  // another client, a bucket of its own
        {"198.51.100.2", nullptr, "/leaderboard.json", 200},
        {"198.51.100.2", nullptr, "/Scores.php?Game=4127&Score=x", 400},
        {"198.51.100.3", nullptr, "/nowhere", 404},
        {"198.51.100.3", "KEPTE", nullptr, 200},
    };
    Kept proxy(ProxyAddress, server.port);
    ASSERT_GE(proxy.fd, 0);
    for (const auto& row : rows) {
        const std::string what = std::string(row.client) + " " + (row.id ? row.id : row.target);
        ASSERT_TRUE(proxy.Send(ProxiedText(row.id ? SubmissionFor(row.id) : row.target, row.client))) << what;
        const HttpReply r = proxy.Next();
        EXPECT_EQ(r.status, row.status) << what;
        EXPECT_EQ(HeaderValue(r, "Connection"), "") << what << ": a kept connection's reply says nothing of a close";
        if (row.id) {
            EXPECT_EQ(Rows(row.id), row.status == 200 ? 3 : 0) << what;
            EXPECT_EQ(r.body.find("[-\r\nData-]") != std::string::npos, row.status == 200) << what;
        }
        EXPECT_FALSE(proxy.Closed(0)) << what;
    }
    // The proxy's own close ends it.
    ASSERT_TRUE(proxy.Send(GetText("/leaderboard.json", "X-Forwarded-For: 198.51.100.4\r\n")));
    const HttpReply last = proxy.Next();
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(HeaderValue(last, "Connection"), "close");
    EXPECT_TRUE(proxy.Closed(2000));
}

TEST_F(FrontDoorTest, OnlyATrustedProxyAskingInHttp11KeepsItsConnection)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"}, {"--trusted-proxy", ProxyAddress});
    // The game's request, byte for byte as it sends it.
    const std::string game = "GET /leaderboard.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const std::string plain11 = "GET /leaderboard.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string asksKeep = "GET /leaderboard.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    const std::string http10 = "GET /leaderboard.json HTTP/1.0\r\n\r\n";
    const std::string http10Keep = "GET /leaderboard.json HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    const std::string upgrade = "GET /leaderboard.json HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n";
    const struct {
        const char* what;
        const char* source;
        std::string text;     // sent at once: a second request in it comes before the first reply
        int status;           // of the first reply
        int replies;          // answered before the close, or before the test stops waiting
        bool kept;            // still open after the last reply
    } rows[] = {
        {"the game, from a player", PlainAddress, game + game, 200, 1, false},
        {"HTTP/1.1 keep-alive, from a player", PlainAddress, plain11 + plain11, 200, 1, false},
        {"the game, through the proxy", ProxyAddress, game + game, 200, 1, false},
        {"HTTP/1.0, from the proxy", ProxyAddress, http10 + http10, 200, 1, false},
        {"HTTP/1.0 keep-alive, from the proxy", ProxyAddress, http10Keep + http10Keep, 200, 1, false},
        {"an upgrade, from the proxy", ProxyAddress, upgrade + upgrade, 200, 1, false},
        {"not a request, from the proxy", ProxyAddress, "NOT A REQUEST\r\n\r\n" + plain11, 400, 1, false},
        {"a body with no end to find, from the proxy", ProxyAddress,
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + plain11, 400, 1, false},
        {"a body both chunked and counted, from the proxy", ProxyAddress,
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + plain11, 400, 1, false},
        {"a chunked body, from the proxy", ProxyAddress,
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n" + plain11, 404, 2, true},
        {"HTTP/1.1, from the proxy", ProxyAddress, plain11 + plain11, 200, 2, true},
        {"HTTP/1.1 keep-alive, from the proxy", ProxyAddress, asksKeep + asksKeep, 200, 2, true},
        {"HTTP/1.1 then a close, from the proxy", ProxyAddress, plain11 + game, 200, 2, false},
    };
    for (const auto& row : rows) {
        Kept c(row.source, server.port);
        ASSERT_GE(c.fd, 0) << row.what;
        ASSERT_TRUE(c.Send(row.text)) << row.what;
        for (int i = 0; i < row.replies; i++) {
            const HttpReply r = c.Next();
            EXPECT_EQ(r.status, i == 0 ? row.status : 200) << row.what << ": reply " << i;
            const bool closes = !row.kept && i == row.replies - 1;
            EXPECT_EQ(HeaderValue(r, "Connection"), closes ? "close" : "") << row.what << ": reply " << i;
        }
        EXPECT_EQ(c.Closed(row.kept ? 300 : 3000), !row.kept) << row.what;
    }
    // Whoever sends the game's request gets today's bytes: the same whole reply, closed after it.
    const HttpReply fromPlayer = RequestFrom(PlainAddress, server.port, game);
    const HttpReply fromProxy = RequestFrom(ProxyAddress, server.port, game);
    EXPECT_EQ(fromProxy.head, fromPlayer.head);
    EXPECT_EQ(fromProxy.body, fromPlayer.body);
    const HttpReply missing = RequestFrom(PlainAddress, server.port, GetText("/nowhere"));
    EXPECT_EQ(missing.head, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n");
}

// A kept connection has a whole deadline for each next request, from the reply before it: one
// left idle is closed at it (not counted as a refusal: it is a proxy's spare), one whose next
// request dribbles is closed at it as any slow request is, and one that gets its next request in
// time gets a new deadline from that reply.
TEST_F(FrontDoorTest, AKeptConnectionHasAWholeDeadlineForEachNextRequest)
{
    const double deadline = 2;
    StartServer({"--submit-rate", "0", "--page-rate", "0", "--request-deadline", "2"}, {"--trusted-proxy", ProxyAddress});
    enum class Then { Nothing, Dribble, AnotherAfterAWhile };
    const struct {
        const char* what;
        Then then;
        double closedAfter;   // seconds from the first reply
        int replies;          // in all
        int refusals;         // counted as late
    } rows[] = {
        {"idle after its reply", Then::Nothing, deadline, 1, 0},
        {"its next request dribbled", Then::Dribble, deadline, 1, 1},
        {"its next request in time", Then::AnotherAfterAWhile, 1.2 + deadline, 2, 0},
    };
    for (const auto& row : rows) {
        const double lateBefore = MetricOf(server.port, DeadlineRefusals);
        Kept proxy(ProxyAddress, server.port);
        ASSERT_TRUE(proxy.Send(ProxiedText("/leaderboard.json")));
        ASSERT_EQ(proxy.Next().status, 200) << row.what;
        const Clock::time_point answered = Clock::now();
        int replies = 1;
        size_t dripped = 0;
        bool sentAnother = false;
        while (!proxy.Closed(50) && Since(answered) < row.closedAfter + LateSlack + 1) {
            if (row.then == Then::Dribble && Since(answered) > 0.25 * (double)dripped)
                proxy.Send(std::string(1, DripHeaderText[dripped++]));
            if (row.then == Then::AnotherAfterAWhile && !sentAnother && Since(answered) > 1.2) {
                sentAnother = true;
                ASSERT_TRUE(proxy.Send(ProxiedText("/leaderboard.json")));
                replies += proxy.Next().status == 200;
            }
        }
        const double closedAfter = Since(answered);
        EXPECT_EQ(replies, row.replies) << row.what;
        EXPECT_GE(closedAfter, row.closedAfter - EarlySlack) << row.what;
        EXPECT_LE(closedAfter, row.closedAfter + LateSlack) << row.what;
        EXPECT_EQ(MetricOf(server.port, DeadlineRefusals) - lateBefore, row.refusals) << row.what;
    }
}

// A proxy is exempt from the per-address cap, but its kept connections count in the total: past
// it, the one idle the longest makes room, as any idle connection does.
TEST_F(FrontDoorTest, KeptConnectionsCountInTheTotalAndTheOldestMakesRoom)
{
    const int total = 40;  // past the 32 one address may hold
    StartServer({"--submit-rate", "0", "--page-rate", "0", "--max-connections", std::to_string(total)},
                {"--trusted-proxy", ProxyAddress});
    std::vector<std::unique_ptr<Kept>> kept;
    for (int i = 0; i < total; i++) {
        kept.emplace_back(new Kept(ProxyAddress, server.port));
        ASSERT_TRUE(kept.back()->Send(ProxiedText("/leaderboard.json")));
        ASSERT_EQ(kept.back()->Next().status, 200) << "kept connection " << i;
        usleep(5000);  // a clear order of age
    }
    for (auto& k : kept) ASSERT_FALSE(k->Closed(0));
    EXPECT_EQ(RequestFrom(NormalAddress, server.port, GetText("/leaderboard")).status, 200);
    EXPECT_TRUE(kept[0]->Closed(2000)) << "the oldest idle one makes room";
    for (int i = 1; i < total; i++) EXPECT_FALSE(kept[i]->Closed(0)) << "kept connection " << i;
    // The others still serve.
    ASSERT_TRUE(kept[1]->Send(ProxiedText("/leaderboard.json")));
    EXPECT_EQ(kept[1]->Next().status, 200);
}

TEST_F(FrontDoorTest, AKeptConnectionCarriesAThousandRequestsAtMost)
{
    const int most = 1000;
    StartServer({"--submit-rate", "0", "--page-rate", "0"}, {"--trusted-proxy", ProxyAddress});
    Kept proxy(ProxyAddress, server.port);
    for (int i = 1; i <= most; i++) {
        ASSERT_TRUE(proxy.Send(ProxiedText("/healthz"))) << i;
        const HttpReply r = proxy.Next();
        ASSERT_EQ(r.status, 200) << i;
        ASSERT_EQ(HeaderValue(r, "Connection"), i == most ? "close" : "") << i;
    }
    EXPECT_TRUE(proxy.Closed(2000));
}

// On SIGTERM a kept connection waiting for its next request is closed at once, while a request
// still arriving on a new connection keeps its grace and is answered.
TEST_F(FrontDoorTest, AStopClosesKeptConnectionsAtOnceAndStillAnswersRequestsArriving)
{
    StartServer({"--submit-rate", "0", "--page-rate", "0"}, {"--trusted-proxy", ProxyAddress});
    Kept proxy(ProxyAddress, server.port);
    ASSERT_TRUE(proxy.Send(ProxiedText("/leaderboard.json")));
    ASSERT_EQ(proxy.Next().status, 200);
    const std::string text = GetText(SubmissionFor("STOPKEPT"));
    Kept arriving(PlainAddress, server.port);
    ASSERT_TRUE(arriving.Send(text.substr(0, text.size() / 2)));
    usleep(200 * 1000);  // the half request is in
    server.process.Kill(SIGTERM);
    EXPECT_TRUE(proxy.Closed(5000)) << "the kept connection was not closed on the stop";
    EXPECT_FALSE(arriving.Closed(0)) << "the request still arriving lost its grace";
    ASSERT_TRUE(arriving.Send(text.substr(text.size() / 2)));
    const HttpReply r = arriving.Next();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(HeaderValue(r, "Connection"), "close");
    EXPECT_TRUE(server.process.Wait(10000));
    EXPECT_EQ(server.process.exitStatus, 0) << server.Output();
    EXPECT_EQ(Rows("STOPKEPT"), 3);
}

}  // namespace

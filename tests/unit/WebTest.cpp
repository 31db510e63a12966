// WebTest.cpp: the HTTP client against a real socket on 127.0.0.1.
#include "LoopbackServer.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <cstdlib>

namespace {

const std::string Head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const std::string Start = "[-\r\nData-]";
const std::string End = "[-\r\nEnd-]";

class WebTest : public ::testing::Test {
protected:
    void TearDown() override { URLPort = 80; }
    // One exchange against a server that answers with `blocks`; returns GetURL's result.
    std::string Exchange(const std::vector<std::string>& blocks, const std::string& path = "p",
                         const std::string& data = "", std::string* request = nullptr)
    {
        LoopbackServer server(blocks);
        URLPort = server.Port();
        std::string got = ThisGame.GetURL("127.0.0.1", path, data);
        if (request) *request = server.Request();
        return got;
    }
};

TEST_F(WebTest, RequestIsByteExactWithMarkerWords)
{
    std::string request;
    Exchange({Head + Start + "x" + End}, "Scores.php?Game=0001&Score=", "a b&c", &request);
    EXPECT_EQ(request, "GET /Scores.php?Game=0001&Score=a*!U!*b*!A!*c HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Connection: close\r\n\r\n");
}

TEST_F(WebTest, EveryEscapedCharacterHasItsMarkerWord)
{
    // The markers' own "*" and "!" pass unchanged; bytes above 127 are left out.
    std::string data = "&\\'`\"/>#^{}<|%?+$, *!\xC3\xA9z";
    std::string request;
    Exchange({Head + Start + "x" + End}, "q=", data, &request);
    std::string expected = "GET /q=*!A!**!B!**!C!**!D!**!E!**!F!**!G!**!H!**!I!**!J!**!K!**!L!**!M!*"
                           "*!P!**!Q!**!R!**!S!**!T!**!U!**!z HTTP/1.1\r\n";
    EXPECT_EQ(request.substr(0, expected.size()), expected);
}

TEST_F(WebTest, RepliesAreCutAtTheirMarkers)
{
    struct Row {
        const char* what;
        std::vector<std::string> blocks;
        std::string expected;
    };
    std::string big(5000, 'x');
    std::string flood(30000, 'y');
    const Row rows[] = {
        {"one block", {Head + Start + "hello" + End}, "hello"},
        {"tab dropped", {Head + Start + "he\tl\x01lo" + End}, "hello"},
        {"byte above 127 dropped", {Head + Start + "h\xC3\xA9llo" + End}, "hllo"},
        {"line breaks kept", {Head + Start + "a\r\nb" + End}, "a\r\nb"},
        {"dropped bytes inside a marker", {Head + "[-\r\nDa\x02ta-]ok[-\r\x1b\nEnd-]"}, "ok"},
        {"no start marker", {Head + "hello" + End}, ""},
        {"end marker before the start marker only", {Head + End + Start + "hello"}, ""},
        {"no end marker: no reply", {Head + Start + "hello"}, ""},
        {"end marker in the next block", {Head + Start + "abc", "def" + End}, "abcdef"},
        {"start marker split across blocks", {Head + "[-\r\nDa", "ta-]abc" + End}, "abc"},
        {"end marker split across blocks", {Head + Start + "abc[-\r", "\nEnd-]"}, "abc"},
        {"markers in the second block only", {Head, Start + "later" + End}, "later"},
        {"long data cut at 1023", {Head + Start + big + End}, big.substr(0, 1023)},
        // Only the first 10,000 bytes are read: an end marker beyond them never arrives.
        {"end marker past the bound", {Head + Start + flood + End}, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Exchange(r.blocks), r.expected) << r.what;
}

// The reader behind the exchange, on bytes already held: the text between the first start marker
// and the first end marker after it.
TEST_F(WebTest, ExtractReplyNeedsBothMarkersInOrder)
{
    struct Row {
        std::string bytes;
        bool whole;
        std::string data;
    } rows[] = {
        {Start + "a" + End, true, "a"},
        {Start + End, true, ""},
        {Start + "a" + End + "b" + End, true, "a"},
        {Start + Start + "a" + End, true, Start + "a"},
        {End + Start + "a", false, ""},
        {Start.substr(0, 5), false, ""},
        {"", false, ""},
    };
    for (const Row& r : rows) {
        std::string data = "stale";
        EXPECT_EQ(ExtractReply(r.bytes.data(), r.bytes.size(), data), r.whole) << r.bytes;
        EXPECT_EQ(data, r.data) << r.bytes;
    }
}

// A server that sends a byte at a time, each well within any single receive wait, is cut off by
// the one deadline of the exchange: the client hangs up before the reply is complete and gets
// nothing, not a partial reply and not the previous one.
TEST_F(WebTest, DribblingServerIsCutOffAtTheDeadline)
{
    ASSERT_EQ(Exchange({Head + Start + "earlier" + End}), "earlier");
    // 40 bytes, 250 ms apart: about 10 s if the client waited for all of it.
    std::string reply = "HTTP/1.1 200 OK\r\n\r\n" + Start + "xy" + End;
    LoopbackServer server(reply, 1, 250);
    URLPort = server.Port();
    std::string got = ThisGame.GetURL("127.0.0.1", "p", "");
    EXPECT_EQ(got, "");
    EXPECT_TRUE(server.ClientLeftEarly()) << "the client waited for the whole dribbled reply";
    EXPECT_EQ(server.Request().substr(0, 7), "GET /p ");
}

// Signals that interrupt the wait (a handler without SA_RESTART, as a profiler's or a debugger's)
// do not start it afresh: a stalled server is still given up at the exchange's deadline.
TEST_F(WebTest, SignalsDoNotRestartTheWait)
{
    struct sigaction quiet = {}, before = {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);
    LoopbackServer server({Head + Start + "late" + End}, LoopbackServer::Hold{15000});
    URLPort = server.Port();
    pthread_t caller = pthread_self();
    std::atomic<bool> over{false};
    std::thread ticker([&] {
        for (int i = 0; i < 120 && !over; i++) {  // 12 s at most
            usleep(100000);
            if (!over) pthread_kill(caller, SIGUSR1);
        }
    });
    int64_t start = URLClockMs();
    std::string got = ThisGame.GetURL("127.0.0.1", "p", "");
    int64_t took = URLClockMs() - start;
    over = true;
    ticker.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(got, "");
    EXPECT_LT(took, URLDeadlineMs + 1500) << "each signal restarted the wait";
    EXPECT_TRUE(server.ClientLeftEarly());
}

TEST_F(WebTest, UnreachablePortKeepsTheEarlierReply)
{
    ASSERT_EQ(Exchange({Head + Start + "earlier" + End}), "earlier");
    URLPort = LoopbackServer::ClosedPort();
    testing::internal::CaptureStdout();
    std::string got = ThisGame.GetURL("127.0.0.1", "p", "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "earlier");
    EXPECT_NE(out.find("\n-=Unable to Connect=-\n"), std::string::npos) << out;
}

TEST_F(WebTest, OlderBlockingVariant)
{
    {
        LoopbackServer server({Head + Start + "old" + End});
        URLPort = server.Port();
        ASys.URLDataOld("127.0.0.1", "p");
        EXPECT_EQ(ASys.URLGrabbed, "old");
    }
    // A refused connection still goes on to send and receive, which leaves the reply empty.
    URLPort = LoopbackServer::ClosedPort();
    testing::internal::CaptureStdout();
    ASys.URLDataOld("127.0.0.1", "p");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Could not connect");
    EXPECT_EQ(ASys.URLGrabbed, "");
}

TEST_F(WebTest, OpenBrowserPassesTheAddressAsOneArgumentWithoutAShell)
{
    std::string dir = TestSupport::MakeTempDir("browser");
    ASSERT_FALSE(dir.empty());
    // A stand-in xdg-open that records its arguments, first on PATH.
    std::string fake = dir + "/xdg-open";
    FILE* f = fopen(fake.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > '%s/args'\n", dir.c_str());
    fclose(f);
    chmod(fake.c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);

    std::string url = "http://example.test/a b;touch " + dir + "/ran1 $(touch " + dir + "/ran2) `touch " +
                      dir + "/ran3`";
    int status = ThisGame.OpenBrowser(url);
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TestSupport::ReadFile(dir + "/args"), "1\n" + url + "\n");
    for (const char* f : {"/ran1", "/ran2", "/ran3"})
        EXPECT_FALSE(TestSupport::FileExists(dir + f)) << f << " was created: the address ran as a command";
    TestSupport::RemoveTree(dir);
}

// ---- Plain exchanges (SendURLLater's transport) --------------------------------------------------

TEST_F(WebTest, PlainRequestsAreByteExact)
{
    struct Row {
        const char* method;
        std::string body;
        std::string expected;
    } rows[] = {
        {"GET", "", "GET /runs/seed?id=ABC HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
        {"POST", std::string("WRUN\0\x01\xff", 7),
         "POST /runs/seed?id=ABC HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
         "application/octet-stream\r\nContent-Length: 7\r\n\r\n" + std::string("WRUN\0\x01\xff", 7)},
    };
    for (const Row& r : rows) {
        LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        URLOutcome out = FetchPlain("127.0.0.1", r.method, "runs/seed?id=ABC", r.body, server.Port());
        EXPECT_EQ(server.Request(), r.expected) << r.method;
        EXPECT_EQ(out.status, 200) << r.method;
        EXPECT_EQ(out.body, "ok") << r.method;
    }
}

// Only a reply known to be whole counts: by its length, or by the peer's close when it gave none.
TEST_F(WebTest, PlainRepliesCountOnlyWhenWhole)
{
    const std::string big(300 * 1024, 'x');
    struct Row {
        const char* what;
        std::string bytes;
        bool closed;
        int status;  // 0: not whole
        std::string body;
    } rows[] = {
        {"length met", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, 200, "abc"},
        {"length short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, 0, ""},
        {"length in other case", "HTTP/1.0 400 Bad\r\ncontent-length: 2\r\n\r\nno", false, 400, "no"},
        {"no length, open", "HTTP/1.1 200 OK\r\n\r\nabc", false, 0, ""},
        {"no length, closed", "HTTP/1.1 503 Busy\r\nRetry-After: 2\r\n\r\nlater", true, 503, "later"},
        {"head not over", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", true, 0, ""},
        {"not HTTP", "HTTZ/1.1 200 OK\r\n\r\n", true, 0, ""},
        {"status too short", "HTTP/1.1 20 OK\r\n\r\n", true, 0, ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n1x", true, 0, ""},
        {"length past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 999999\r\n\r\n" + big, true, 0, ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true, 0, ""},
    };
    for (const Row& r : rows) {
        int status = -1;
        std::string body;
        bool whole = ParsePlainReply(r.bytes, r.closed, status, body);
        EXPECT_EQ(whole, r.status != 0) << r.what;
        EXPECT_EQ(status, r.status) << r.what;
        EXPECT_EQ(body, r.body) << r.what;
    }
}

// A reply cut short by the server's close, or by the deadline, is no reply; one given in pieces is.
TEST_F(WebTest, PlainReplyInPiecesOrCutShort)
{
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    LoopbackServer pieces(whole, 7, 20);
    URLOutcome out = FetchPlain("127.0.0.1", "GET", "x", "", pieces.Port());
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "0123456789");

    LoopbackServer cut({whole.substr(0, whole.size() - 3)});
    out = FetchPlain("127.0.0.1", "GET", "x", "", cut.Port());
    EXPECT_EQ(out.stage, URLExchanged);
    EXPECT_EQ(out.status, 0);

    LoopbackServer stalled({whole}, LoopbackServer::Hold{15000});
    std::atomic<int64_t> cutOff{URLClockMs() + 300};
    out = FetchPlain("127.0.0.1", "GET", "x", "", stalled.Port(), &cutOff);
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(stalled.ClientLeftEarly());

    out = FetchPlain("127.0.0.1", "GET", "x", "", LoopbackServer::ClosedPort());
    EXPECT_EQ(out.stage, URLUnconnected);
    EXPECT_EQ(out.status, 0);
}

}  // namespace

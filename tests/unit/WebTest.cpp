// WebTest.cpp: the HTTP client against a real socket on 127.0.0.1.
#include "LoopbackServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    const Row rows[] = {
        {"one block", {Head + Start + "hello" + End}, "hello"},
        {"tab dropped", {Head + Start + "he\tl\x01lo" + End}, "hello"},
        {"byte above 127 dropped", {Head + Start + "h\xC3\xA9llo" + End}, "hllo"},
        {"line breaks kept", {Head + Start + "a\r\nb" + End}, "a\r\nb"},
        {"no start marker", {Head + "hello" + End}, ""},
        {"no end marker", {Head + Start + "hello"}, "hello"},
        {"end marker in the next block", {Head + Start + "abc", "def" + End}, "abc"},
        {"start marker split across blocks", {Head + "[-\r\nDa", "ta-]abc" + End}, ""},
        {"markers in the second block only", {Head, Start + "later" + End}, "later"},
        {"long data cut at 1023", {Head + Start + big + End}, big.substr(0, 1023)},
    };
    for (const Row& r : rows) EXPECT_EQ(Exchange(r.blocks), r.expected) << r.what;
}

TEST_F(WebTest, OversizedReplyIsReadInBoundedBlocks)
{
    // 30,000 bytes arrive as several receives of at most 10,000; the data stays within its cut.
    std::string flood(30000, 'y');
    std::string got = Exchange({Head + Start + flood + End});
    EXPECT_LE(got.size(), 1023u);
    EXPECT_EQ(got, std::string(got.size(), 'y'));
    EXPECT_FALSE(got.empty());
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

}  // namespace

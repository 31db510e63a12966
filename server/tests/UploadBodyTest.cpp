// UploadBodyTest.cpp: the request reader keeps a body for the run upload alone, up to the size a
// long run needs, and every other route keeps refusing bodies past its small limit.
#include "FrontDoor.h"

#include <gtest/gtest.h>

namespace {

using namespace Scores;

struct Read {
    RequestReader::Step step;
    int status = 0;     // a refusal's
    std::string body;   // a complete request's
};

Read Feed(const std::string& method, const std::string& target, size_t bytes)
{
    const std::string body(bytes, 'R');
    const std::string text = method + " " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(bytes) + "\r\n\r\n" + body;
    RequestReader reader;
    Read out;
    size_t at = 0;
    // In pieces of a socket read's size, as the loops hand them over.
    while (at < text.size()) {
        size_t used = 0;
        const size_t piece = std::min<size_t>(1536, text.size() - at);
        out.step = reader.Put(text.data() + at, piece, used);
        at += used;
        if (out.step != RequestReader::Step::More || used == 0) break;  // a reader that takes nothing more waits
    }
    if (out.step == RequestReader::Step::Refused) out.status = reader.Refusal().status;
    if (out.step == RequestReader::Step::Complete) {
        Request r;
        reader.Fill(r, "127.0.0.1", DoorLimits(), nullptr);
        out.body = r.body;
    }
    return out;
}

TEST(UploadBodyTest, OnlyTheRunUploadKeepsABodyAndOnlyUpToItsLimit)
{
    const struct Case {
        const char* what;
        std::string method, target;
        size_t bytes;
        RequestReader::Step step;
        int status;
        bool kept;
    } cases[] = {
        {"a long run", "POST", "/runs?id=ALICE&ticket=1.2.ab", 60000, RequestReader::Step::Complete, 0, true},
        {"a run past the limit", "POST", "/runs?id=ALICE", 65537, RequestReader::Step::Refused, 413, false},
        {"the same body elsewhere", "POST", "/Scores.php", 60000, RequestReader::Step::Refused, 413, false},
        {"a small body elsewhere", "POST", "/leaderboard", 100, RequestReader::Step::Complete, 0, false},
        {"a body on a GET of the upload path", "GET", "/runs", 10, RequestReader::Step::Refused, 413, false},
    };
    for (const Case& c : cases) {
        Read r = Feed(c.method, c.target, c.bytes);
        EXPECT_EQ(r.step, c.step) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, c.kept ? std::string(c.bytes, 'R') : "") << c.what;
    }
}

}  // namespace

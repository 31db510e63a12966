// FrontDoorFuzz.cpp: the score server's front door on raw request bytes, in memory: the request
// reader and its limits, the client's address behind proxies, the caps and rates, routing to the
// real submission reader, standings and table, the codings, and the replies on the wire (several
// on a trusted proxy's kept connection). The first byte picks the peer, the second how the bytes
// are cut into the pieces a socket would deliver.
#include "Compression.h"
#include "FrontDoor.h"
#include "FuzzSupport.h"
#include "Leaderboard.h"
#include "Standings.h"
#include "Submission.h"

#include "BuildConfig.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The peer kinds a first byte picks: plain IPv4, IPv6 (keyed by its /64), link-local with its
// zone, and a trusted proxy whose X-Forwarded-For names the client.
const char* const Peers[] = {"192.0.2.1", "2001:db8:1:2::1", "fe80::1%eth0", "10.0.0.1"};
const int TrustedPeer = 3;
const int Statuses[] = {200, 400, 404, 405, 413, 414, 429, 431};
const size_t HeaderLimit = 4096;  // what the front door reads of a request line and headers

Scores::Keying Keys;
std::unique_ptr<Scores::FrontDoor> Door;

// As the server's routes: only GET stores, and text goes out in the coding asked for.
void Serve(const Scores::Request& req, Scores::Answer answer)
{
    Scores::Reply r;
    r.headOnly = req.method == "HEAD";
    if (req.method != "GET" && req.method != "HEAD") r.status = 404;
    else if (req.path == "/Scores.php" && req.method == "HEAD") r.status = 405;
    else if (req.path == "/Scores.php") {
        Scores::Submission s;
        std::string reason;
        Scores::Standings standings;
        r.status = Scores::ReadSubmission(req.target, Keys, s, reason) ? 200 : 400;
        if (r.status == 200) standings.Apply(s);
        r.body = r.status == 200 ? standings.Reply(s.identity) : reason + "\n";
        r.headers.push_back({"Content-Type", "text/plain"});
    } else if (req.path == "/" || req.path == "/leaderboard") {
        r.body = Scores::LeaderboardPage(Scores::Standings().Top(), 0);
        r.headers.push_back({"Content-Type", Scores::PageType});
    } else {
        r.status = 404;
    }
    const std::string coding = Scores::ChooseCoding(req.acceptEncoding);
    std::string encoded;
    if (!r.body.empty() && !coding.empty() && Scores::Encode(coding, r.body, encoded)) {
        r.body.swap(encoded);
        r.headers.push_back({"Content-Encoding", coding});
    }
    answer(std::move(r));
}

Scores::RateClass Classify(const std::string& path)
{
    return path == "/Scores.php" ? Scores::RateClass::Submission : Scores::RateClass::Page;
}

const size_t StatusLineStart = 9;  // "HTTP/1.1 "

// The status of the reply at `at` in `out`, checking its shape on the way: a status line, headers,
// a blank line and a body as long as Content-Length says (none for HEAD); `at` moves past it.
// `closes` tells whether it says the connection closes after it.
int CheckedReply(const std::string& out, bool head, size_t& at, bool& closes)
{
    if (out.compare(at, StatusLineStart, "HTTP/1.1 ") != 0) abort();
    const size_t end = out.find("\r\n\r\n", at);
    if (end == std::string::npos) abort();
    const std::string headers = out.substr(at, end + 2 - at);
    const size_t length = headers.find("\r\nContent-Length: ");
    if (length == std::string::npos) abort();
    closes = headers.find("\r\nConnection: close\r\n") != std::string::npos;
    const size_t body = head ? 0 : (size_t)atol(headers.c_str() + length + 18);
    if (end + 4 + body > out.size()) abort();
    const int status = atoi(out.c_str() + at + StatusLineStart);
    at = end + 4 + body;
    return status;
}

// Whether the reply starting at `at` is to a HEAD: only the first request's method is known, and
// a later reply's body is missing only after a HEAD (a body never opens with a status line).
bool HeadAt(const std::string& out, size_t at, bool firstIsHead)
{
    if (at == 0) return firstIsHead;
    const size_t end = out.find("\r\n\r\n", at);
    return end != std::string::npos && (end + 4 == out.size() || out.compare(end + 4, StatusLineStart, "HTTP/1.1 ") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!Scores::MakeKeying(Keys, WUMPLET_KEYWORD, WUMPLET_GAME_NUMBER)) abort();
    Scores::DoorLimits limits;
    limits.submitRate = limits.pageRate = 0;  // buckets would carry time from one input to the next
    limits.trustedProxies = {Peers[TrustedPeer]};
    Door.reset(new Scores::FrontDoor(limits, Scores::Routes{Classify, Serve, nullptr}, 1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in{data, size};
    const char* peer = Peers[in.Take() % (sizeof Peers / sizeof Peers[0])];
    const size_t piece = in.Take();  // 0: all at once
    const std::string raw((const char*)in.data, in.size);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < raw.size(); at += piece ? piece : raw.size()) pieces.push_back(raw.substr(at, piece ? piece : raw.size()));

    const std::string out = Door->Exchange(peer, pieces);
    if (out.empty()) return 0;  // dropped unanswered: the client left mid-request
    // Reply after reply; only the trusted proxy's connection carries more than one, and a reply
    // that says it closes is the last.
    const bool trusted = std::string(peer) == Peers[TrustedPeer];
    for (size_t at = 0; at < out.size();) {
        const size_t start = at;
        bool closes = false;
        const int status = CheckedReply(out, HeadAt(out, at, raw.compare(0, 5, "HEAD ") == 0), at, closes);
        bool known = false;
        for (int s : Statuses) known |= s == status;
        if (!known) abort();
        if (!closes && !trusted) abort();
        if (closes && at != out.size()) abort();
        // Nothing is served past the header limit, and only a request with no body is served.
        const size_t header = raw.find("\r\n\r\n");
        if (start == 0 && status == 200 && (header == std::string::npos || header + 4 > HeaderLimit)) abort();
    }
    return 0;
}

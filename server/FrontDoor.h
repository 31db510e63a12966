// FrontDoor.h: the score server's HTTP layer, event-driven on a few Asio threads (each its own
// event loop), so a client that sends nothing or sends slowly costs a socket and a few hundred
// bytes, never a thread. It reads
// each request with Beast's parser under a whole-request deadline, caps what one address and all
// clients may hold open, rate-limits each client per kind of request, and hands complete requests
// to the routes; an answer may come from any thread.
//
// One request per connection, as the game makes them: every reply closes its connection, except
// to a trusted proxy that speaks HTTP/1.1 and does not ask for the close, which may send request
// after request on one connection (so it need not open one per client request), each read and
// limited on its own.
#pragma once

#include "Admission.h"
#include "Metrics.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Scores {

struct DoorLimits {
    int maxConnections = 10000;    // open at once; past it the oldest idle connection is closed
    int maxPerAddress = 32;        // open at once from one peer address; trusted proxies are exempt
    int deadlineSeconds = 10;      // for a whole request from the accept, and for a whole reply
    double submitRate = 10;        // submissions a second per client (0: no limit) ...
    double submitBurst = 20;       // ... and how many may come at once
    double pageRate = 30;          // the same for the public table, page and JSON
    double pageBurst = 60;
    std::vector<std::string> trustedProxies;  // canonical addresses (CanonicalAddress)
    int ipv6Prefix = DefaultIpv6Prefix;       // bits of an IPv6 address that make one client (ClientKey)
};

struct Request {
    std::string method;            // as sent: "GET", "HEAD", ...
    std::string target;            // the raw request target
    std::string path;              // the target up to its '?'
    std::string client;            // the address the request stands for (Admission.h)
    std::string acceptEncoding;
    size_t lineLength = 0;         // the request line without its CR LF
    std::string body;              // kept only for the uploads of BodyRoutes (FrontDoor.cpp)
    // The event loop that holds the connection: an answer prepared from another thread is
    // best finished there.
    boost::asio::io_context* loop = nullptr;
};

struct Reply {
    int status = 200;
    // Besides Connection and Content-Length, which every reply carries.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool headOnly = false;         // a HEAD request: Content-Length of the body, but no body
};

// What becomes of the connection once a reply has gone out.
enum class Ending { Close, Stay };

// The reply as it goes out: status line, the headers in case-insensitive alphabetical order (as
// the server has always sent them), a blank line and the body. A reply after which the connection
// stays open carries no Connection header, HTTP/1.1's way of saying so.
std::string WireReply(const Reply& reply, Ending ending = Ending::Close);

enum class RateClass { None, Submission, Page };

// Gives the reply to a request; callable from any thread, exactly once.
using Answer = std::function<void(Reply)>;

struct Routes {
    std::function<RateClass(const std::string& path)> classify;
    std::function<void(const Request&, Answer)> serve;  // called on the connection's loop
    // Lines about the deployment (a proxy that names no client, a client stuck at its limits),
    // a few a minute at most; from any thread. May be empty.
    std::function<void(const std::string&)> log;
    Metrics* metrics = nullptr;    // counts open connections and what the door refuses, when set
};

// One request read from bytes as they arrive, keeping only what the routes use, so a header of
// many short lines costs no more memory than the bytes it sent. No socket: the loops feed it,
// and so can a test or the fuzz target.
class RequestReader {
public:
    RequestReader();
    ~RequestReader();
    // Ready for the next request on the same connection.
    void Restart();
    enum class Step {
        More,      // nothing decided yet: more bytes are needed
        Complete,  // a whole request: Fill names it
        Refused,   // a request not to be served: Refusal is its answer
        Dropped,   // nothing worth an answer (a client that left mid-request)
    };
    // Reads what it can of `data`, all the bytes not yet used; `used` says how many it took.
    Step Put(const char* data, size_t size, size_t& used);
    Step End();  // the client will send nothing more
    // A whole request in HTTP/1.1 that does not ask for the connection to close (nor to upgrade).
    bool AsksToStay() const;
    // Some bytes of a request have been taken.
    bool Begun() const { return headerBytes_ > 0; }
    // The request as the routes see it, made on `loop`, from the TCP peer `peer` (canonical).
    void Fill(Request& r, const std::string& peer, const DoorLimits& limits, boost::asio::io_context* loop) const;
    const Reply& Refusal() const { return refusal_; }

    struct Parser;  // defined in FrontDoor.cpp

private:
    std::unique_ptr<Parser> parser_;
    size_t headerBytes_ = 0;       // of the request line and headers, used so far
    Reply refusal_;
};

class FrontDoor {
public:
    // `loops` event loops, each on its own thread, share one listening socket and the limits.
    FrontDoor(const DoorLimits& limits, Routes routes, int loops);
    ~FrontDoor();
    // Binds and listens; false with `error` set. Port 0 picks a free one, which Port() tells.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const;
    // Serves until Stop and every request being answered has finished.
    void Run();
    // Stops accepting and closes the connections still waiting for their request; requests being
    // answered finish. Safe from any thread.
    void Stop();
    // The whole path of one connection without a socket: `pieces` arrive in turn from `peer`,
    // then the client closes its side. The bytes the client would receive ("" when it is
    // dropped unanswered). The routes must answer at once. For the fuzz target.
    std::string Exchange(const std::string& peer, const std::vector<std::string>& pieces);

    struct Shared;                 // defined in FrontDoor.cpp
    struct Loop;

private:
    std::shared_ptr<Shared> shared_;
    std::vector<std::shared_ptr<Loop>> loops_;
};

}  // namespace Scores

// FrontDoor.cpp: each connection lives on one event loop, which alone touches its socket and its
// deadline; what the loops must agree on (connections per address and in all, which idle one is
// the oldest, the rate buckets) is shared under one lock. See FrontDoor.h.
#include "FrontDoor.h"

#include "Admission.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>

namespace Scores {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// Request line and headers together: the game's line stays under 2 KB, and a browser's whole
// header fits in 4 KB.
const size_t MaxHeaderBytes = 4096;
// What a method that is never served may send as a body before its 404; GET and HEAD may send none.
const size_t MaxBodyBytes = 4096;
const size_t MaxBufferBytes = 16384;
// The one upload the server takes: a recorded run, posted whole. Every other body is dropped.
const struct BodyRoute {
    const char* method;
    const char* path;
    size_t maxBytes;
} BodyRoutes[] = {{"POST", "/runs", 65536}};
const size_t ReadChunk = 1536;        // bytes asked of the socket at a time
const int ListenBacklog = 1024;
// When the process has no descriptor left, accepting waits this long after freeing one.
const auto AcceptRetry = std::chrono::milliseconds(20);
// On a stop, a client whose request is still arriving has this long to finish it and be answered,
// so a restart under load cuts no request off: it costs clients only refused connections.
const auto StopGrace = std::chrono::seconds(1);
// Requests one kept connection may carry; the last one's reply closes it, so no connection lives
// on forever, whoever holds it.
const int MaxRequestsPerConnection = 1000;
// The parser's number for HTTP/1.1 (major times ten plus minor).
const int Http11 = 11;

std::string Lower(std::string text)
{
    for (char& c : text) c = (char)tolower((unsigned char)c);
    return text;
}

Reply Plain(int status, const std::string& body = "")
{
    Reply r;
    r.status = status;
    r.body = body;
    if (!body.empty()) r.headers.push_back({"Content-Type", "text/plain"});
    return r;
}

bool Served(http::verb method) { return method == http::verb::get || method == http::verb::head; }

}  // namespace

// Keeps the request line and the two headers the routes read; every other header is parsed and
// dropped, and so is any body.
struct RequestReader::Parser : http::basic_parser<true> {
    Parser() { header_limit(MaxHeaderBytes); }  // a backstop: Put counts the line too

    std::string method, target;    // empty until the request line is read whole
    int version = 0;               // of the request line: 10 for HTTP/1.0, 11 for HTTP/1.1
    std::string forwardedFor;      // every X-Forwarded-For, joined by commas in the order sent
    std::string acceptEncoding;    // the first Accept-Encoding
    bool acceptSeen = false;
    bool transferEncoding = false; // a Transfer-Encoding was sent
    bool keepBody = false;
    std::string body;

    void on_request_impl(http::verb verb, boost::beast::string_view m, boost::beast::string_view t, int v,
                         error_code&) override
    {
        version = v;
        method.assign(m.data(), m.size());
        target.assign(t.data(), t.size());
        body_limit(Served(verb) ? 0 : MaxBodyBytes);
        const std::string path = target.substr(0, target.find('?'));
        for (const BodyRoute& b : BodyRoutes)
            if (method == b.method && path == b.path) {
                keepBody = true;
                body_limit(b.maxBytes);
            }
    }
    void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}
    void on_field_impl(http::field name, boost::beast::string_view nameText, boost::beast::string_view value,
                       error_code&) override
    {
        if (boost::beast::iequals(nameText, "X-Forwarded-For")) {
            if (!forwardedFor.empty()) forwardedFor += ",";
            forwardedFor.append(value.data(), value.size());
        } else if (name == http::field::transfer_encoding) {
            transferEncoding = true;
        } else if (name == http::field::accept_encoding && !acceptSeen) {
            acceptSeen = true;
            acceptEncoding.assign(value.data(), value.size());
        }
    }
    // A body in a coding that does not end in chunked has no end the server could find: where the
    // request ends would be a guess, and a guess unlike the proxy's would let the bytes after it
    // pass for a request of someone else on a kept connection.
    void on_header_impl(error_code& ec) override
    {
        if (transferEncoding && !chunked()) ec = http::error::bad_transfer_encoding;
    }
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    size_t on_body_impl(boost::beast::string_view part, error_code&) override { return Keep(part); }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view part, error_code&) override
    {
        return Keep(part);
    }
    size_t Keep(boost::beast::string_view part)
    {
        if (keepBody) body.append(part.data(), part.size());
        return part.size();
    }
    void on_finish_impl(error_code&) override {}
};

RequestReader::RequestReader() : parser_(new Parser) {}
RequestReader::~RequestReader() = default;

void RequestReader::Restart()
{
    parser_.reset(new Parser);
    headerBytes_ = 0;
    refusal_ = Reply();
}

bool RequestReader::AsksToStay() const
{
    return parser_->is_done() && parser_->version == Http11 && parser_->keep_alive() && !parser_->upgrade();
}

RequestReader::Step RequestReader::Put(const char* data, size_t size, size_t& used)
{
    used = 0;
    for (;;) {
        error_code ec;
        const bool inHeader = !parser_->is_header_done();
        const size_t n = parser_->put(boost::asio::const_buffer(data + used, size - used), ec);
        used += n;
        // The parser takes whole lines as they come and counts its limit only over what it has
        // not taken yet: the limit is counted here over the whole header instead.
        if (inHeader) headerBytes_ += n;
        const size_t header = headerBytes_ + (parser_->is_header_done() ? 0 : size - used);
        if (inHeader && header > MaxHeaderBytes && (!ec || ec == http::error::need_more)) ec = http::error::header_limit;
        else if (parser_->is_done() && !ec) return Step::Complete;  // a header the parser took may still be refused
        if (ec == http::error::need_more || (!ec && n == 0)) return Step::More;
        if (!ec) continue;
        if (ec == http::error::header_limit) {
            // A request line that alone fills the limit is a URI too long; else the headers are.
            refusal_ = Plain(parser_->method.empty() ? 414 : 431);
            return Step::Refused;
        }
        if (ec == http::error::body_limit) {
            refusal_ = Plain(413);
            return Step::Refused;
        }
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            refusal_ = Plain(400);
            return Step::Refused;
        }
        return Step::Dropped;
    }
}

RequestReader::Step RequestReader::End()
{
    error_code ec;
    if (!parser_->is_done()) parser_->put_eof(ec);
    return parser_->is_done() && !ec ? Step::Complete : Step::Dropped;
}

void RequestReader::Fill(Request& r, const std::string& peer, const DoorLimits& limits,
                         boost::asio::io_context* loop) const
{
    r.method = parser_->method;
    r.target = parser_->target;
    r.path = r.target.substr(0, r.target.find('?'));
    r.lineLength = r.method.size() + 1 + r.target.size() + 1 + 8;
    r.client = ClientAddress(peer, parser_->forwardedFor, limits.trustedProxies);
    r.acceptEncoding = parser_->acceptEncoding;
    r.body = parser_->body;
    r.loop = loop;
}

std::string WireReply(const Reply& reply, Ending ending)
{
    std::vector<std::pair<std::string, std::string>> headers = reply.headers;
    if (ending == Ending::Close) headers.push_back({"Connection", "close"});
    headers.push_back({"Content-Length", std::to_string(reply.body.size())});
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
    auto reason = http::obsolete_reason(http::int_to_status((unsigned)reply.status));
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason.data(), reason.size()) + "\r\n";
    for (const auto& h : headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (!reply.headOnly) out += reply.body;
    return out;
}

namespace {

enum class State { Reading, Working, Writing, Closed };

struct Connection;
using Link = std::shared_ptr<Connection>;

struct Connection {
    Connection(tcp::socket s, FrontDoor::Loop* l) : socket(std::move(s)), buffer(MaxBufferBytes), loop(l) {}
    tcp::socket socket;
    boost::beast::flat_buffer buffer;  // bytes received that the reader has not used yet
    RequestReader reader;
    std::string peer;              // canonical address of the TCP peer
    std::string key;               // what the peer's connections count under (ClientKey)
    FrontDoor::Loop* loop;         // the loop that owns it; the fields below up to `shared` are its alone
    State state = State::Reading;
    int served = 0;                // requests answered on it so far
    Ending ending = Ending::Close; // of the reply being made
    Clock::time_point deadline;
    bool timed = false;            // in the loop's `timed`, at `place`
    std::list<Link>::iterator place;
    // Under the shared lock:
    bool counted = false;          // holds a place in the caps
    bool idle = false;             // in the shared `idle`, at `idlePlace`
    bool evicted = false;          // made room for another; its loop closes it
    std::list<Link>::iterator idlePlace;
};

// Waiting on a kept connection for a next request that has not begun: where a proxy keeps its
// spare connections, so neither a late request nor one to hurry.
bool Between(const Connection& c)
{
    return c.served > 0 && c.state == State::Reading && !c.reader.Begun() && c.buffer.size() == 0;
}

// Hands the reader what has arrived; the bytes it used leave the buffer, and an emptied buffer
// gives its memory back, since a held connection should cost little more than its socket.
RequestReader::Step Feed(Connection& c)
{
    size_t used = 0;
    const auto step = c.reader.Put(static_cast<const char*>(c.buffer.data().data()), c.buffer.size(), used);
    c.buffer.consume(used);
    if (c.buffer.size() == 0) c.buffer.shrink_to_fit();
    return step;
}

// Ready for the next request of a kept connection.
void Restart(Connection& c)
{
    c.served++;
    c.ending = Ending::Close;
    c.reader.Restart();
    c.state = State::Reading;
}

// The client's bytes from pieces[piece][at] on, as the loops read them: at most ReadChunk bytes at
// a time into a buffer of bounded size, what is left over from a request before them first, until
// the reader decides; when they run out, the client closes its side. For Exchange.
RequestReader::Step Deliver(Connection& c, const std::vector<std::string>& pieces, size_t& piece, size_t& at)
{
    using Step = RequestReader::Step;
    Step step = c.buffer.size() > 0 ? Feed(c) : Step::More;
    while (step == Step::More && piece < pieces.size()) {
        if (at == pieces[piece].size()) {
            piece++;
            at = 0;
            continue;
        }
        const size_t room = std::min({ReadChunk, pieces[piece].size() - at, c.buffer.max_size() - c.buffer.size()});
        if (room == 0) return Step::Dropped;
        memcpy(c.buffer.prepare(room).data(), pieces[piece].data() + at, room);
        c.buffer.commit(room);
        at += room;
        step = Feed(c);
    }
    return step == Step::More ? c.reader.End() : step;
}

}  // namespace

struct FrontDoor::Shared {
    Shared(const DoorLimits& l, Routes r)
        : limits(l), routes(std::move(r)), submissions(l.submitRate, l.submitBurst), pages(l.pageRate, l.pageBurst),
          watch(WatchPeriodSeconds), start(Clock::now())
    {
    }
    const DoorLimits limits;
    const Routes routes;
    // Every loop; the first accepts every connection, checks it against the caps in the order
    // they came, and deals them out in turn.
    std::vector<FrontDoor::Loop*> loops;
    size_t nextLoop = 0;           // the accepting loop's alone

    std::mutex lock;               // guards everything below
    std::unordered_map<std::string, int> perAddress;
    int open = 0;
    // Connections still waiting for their request, oldest first, whichever loop holds them.
    std::list<Link> idle;
    RateLimit submissions, pages;
    Watch watch;
    Clock::time_point start;

    // Seconds since the start; read under the lock, so the buckets never see time go back.
    double Now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    // Outside the lock: the log has a lock of its own.
    void Tell(const std::vector<std::string>& lines) const
    {
        if (routes.log)
            for (const std::string& line : lines) routes.log(line);
    }

    void Note(Refusal why) const
    {
        if (routes.metrics) routes.metrics->Refused(why);
    }

    bool Trusted(const std::string& address) const
    {
        return std::find(limits.trustedProxies.begin(), limits.trustedProxies.end(), address) !=
               limits.trustedProxies.end();
    }

    // A trusted proxy counts alone, so its crowd never counts against its neighbours' prefix.
    std::string KeyOf(const std::string& address) const
    {
        return Trusted(address) ? address : ClientKey(address, limits.ipv6Prefix);
    }

    // Takes the connection's places in the caps, making room past the total; false when it may
    // not stay.
    bool Count(const Link& c)
    {
        std::vector<std::string> due;
        const bool counted = CountHeld(c, due);
        Tell(due);
        return counted;
    }

    bool CountHeld(const Link& c, std::vector<std::string>& due)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto held = perAddress.find(c->key);
        if (!Trusted(c->peer) && held != perAddress.end() && held->second >= limits.maxPerAddress) {
            const double now = Now();
            watch.Refused(c->key, now);
            due = watch.Due(now);
            Note(Refusal::Caps);
            return false;
        }
        if (open >= limits.maxConnections && !EvictOldestIdle()) {
            Note(Refusal::Caps);
            return false;
        }
        perAddress[c->key]++;
        open++;
        if (routes.metrics) routes.metrics->Opened();
        c->counted = true;
        c->idle = true;
        c->idlePlace = idle.insert(idle.end(), c);
        return true;
    }

    // Whether the connection may carry another request once this one is answered: only a trusted
    // proxy's, whose clients are each read and limited on their own. Anyone else gets today's
    // close, so a client cannot hold many requests on one connection, and the game, which reads
    // until the close, is never kept waiting.
    Ending EndingOf(const Connection& c) const
    {
        const bool stays = Trusted(c.peer) && c.reader.AsksToStay() && c.served + 1 < MaxRequestsPerConnection;
        return stays ? Ending::Stay : Ending::Close;
    }

    // A kept connection waits for its next request: idle again, so past the total it may make room.
    void Rest(const Link& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!c->counted || c->idle) return;
        c->idle = true;
        c->idlePlace = idle.insert(idle.end(), c);
    }

    // The connection got its request: it can no longer be evicted. False when it already was.
    bool Busy(const Link& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (c->evicted) return false;
        Unlist(c);
        return true;
    }

    void Forget(const Link& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        Unlist(c);
        Release(c);
    }

    bool EvictOldestIdle();  // with the lock held

    void Unlist(const Link& c)
    {
        if (!c->idle) return;
        c->idle = false;
        idle.erase(c->idlePlace);
    }

    void Release(const Link& c)
    {
        if (!c->counted) return;
        c->counted = false;
        open--;
        if (routes.metrics) routes.metrics->Closed();
        auto at = perAddress.find(c->key);
        if (at != perAddress.end() && --at->second <= 0) perAddress.erase(at);
    }

    // Takes a token of the request's kind for its client; false with the 429 owed when none.
    bool Admit(const Request& r, const std::string& peer, Reply& busy)
    {
        std::vector<std::string> due;
        int retryAfter = 0;
        const bool admitted = AdmitHeld(r, peer, retryAfter, due);
        Tell(due);
        if (admitted) return true;
        busy = Plain(429, "too many requests\n");
        busy.headers.push_back({"Retry-After", std::to_string(retryAfter)});
        return false;
    }

    bool AdmitHeld(const Request& r, const std::string& peer, int& retryAfter, std::vector<std::string>& due)
    {
        const RateClass kind = routes.classify(r.path);
        RateLimit* limit = kind == RateClass::Submission ? &submissions : kind == RateClass::Page ? &pages : nullptr;
        const std::string key = KeyOf(r.client);
        std::lock_guard<std::mutex> hold(lock);
        const double now = Now();
        watch.Request(peer, Trusted(peer), r.client != peer, now);
        const bool admitted = !limit || limit->Admit(key, now, retryAfter);
        if (!admitted) watch.Refused(key, now);
        due = watch.Due(now);
        return admitted;
    }
};

struct FrontDoor::Loop : std::enable_shared_from_this<FrontDoor::Loop> {
    explicit Loop(Shared& s) : io(1), shared(s), acceptor(io), timer(io), retry(io), serving(io.get_executor()) {}

    asio::io_context io;           // first: everything below lives on it
    Shared& shared;
    tcp::acceptor acceptor;        // open on the first loop only
    asio::steady_timer timer;      // fires at the earliest deadline
    bool timerSet = false;
    asio::steady_timer retry;      // accepting again after running out of descriptors
    // Keeps a loop that has nothing to do yet waiting for connections, until Stop.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> serving;
    // Every connection of this loop that waits on its client, in the order of its deadline: all
    // deadlines are the same span after the moment they were set, so appending keeps it sorted.
    std::list<Link> timed;
    bool stopping = false;

    const DoorLimits& Limits() const { return shared.limits; }

    void Accept()
    {
        if (stopping) return;
        Loop* to = shared.loops[shared.nextLoop++ % shared.loops.size()];
        acceptor.async_accept(to->io, [self = shared_from_this(), to](error_code ec, tcp::socket s) {
            self->Accepted(ec, std::move(s), to);
        });
    }

    void Accepted(error_code ec, tcp::socket s, Loop* to)
    {
        if (stopping) return;
        if (ec.category() == boost::system::system_category() && AcceptBacksOff(ec.value())) {
            // Out of descriptors or memory despite the cap (the store or the log may hold some): make room.
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                shared.EvictOldestIdle();
            }
            retry.expires_after(AcceptRetry);
            retry.async_wait([self = shared_from_this()](error_code) { self->Accept(); });
            return;
        }
        if (!ec) Admit(std::move(s), to);
        Accept();
    }

    void Admit(tcp::socket s, Loop* to)
    {
        error_code ec;
        tcp::endpoint remote = s.remote_endpoint(ec);
        if (ec) return;  // already gone
        auto c = std::make_shared<Connection>(std::move(s), to);
        c->peer = CanonicalAddress(remote.address().to_string());
        c->key = shared.KeyOf(c->peer);
        // A proxy speaks for many clients, so only the total counts its connections.
        if (!shared.Count(c)) return;
        if (to == this) return Start(c);
        asio::post(to->io, [to, c] { to->Start(c); });
    }

    // On the connection's own loop, before anything else is done with it there.
    void Start(const Link& c)
    {
        Time(c);
        if (stopping) Hurry();  // dealt to this loop just before it stopped: answered all the same
        Read(c);
    }

    // The connection's deadline starts now.
    void Time(const Link& c)
    {
        Untime(c);
        c->deadline = Clock::now() + std::chrono::seconds(Limits().deadlineSeconds);
        c->place = timed.insert(timed.end(), c);
        c->timed = true;
        if (!timerSet) ArmTimer();
    }

    void Untime(const Link& c)
    {
        if (!c->timed) return;
        c->timed = false;
        timed.erase(c->place);
    }

    void ArmTimer()
    {
        if (timed.empty()) return;
        timerSet = true;
        timer.expires_at(timed.front()->deadline);
        timer.async_wait([self = shared_from_this()](error_code) {
            self->timerSet = false;
            self->CloseLate();
        });
    }

    void CloseLate()
    {
        const Clock::time_point now = Clock::now();
        while (!timed.empty() && timed.front()->deadline <= now) {
            const Link c = timed.front();
            if (!Between(*c)) shared.Note(Refusal::Deadline);
            Close(c);
        }
        ArmTimer();
    }

    void Close(const Link& c)
    {
        if (c->state == State::Closed) return;
        c->state = State::Closed;
        Untime(c);
        shared.Forget(c);
        error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
        c->socket.close(ignored);
        // Stopping waits for every timer: an armed one with nothing left to time would hold it up.
        if (stopping && timed.empty()) timer.cancel();
    }

    // Waits for bytes before giving the connection a buffer: one that sends nothing costs none.
    void Read(const Link& c)
    {
        c->socket.async_wait(tcp::socket::wait_read, [self = shared_from_this(), c](error_code ec) {
            self->Readable(c, ec);
        });
    }

    void Readable(const Link& c, error_code ec)
    {
        if (c->state == State::Closed) return;
        const size_t room = std::min(ReadChunk, c->buffer.max_size() - c->buffer.size());
        if (ec || room == 0) return Close(c);
        const size_t n = c->socket.read_some(c->buffer.prepare(room), ec);
        Received(c, ec, n);
    }

    void Received(const Link& c, error_code ec, size_t n)
    {
        if (c->state == State::Closed) return;
        c->buffer.commit(n);
        using Step = RequestReader::Step;
        Take(c, !ec ? Feed(*c) : ec == asio::error::eof ? c->reader.End() : Step::Dropped);
    }

    void Take(const Link& c, RequestReader::Step step)
    {
        using Step = RequestReader::Step;
        switch (step) {
        case Step::More: return Read(c);
        case Step::Complete: return Dispatch(c);
        case Step::Refused: shared.Note(Refusal::Parse); return Send(c, c->reader.Refusal());
        case Step::Dropped: return Close(c);
        }
    }


    void Dispatch(const Link& c)
    {
        // Evicted just before its request arrived: the close is on its way.
        if (!shared.Busy(c)) return;
        c->ending = stopping ? Ending::Close : shared.EndingOf(*c);
        Request r;
        c->reader.Fill(r, c->peer, Limits(), &io);
        Reply busy;
        if (!shared.Admit(r, c->peer, busy)) {
            shared.Note(Refusal::Rate);
            return Send(c, busy);
        }
        c->state = State::Working;
        Untime(c);
        // The answer may come from any thread; it is sent from this loop, which alone touches the
        // socket, and keeps the loop running until it has been.
        auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(io.get_executor());
        shared.routes.serve(r, [self = shared_from_this(), c, work](Reply reply) {
            if (self->io.get_executor().running_in_this_thread()) return self->Answered(c, reply);
            asio::post(self->io, [self, c, work, reply = std::move(reply)] { self->Answered(c, reply); });
        });
    }

    // A reply is far smaller than a socket's buffer: it nearly always goes out whole at once, and
    // then the stream ends at once too. A rest is sent under the reply's deadline.
    void Answered(const Link& c, const Reply& reply)
    {
        if (c->state == State::Closed) return;
        auto wire = std::make_shared<std::string>(WireReply(reply, c->ending));
        ssize_t n = ::send(c->socket.native_handle(), wire->data(), wire->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        Send(c, wire, n > 0 ? (size_t)n : 0);
    }

    // Sends what is left of the reply from `from` on, under the reply's deadline, then ends it.
    void Send(const Link& c, const std::shared_ptr<std::string>& wire, size_t from)
    {
        if (c->state == State::Closed) return;
        if (from >= wire->size()) return Finish(c);
        c->state = State::Writing;
        Time(c);
        asio::async_write(c->socket, asio::buffer(wire->data() + from, wire->size() - from),
                          [self = shared_from_this(), c, wire](error_code ec, size_t) {
                              if (ec) return self->Close(c);
                              self->Finish(c);
                          });
    }

    void Send(const Link& c, const Reply& reply)
    {
        Send(c, std::make_shared<std::string>(WireReply(reply, c->ending)), 0);
    }

    // The reply is out: closes, or on a kept connection waits for the next request. A stop closes
    // even a kept one; its reply said nothing of a close, which HTTP/1.1 allows between requests.
    void Finish(const Link& c)
    {
        if (c->state == State::Closed) return;
        if (c->ending == Ending::Close || stopping) return Close(c);
        Next(c);
    }

    // The next request gets a whole deadline of its own, from now.
    void Next(const Link& c)
    {
        Restart(*c);
        shared.Rest(c);
        Time(c);
        if (c->buffer.size() == 0) return Read(c);
        // Sent ahead of its turn: read from the loop, so a run of such requests is no deep recursion.
        asio::post(io, [self = shared_from_this(), c] {
            if (c->state == State::Reading) self->Take(c, Feed(*c));
        });
    }

    void Stop()
    {
        TakeWaiting();
        stopping = true;
        serving.reset();
        error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        Hurry();
    }

    // Connections the system completed but nobody accepted yet would be reset with the listening
    // socket; they are taken onto this loop (the others may have stopped already) and answered.
    void TakeWaiting()
    {
        error_code ec;
        if (!acceptor.is_open()) return;
        acceptor.non_blocking(true, ec);
        if (ec) return;
        for (;;) {
            tcp::socket s(io);
            if (acceptor.accept(s, ec)) return;
            Admit(std::move(s), this);
        }
    }

    // Kept connections between requests are closed at once; requests still arriving get StopGrace
    // at most. The list stays in deadline order.
    void Hurry()
    {
        std::vector<Link> spare;
        for (const Link& c : timed)
            if (Between(*c)) spare.push_back(c);
        for (const Link& c : spare) Close(c);
        const Clock::time_point by = Clock::now() + StopGrace;
        for (const Link& c : timed)
            if (c->state == State::Reading && c->deadline > by) c->deadline = by;
        timed.sort([](const Link& a, const Link& b) { return a->deadline < b->deadline; });
        for (auto at = timed.begin(); at != timed.end(); ++at) (*at)->place = at;
        if (timed.empty()) return (void)timer.cancel();
        timer.cancel();  // its handler arms it again for the earliest deadline
    }
};

bool FrontDoor::Shared::EvictOldestIdle()
{
    if (idle.empty()) return false;
    Link c = idle.front();
    Unlist(c);
    Release(c);
    c->evicted = true;
    asio::post(c->loop->io, [c] { c->loop->Close(c); });
    return true;
}

FrontDoor::FrontDoor(const DoorLimits& limits, Routes routes, int loops)
    : shared_(std::make_shared<Shared>(limits, std::move(routes)))
{
    for (int i = 0; i < std::max(1, loops); i++) {
        loops_.push_back(std::make_shared<Loop>(*shared_));
        shared_->loops.push_back(loops_.back().get());
    }
}

FrontDoor::~FrontDoor() = default;

bool FrontDoor::Listen(const std::string& address, int port, std::string& error)
{
    error_code ec;
    tcp::resolver resolver(loops_[0]->io);
    auto found = resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "no such address";
        return false;
    }
    tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor& a = loops_[0]->acceptor;
    if (a.open(at.protocol(), ec) || a.set_option(tcp::acceptor::reuse_address(true), ec) || a.bind(at, ec) ||
        a.listen(ListenBacklog, ec)) {
        error = ec.message();
        a.close(ec);
        return false;
    }
    return true;
}

int FrontDoor::Port() const
{
    error_code ec;
    return loops_[0]->acceptor.local_endpoint(ec).port();
}

void FrontDoor::Run()
{
    asio::post(loops_[0]->io, [loop = loops_[0]] { loop->Accept(); });
    std::vector<std::thread> others;
    for (size_t i = 1; i < loops_.size(); i++) others.emplace_back([loop = loops_[i]] { loop->io.run(); });
    loops_[0]->io.run();
    for (std::thread& t : others) t.join();
}

std::string FrontDoor::Exchange(const std::string& peer, const std::vector<std::string>& pieces)
{
    Loop& loop = *loops_[0];
    auto c = std::make_shared<Connection>(tcp::socket(loop.io), &loop);
    c->peer = CanonicalAddress(peer);
    c->key = shared_->KeyOf(c->peer);
    if (!shared_->Count(c)) return "";
    using Step = RequestReader::Step;
    std::string out;
    size_t piece = 0, at = 0;
    for (;;) {
        const Step step = Deliver(*c, pieces, piece, at);
        if (step == Step::Refused) out += WireReply(c->reader.Refusal());
        if (step != Step::Complete || !shared_->Busy(c)) break;
        c->ending = shared_->EndingOf(*c);
        Request r;
        Reply busy;
        c->reader.Fill(r, c->peer, shared_->limits, &loop.io);
        if (!shared_->Admit(r, c->peer, busy)) out += WireReply(busy, c->ending);
        else shared_->routes.serve(r, [&out, c](Reply reply) { out += WireReply(reply, c->ending); });
        if (c->ending == Ending::Close) break;
        Restart(*c);
        shared_->Rest(c);
    }
    shared_->Forget(c);
    return out;
}

void FrontDoor::Stop()
{
    for (auto& loop : loops_) asio::post(loop->io, [loop] { loop->Stop(); });
}

}  // namespace Scores

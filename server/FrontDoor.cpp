// FrontDoor.cpp: connections, their deadlines and the admission rules, all on the io_context's one
// thread, so the tables below need no lock. See FrontDoor.h.
#include "FrontDoor.h"

#include "Admission.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <list>
#include <optional>
#include <sys/socket.h>
#include <unordered_map>

namespace Scores {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

const size_t MaxHeaderBytes = 8192;   // request line and headers together
const size_t MaxBodyBytes = 4096;
const size_t MaxBufferBytes = 16384;
const int ListenBacklog = 1024;
// When the process has no descriptor left, accepting waits this long after freeing one.
const auto AcceptRetry = std::chrono::milliseconds(20);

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

}  // namespace

std::string WireReply(const Reply& reply)
{
    std::vector<std::pair<std::string, std::string>> headers = reply.headers;
    headers.push_back({"Connection", "close"});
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

struct FrontDoor::Impl : std::enable_shared_from_this<FrontDoor::Impl> {
    enum class State { Reading, Working, Writing, Closed };

    struct Connection {
        explicit Connection(tcp::socket s) : socket(std::move(s)), buffer(MaxBufferBytes) {}
        tcp::socket socket;
        boost::beast::flat_buffer buffer;
        std::optional<http::request_parser<http::string_body>> parser;
        std::string peer;              // canonical address of the TCP peer
        State state = State::Reading;
        Clock::time_point deadline;
        bool timed = false;            // in `timed`, at `place`
        std::list<std::shared_ptr<Connection>>::iterator place;
    };
    using Link = std::shared_ptr<Connection>;

    Impl(asio::io_context& io, const DoorLimits& l, Routes r)
        : io(io), limits(l), routes(std::move(r)), acceptor(io), timer(io), retry(io),
          submissions(l.submitRate, l.submitBurst), pages(l.pageRate, l.pageBurst), start(Clock::now())
    {
    }

    asio::io_context& io;
    DoorLimits limits;
    Routes routes;
    tcp::acceptor acceptor;
    asio::steady_timer timer;         // fires at the earliest deadline
    bool timerSet = false;
    asio::steady_timer retry;         // accepting again after running out of descriptors
    // Every connection that waits on its client, in the order of its deadline: all deadlines are
    // the same span after the moment they were set, so appending keeps the list sorted.
    std::list<Link> timed;
    std::unordered_map<std::string, int> perAddress;
    int open = 0;
    bool stopping = false;
    RateLimit submissions, pages;
    Clock::time_point start;

    bool Trusted(const std::string& address) const
    {
        return std::find(limits.trustedProxies.begin(), limits.trustedProxies.end(), address) !=
               limits.trustedProxies.end();
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    void Accept()
    {
        if (stopping) return;
        acceptor.async_accept([self = shared_from_this()](error_code ec, tcp::socket s) {
            self->Accepted(ec, std::move(s));
        });
    }

    void Accepted(error_code ec, tcp::socket s)
    {
        if (stopping) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
            // Out of descriptors despite the cap (the store or the log may hold some): make room.
            EvictOldestIdle();
            retry.expires_after(AcceptRetry);
            retry.async_wait([self = shared_from_this()](error_code) { self->Accept(); });
            return;
        }
        if (!ec) Admit(std::move(s));
        Accept();
    }

    void Admit(tcp::socket s)
    {
        error_code ec;
        tcp::endpoint remote = s.remote_endpoint(ec);
        if (ec) return;  // already gone
        std::string peer = CanonicalAddress(remote.address().to_string());
        // A proxy speaks for many clients, so only the total counts its connections.
        auto held = perAddress.find(peer);
        if (!Trusted(peer) && held != perAddress.end() && held->second >= limits.maxPerAddress) return;
        if (open >= limits.maxConnections && !EvictOldestIdle()) return;
        auto c = std::make_shared<Connection>(std::move(s));
        c->peer = peer;
        perAddress[peer]++;
        open++;
        c->parser.emplace();
        c->parser->header_limit(MaxHeaderBytes);
        c->parser->body_limit(MaxBodyBytes);
        Time(c);
        Read(c);
    }

    bool EvictOldestIdle()
    {
        for (const Link& c : timed)
            if (c->state == State::Reading) {
                Close(Link(c));
                return true;
            }
        return false;
    }

    // The connection's deadline starts now.
    void Time(const Link& c)
    {
        Untime(c);
        c->deadline = Clock::now() + std::chrono::seconds(limits.deadlineSeconds);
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
        while (!timed.empty() && timed.front()->deadline <= now) Close(Link(timed.front()));
        ArmTimer();
    }

    void Close(const Link& c)
    {
        if (c->state == State::Closed) return;
        c->state = State::Closed;
        Untime(c);
        error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
        c->socket.close(ignored);
        open--;
        // Stopping waits for every timer: an armed one with nothing left to time would hold it up.
        if (stopping && timed.empty()) timer.cancel();
        auto at = perAddress.find(c->peer);
        if (at != perAddress.end() && --at->second <= 0) perAddress.erase(at);
    }

    void Read(const Link& c)
    {
        http::async_read(c->socket, c->buffer, *c->parser, [self = shared_from_this(), c](error_code ec, size_t) {
            self->Received(c, ec);
        });
    }

    void Received(const Link& c, error_code ec)
    {
        if (c->state == State::Closed) return;
        if (!ec) return Dispatch(c);
        if (ec == http::error::header_limit) {
            // A request line that alone fills the limit is a URI too long; else the headers are.
            const char* data = static_cast<const char*>(c->buffer.data().data());
            std::string seen(data, c->buffer.size());
            return Send(c, Plain(seen.find("\r\n") == std::string::npos ? 414 : 431));
        }
        if (ec == http::error::body_limit) return Send(c, Plain(413));
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return Send(c, Plain(400));
        Close(c);
    }

    void Dispatch(const Link& c)
    {
        const auto& req = c->parser->get();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.path = r.target.substr(0, r.target.find('?'));
        r.lineLength = r.method.size() + 1 + r.target.size() + 1 + 8;
        std::string forwarded;
        for (auto range = req.equal_range("X-Forwarded-For"); range.first != range.second; ++range.first)
            forwarded += (forwarded.empty() ? "" : ",") + std::string(range.first->value());
        r.client = ClientAddress(c->peer, forwarded, limits.trustedProxies);
        r.acceptEncoding = std::string(req["Accept-Encoding"]);

        int retryAfter = 0;
        RateClass kind = routes.classify(r.path);
        RateLimit* limit = kind == RateClass::Submission ? &submissions : kind == RateClass::Page ? &pages : nullptr;
        if (limit && !limit->Admit(r.client, Seconds(), retryAfter)) {
            Reply busy = Plain(429, "too many requests\n");
            busy.headers.push_back({"Retry-After", std::to_string(retryAfter)});
            return Send(c, busy);
        }
        c->state = State::Working;
        Untime(c);
        std::weak_ptr<Impl> door = shared_from_this();
        // The answer may come from a store thread. While a connection is being answered nothing
        // on the door's thread touches its socket, so the answering thread sends the reply at once
        // when the socket takes it whole (a reply is far smaller than a socket's buffer) and ends
        // the stream: the client has it without waiting for this thread. What is left (the close
        // and the tables, or a rest under the reply's deadline) travels back here, and keeps the
        // io_context running until it has.
        auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(io.get_executor());
        routes.serve(r, [door, c, work, &io = io](Reply reply) {
            auto wire = std::make_shared<std::string>(WireReply(reply));
            const int fd = c->socket.native_handle();
            ssize_t n = ::send(fd, wire->data(), wire->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            const size_t sent = n > 0 ? (size_t)n : 0;
            if (sent == wire->size()) ::shutdown(fd, SHUT_WR);
            asio::post(io, [door, c, work, wire, sent] {
                if (auto d = door.lock()) d->Send(c, wire, sent);
            });
        });
    }

    // Sends what is left of the reply from `from` on, under the reply's deadline, then closes.
    void Send(const Link& c, const std::shared_ptr<std::string>& wire, size_t from)
    {
        if (c->state == State::Closed) return;
        if (from >= wire->size()) return Close(c);
        c->state = State::Writing;
        Time(c);
        asio::async_write(c->socket, asio::buffer(wire->data() + from, wire->size() - from),
                          [self = shared_from_this(), c, wire](error_code, size_t) { self->Close(c); });
    }

    void Send(const Link& c, const Reply& reply) { Send(c, std::make_shared<std::string>(WireReply(reply)), 0); }

    void Stop()
    {
        stopping = true;
        error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        std::vector<Link> waiting;
        for (const Link& c : timed)
            if (c->state == State::Reading) waiting.push_back(c);
        for (const Link& c : waiting) Close(c);
        if (timed.empty()) timer.cancel();
    }
};

FrontDoor::FrontDoor(asio::io_context& io, const DoorLimits& limits, Routes routes)
    : impl_(std::make_shared<Impl>(io, limits, std::move(routes)))
{
}

FrontDoor::~FrontDoor() = default;

bool FrontDoor::Listen(const std::string& address, int port, std::string& error)
{
    error_code ec;
    tcp::resolver resolver(impl_->io);
    auto found = resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "no such address";
        return false;
    }
    tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor& a = impl_->acceptor;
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
    return impl_->acceptor.local_endpoint(ec).port();
}

void FrontDoor::Start()
{
    asio::post(impl_->io, [impl = impl_] { impl->Accept(); });
}

void FrontDoor::Stop()
{
    asio::post(impl_->io, [impl = impl_] { impl->Stop(); });
}

}  // namespace Scores

// Web.cpp: one HTTP/1.1 GET over a plain socket, keeping only the text between the reply's markers.
//
// The whole of one exchange (resolve, connect, send, receive) runs against one deadline, which a
// caller on another thread may bring forward (a quit). Replies arrive in
// pieces over real networks: the client gathers them until the end marker, the peer's close, the
// buffer bound or the deadline, and only a reply whose end marker arrived counts. FetchURL touches
// nothing shared, so a worker thread may run it; TakeURL applies what it found on the main thread.
#include "Internals.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

char webBuffer[10000];
std::string website_HTML;
int URLPort = 80;

static const char StartMarker[] = "[-\r\nData-]";
static const char EndMarker[] = "[-\r\nEnd-]";
static const size_t StartMarkerLength = sizeof StartMarker - 1;
static const size_t EndMarkerLength = sizeof EndMarker - 1;
static const size_t ReplyLimit = 1023;      // the reply is cut here, like a 1,024-byte text
static const int ConnectWaitMs = 3000;      // how long a connection may take to open
static const int ReceiveWaitMs = 5000;      // the socket's own receive time-out

static std::string RequestText(const std::string& host, const std::string& path)
{
    return "GET /" + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

// ---- Deadline -----------------------------------------------------------------------------------
// Network waits are real time, never the game clock: a manual test clock must not stall a socket.

int64_t URLClockMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int RemainingMs(int64_t deadline)
{
    int64_t left = deadline - URLClockMs();
    return left > 0 ? (int)left : 0;
}

// A cut-off may move while a wait runs, so a wait under one looks at it again this often.
static const int CutOffSliceMs = 50;

// Where the waits of one exchange end (URLClockMs): its own deadline, or the caller's cut-off when
// that comes first.
struct Limit {
    int64_t own;
    const std::atomic<int64_t>* cutOff;  // null: the own deadline alone

    int64_t End() const { return cutOff ? std::min(own, cutOff->load()) : own; }
    Limit Sooner(int64_t at) const { return {std::min(own, at), cutOff}; }
    // How long the next wait may sleep before it must look at the end again.
    int Slice() const
    {
        int left = RemainingMs(End());
        return cutOff ? std::min(left, CutOffSliceMs) : left;
    }
};

// Waits until the socket is ready for `events` or the limit is reached; true when ready. A signal
// or a slice ends one poll, and the next waits only for what is left.
static bool WaitFor(int sock, short events, const Limit& limit)
{
    struct pollfd p = {sock, events, 0};
    for (;;) {
        int slice = limit.Slice();
        int n = poll(&p, 1, slice);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (n == 0 && RemainingMs(limit.End()) == 0) return false;
    }
}

// ---- Reading the reply --------------------------------------------------------------------------

static bool Kept(char c) { return (signed char)c > 31 || c == '\r' || c == '\n'; }

// The printable text of a reply as its pieces arrive, and where its markers stand. Each piece is
// searched only where a marker could newly have completed, so a reply dribbled byte by byte costs
// no more than one sent at once.
struct ReplyScan {
    std::string& text;
    size_t start = std::string::npos;  // first byte of the data
    size_t end = std::string::npos;    // first byte of the end marker

    explicit ReplyScan(std::string& into) : text(into) { text.clear(); }
    static size_t Back(size_t from, size_t n) { return from > n ? from - n : 0; }
    bool Whole() const { return end != std::string::npos; }

    void Add(const char* bytes, size_t n)
    {
        size_t before = text.size();
        for (size_t i = 0; i < n; i++)
            if (Kept(bytes[i])) text += bytes[i];
        if (start == std::string::npos) {
            size_t at = text.find(StartMarker, Back(before, StartMarkerLength));
            if (at == std::string::npos) return;
            start = at + StartMarkerLength;
            before = start;
        }
        if (end == std::string::npos) {
            size_t at = text.find(EndMarker, std::max(start, Back(before, EndMarkerLength)));
            if (at != std::string::npos) end = at;
        }
    }
    bool Data(std::string& data) const
    {
        data.clear();
        if (!Whole()) return false;
        data = text.substr(start, std::min(end - start, ReplyLimit));
        return true;
    }
};

bool ExtractReply(const char* bytes, size_t n, std::string& data)
{
    std::string text;
    ReplyScan scan(text);
    scan.Add(bytes, n);
    return scan.Data(data);
}

// Places the next piece of a reply at `into` (at most `room` bytes): how many, 0 at its end.
using ReplySource = std::function<size_t(char* into, size_t room)>;

// Gathers pieces into `buffer` (sizeof webBuffer bytes) until the end marker, the source's end or
// the bound, keeping the printable text in `text`.
static bool GatherReply(const ReplySource& next, char* buffer, std::string& text, std::string& data)
{
    ReplyScan scan(text);
    size_t held = 0;
    while (!scan.Whole() && held < sizeof webBuffer) {
        size_t got = next(buffer + held, sizeof webBuffer - held);
        if (got == 0) break;
        scan.Add(buffer + held, got);
        held += got;
    }
    return scan.Data(data);
}

// A socket's pieces as they arrive; its end is the peer's close, a failure or the limit.
static ReplySource SocketPieces(int sock, const Limit& limit)
{
    return [sock, limit](char* into, size_t room) -> size_t {
        for (;;) {
            if (!WaitFor(sock, POLLIN, limit)) return 0;
            ssize_t got = recv(sock, into, room, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            return got > 0 ? (size_t)got : 0;
        }
    };
}

bool ReadReply(int sock, int timeoutMs, std::string& data)
{
    return GatherReply(SocketPieces(sock, {URLClockMs() + timeoutMs, nullptr}), webBuffer, website_HTML, data);
}

bool ReadReplyPieces(const char* bytes, size_t n, size_t piece, std::string& data)
{
    size_t at = 0;
    ReplySource next = [&](char* into, size_t room) -> size_t {
        size_t take = std::min(std::min(piece == 0 ? n : piece, n - at), room);
        memcpy(into, bytes + at, take);
        at += take;
        return take;
    };
    std::vector<char> buffer(sizeof webBuffer);
    std::string text;
    return GatherReply(next, buffer.data(), text, data);
}

// ---- Resolving ----------------------------------------------------------------------------------
// A name server may keep getaddrinfo waiting far past any deadline, and nothing interrupts it. So a
// name is looked up on a thread of its own, which the exchange waits for only until its limit; a
// lookup left behind finishes alone, holding nothing but its shared state.

static const int MaxLookupsLeft = 4;  // lookups still running at once; past it a name fails at once
static std::atomic<int> LookupsRunning{0};

struct Lookup {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // under lock; `found` and `to` are set before it
    bool found = false;
    struct sockaddr_in to;
};

// The first IPv4 address of `host`; a name without one counts as unresolved. `numericOnly` asks
// for an address written as numbers, which never reaches a name server.
static bool FirstAddress(const std::string& host, bool numericOnly, struct sockaddr_in* to)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = found->ai_family == AF_INET && found->ai_addrlen >= sizeof *to;
    if (ok) memcpy(to, found->ai_addr, sizeof *to);
    freeaddrinfo(found);
    return ok;
}

static bool StartLookup(const std::string& host, const std::shared_ptr<Lookup>& lookup)
{
    if (LookupsRunning.fetch_add(1) >= MaxLookupsLeft) {
        LookupsRunning--;
        return false;
    }
    try {
        std::thread([host, lookup] {
            struct sockaddr_in to;
            bool found = FirstAddress(host, false, &to);
            {
                std::lock_guard<std::mutex> hold(lookup->lock);
                lookup->found = found;
                lookup->to = to;
                lookup->done = true;
            }
            lookup->ended.notify_all();
            LookupsRunning--;
        }).detach();
    } catch (const std::system_error&) {
        LookupsRunning--;
        return false;
    }
    return true;
}

static bool Resolve(const std::string& host, int port, struct sockaddr_in* to, const Limit& limit)
{
    bool found = FirstAddress(host, true, to);
    if (!found) {
        auto lookup = std::make_shared<Lookup>();
        if (!StartLookup(host, lookup)) return false;
        std::unique_lock<std::mutex> hold(lookup->lock);
        while (!lookup->done && RemainingMs(limit.End()) > 0)
            lookup->ended.wait_for(hold, std::chrono::milliseconds(limit.Slice()));
        found = lookup->done && lookup->found;
        if (found) *to = lookup->to;
    }
    if (found) to->sin_port = htons((uint16_t)port);
    return found;
}

// ---- Connecting and sending ---------------------------------------------------------------------

// Starts a non-blocking connect and waits for it within the limit; true once connected.
static bool ConnectWithin(int sock, const struct sockaddr_in& to, const Limit& limit)
{
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    if (!WaitFor(sock, POLLOUT, limit.Sooner(URLClockMs() + ConnectWaitMs))) return false;
    // Writable also means "failed"; only a clean socket error counts as connected.
    int err = 0;
    socklen_t len = sizeof err;
    return getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

// Sends all of the request unless the limit is reached first.
static bool SendWithin(int sock, const std::string& request, const Limit& limit)
{
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!WaitFor(sock, POLLOUT, limit)) return false;
    }
    return true;
}

// A socket with the receive wait both exchanges use, and the server's address; -1 on failure.
static int OpenTo(const std::string& host, int port, struct sockaddr_in* to, const Limit& limit)
{
    if (!Resolve(host, port, to, limit)) return -1;
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    struct timeval receiveWait = {ReceiveWaitMs / 1000, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &receiveWait, sizeof receiveWait);
    return sock;
}

// Sends the request and reads what comes back into `out`, then closes the socket. A reply that is
// not whole by the limit leaves the reply empty.
static void Exchange(int sock, const std::string& request, URLOutcome& out, const Limit& limit)
{
    bool sent = SendWithin(sock, request, limit);
    out.stage = URLExchanged;
    out.text.clear();
    out.reply.clear();
    if (sent) {
        std::vector<char> buffer(sizeof webBuffer);
        if (!GatherReply(SocketPieces(sock, limit), buffer.data(), out.text, out.reply)) out.reply.clear();
    }
    close(sock);
}

// A connected non-blocking socket to the server within the limit; -1 with `out` saying how far it
// got otherwise.
static int ConnectedTo(const std::string& host, int port, URLOutcome& out, const Limit& limit)
{
    struct sockaddr_in to;
    int sock = OpenTo(host, port, &to, limit);
    if (sock < 0) return -1;
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(sock);
        return -1;
    }
    if (!ConnectWithin(sock, to, limit)) {
        out.stage = URLUnconnected;
        close(sock);
        return -1;
    }
    return sock;
}

URLOutcome FetchURL(const std::string& host, const std::string& path, int port, const std::atomic<int64_t>* cutOff)
{
    URLOutcome out;
    Limit limit = {URLClockMs() + URLDeadlineMs, cutOff};
    int sock = ConnectedTo(host, port, out, limit);
    if (sock >= 0) Exchange(sock, RequestText(host, path), out, limit);
    return out;
}

// ---- Plain exchanges ----------------------------------------------------------------------------

static std::string PlainRequestText(const std::string& host, const std::string& method, const std::string& path,
                                    const std::string& body)
{
    std::string text = method + " /" + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    if (method != "GET")
        text += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// The value of a header in `head` (its lines after the status line), matched without case; false
// when it is absent.
static bool HeaderValue(const std::string& head, const char* name, std::string& value)
{
    size_t n = strlen(name);
    for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
        size_t line = at + 2;
        if (head.size() - line <= n || strncasecmp(head.c_str() + line, name, n) != 0 || head[line + n] != ':') continue;
        size_t from = head.find_first_not_of(' ', line + n + 1), to = head.find("\r\n", line);
        value = from == std::string::npos || from >= to ? "" : head.substr(from, to - from);
        return true;
    }
    return false;
}

bool ParsePlainReply(const std::string& bytes, bool closed, int& status, std::string& body)
{
    status = 0;
    body.clear();
    size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    int code = 0, used = 0;
    if (sscanf(bytes.c_str(), "HTTP/1.%*1[01] %3d%n", &code, &used) != 1 || used != 12 || code < 100) return false;
    std::string head = bytes.substr(0, headEnd + 2), length;
    size_t from = headEnd + 4, have = bytes.size() - from;
    if (HeaderValue(head, "Transfer-Encoding", length)) return false;  // chunked: never sent to us
    if (HeaderValue(head, "Content-Length", length)) {
        char* end = nullptr;
        unsigned long long want = strtoull(length.c_str(), &end, 10);
        if (length.empty() || *end != 0 || want > PlainReplyMost || have < want) return false;
        have = (size_t)want;
    } else if (!closed) {
        return false;
    }
    status = code;
    body = bytes.substr(from, have);
    return true;
}

// Reads until the reply is whole, the peer closes, the bound or the limit; only a close by the peer
// ends a reply that gave no length.
static void ExchangePlain(int sock, const std::string& request, URLOutcome& out, const Limit& limit)
{
    out.stage = URLExchanged;
    std::string bytes;
    bool closed = false;
    char piece[16384];
    for (bool sent = SendWithin(sock, request, limit); sent && bytes.size() < PlainReplyMost;) {
        if (!WaitFor(sock, POLLIN, limit)) break;
        ssize_t got = recv(sock, piece, std::min(sizeof piece, PlainReplyMost - bytes.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (got <= 0) {
            closed = got == 0;
            break;
        }
        bytes.append(piece, (size_t)got);
        if (ParsePlainReply(bytes, false, out.status, out.body)) break;
    }
    if (out.status == 0) ParsePlainReply(bytes, closed, out.status, out.body);
    close(sock);
}

URLOutcome FetchPlain(const std::string& host, const std::string& method, const std::string& path,
                      const std::string& body, int port, const std::atomic<int64_t>* cutOff)
{
    URLOutcome out;
    Limit limit = {URLClockMs() + URLDeadlineMs, cutOff};
    int sock = ConnectedTo(host, port, out, limit);
    if (sock >= 0) ExchangePlain(sock, PlainRequestText(host, method, path, body), out, limit);
    return out;
}

void ZARNSys::TakeURL(const URLOutcome& outcome)
{
    if (outcome.stage == URLUnconnected) {
        puts("\n-=Unable to Connect=-");
        fflush(stdout);
    }
    if (outcome.stage != URLExchanged) return;  // the previous reply stays
    website_HTML = outcome.text;
    URLGrabbed = outcome.reply;
}

void ZARNSys::URLData(std::string host, std::string path) { TakeURL(FetchURL(host, path, URLPort)); }

void ZARNSys::URLDataOld(std::string host, std::string path)
{
    Limit limit = {URLClockMs() + URLDeadlineMs, nullptr};
    struct sockaddr_in to;
    int sock = OpenTo(host, URLPort, &to, limit);
    if (sock < 0) return;
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) != 0) {
        printf("Could not connect");
        fflush(stdout);
    }
    URLOutcome out;
    Exchange(sock, RequestText(host, path), out, {URLClockMs() + URLDeadlineMs, nullptr});
    TakeURL(out);
}

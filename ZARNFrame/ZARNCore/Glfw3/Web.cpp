// Web.cpp: one HTTP/1.1 GET over a plain socket, keeping only the text between the reply's markers.
//
// The whole of one exchange (connect, send, receive) runs against one deadline. Replies arrive in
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
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

static int64_t MonotonicMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int RemainingMs(int64_t deadline)
{
    int64_t left = deadline - MonotonicMs();
    return left > 0 ? (int)left : 0;
}

// Waits until the socket is ready for `events` or the time is up; true when ready.
static bool WaitFor(int sock, short events, int ms)
{
    struct pollfd p = {sock, events, 0};
    for (;;) {
        int n = poll(&p, 1, ms);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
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

// Reads into `buffer` (sizeof webBuffer bytes) and keeps the printable text in `text`.
static bool ReadReplyInto(int sock, int timeoutMs, char* buffer, std::string& text, std::string& data)
{
    int64_t deadline = MonotonicMs() + timeoutMs;
    ReplyScan scan(text);
    size_t held = 0;
    while (!scan.Whole() && held < sizeof webBuffer) {
        if (!WaitFor(sock, POLLIN, RemainingMs(deadline))) break;
        ssize_t got = recv(sock, buffer + held, sizeof webBuffer - held, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (got <= 0) break;  // closed by the peer, or failed
        scan.Add(buffer + held, (size_t)got);
        held += (size_t)got;
    }
    return scan.Data(data);
}

bool ReadReply(int sock, int timeoutMs, std::string& data)
{
    return ReadReplyInto(sock, timeoutMs, webBuffer, website_HTML, data);
}

// ---- Connecting and sending ---------------------------------------------------------------------

// The first IPv4 address of the host; a name without one counts as unresolved. getaddrinfo, not
// gethostbyname, because a worker thread resolves while the main thread runs on.
static bool Resolve(const std::string& host, int port, struct sockaddr_in* to)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = found->ai_family == AF_INET && found->ai_addrlen >= sizeof *to;
    if (ok) {
        memcpy(to, found->ai_addr, sizeof *to);
        to->sin_port = htons((uint16_t)port);
    }
    freeaddrinfo(found);
    return ok;
}

// Starts a non-blocking connect and waits for it within the deadline; true once connected.
static bool ConnectWithin(int sock, const struct sockaddr_in& to, int64_t deadline)
{
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    int wait = RemainingMs(deadline);
    if (!WaitFor(sock, POLLOUT, wait < ConnectWaitMs ? wait : ConnectWaitMs)) return false;
    // Writable also means "failed"; only a clean socket error counts as connected.
    int err = 0;
    socklen_t len = sizeof err;
    return getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

// Sends all of the request unless the deadline passes first.
static bool SendWithin(int sock, const std::string& request, int64_t deadline)
{
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!WaitFor(sock, POLLOUT, RemainingMs(deadline))) return false;
    }
    return true;
}

// A socket with the receive wait both exchanges use, and the server's address; -1 on failure.
static int OpenTo(const std::string& host, int port, struct sockaddr_in* to)
{
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    struct timeval receiveWait = {ReceiveWaitMs / 1000, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &receiveWait, sizeof receiveWait);
    if (!Resolve(host, port, to)) {
        close(sock);
        return -1;
    }
    return sock;
}

// Sends the request and reads what comes back into `out`, then closes the socket. A reply that is
// not whole by the deadline leaves the reply empty.
static void Exchange(int sock, const std::string& request, URLOutcome& out, int64_t deadline)
{
    bool sent = SendWithin(sock, request, deadline);
    out.stage = URLExchanged;
    out.text.clear();
    out.reply.clear();
    if (sent) {
        std::vector<char> buffer(sizeof webBuffer);
        if (!ReadReplyInto(sock, RemainingMs(deadline), buffer.data(), out.text, out.reply)) out.reply.clear();
    }
    close(sock);
}

URLOutcome FetchURL(const std::string& host, const std::string& path, int port)
{
    URLOutcome out;
    int64_t deadline = MonotonicMs() + URLDeadlineMs;
    struct sockaddr_in to;
    int sock = OpenTo(host, port, &to);
    if (sock < 0) return out;
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(sock);
        return out;
    }
    if (!ConnectWithin(sock, to, deadline)) {
        out.stage = URLUnconnected;
        close(sock);
        return out;
    }
    Exchange(sock, RequestText(host, path), out, deadline);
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
    struct sockaddr_in to;
    int sock = OpenTo(host, URLPort, &to);
    if (sock < 0) return;
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) != 0) {
        printf("Could not connect");
        fflush(stdout);
    }
    URLOutcome out;
    Exchange(sock, RequestText(host, path), out, MonotonicMs() + URLDeadlineMs);
    TakeURL(out);
}

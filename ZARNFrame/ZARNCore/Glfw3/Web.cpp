// Web.cpp: one HTTP/1.1 GET over a plain socket, keeping only the text between the reply's markers.
//
// The markers and the data between them must arrive within one received block: each block is
// scanned afresh, which is why a reply the server writes at once is all the game relies on.
#include "ZARN_glfw3.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

char webBuffer[10000];
std::string website_HTML;
int URLPort = 80;

static const char StartMarker[] = "[-\r\nData-]";
static const char EndMarker[] = "[-\r\nEnd-]";
static const size_t EndMarkerLength = sizeof EndMarker - 1;
static const size_t ReplyLimit = 1023;          // the reply is cut here, like a 1,024-byte text
static const size_t GrabLimit = 16384;          // growth bound while extracting, before that cut
static const size_t ReceiveLimit = 1024 * 1024; // a server that never stops talking is cut off

static std::string RequestText(const std::string& host, const std::string& path)
{
    return "GET /" + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

// The first IPv4 address of the host; a name without one counts as unresolved.
static bool Resolve(const std::string& host, struct sockaddr_in* to)
{
    struct hostent* he = gethostbyname(host.c_str());
    if (he == nullptr || he->h_addrtype != AF_INET || he->h_length != 4 || he->h_addr_list[0] == nullptr)
        return false;
    memset(to, 0, sizeof *to);
    to->sin_family = AF_INET;
    to->sin_port = htons((uint16_t)URLPort);
    memcpy(&to->sin_addr, he->h_addr_list[0], 4);
    return true;
}

static bool EndsWith(const std::string& text, const char* tail, size_t n)
{
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Receives until the server closes, scanning each block on its own for the markers.
static void ReceiveReply(int sock, std::string& grabbed)
{
    size_t total = 0;
    for (;;) {
        ssize_t got = recv(sock, webBuffer, sizeof webBuffer, 0);
        if (got <= 0) break;
        website_HTML.clear();
        int state = 0;                // 0 before the data, 1 in it, 2 done
        bool endSeen = false;         // the end marker appeared anywhere in this block
        for (ssize_t i = 0; i < got; i++) {
            char c = webBuffer[i];
            bool kept = (signed char)c > 31 || c == '\r' || c == '\n';
            if (kept) {
                website_HTML += c;
                if (state == 1 && grabbed.size() < GrabLimit) grabbed += c;
                if (EndsWith(website_HTML, EndMarker, EndMarkerLength)) endSeen = true;
            }
            if (state == 0 && kept && EndsWith(website_HTML, StartMarker, sizeof StartMarker - 1))
                state = 1;
            if (state == 1 && endSeen) {
                state = 2;
                grabbed.erase(grabbed.size() - std::min(grabbed.size(), EndMarkerLength));
            }
        }
        total += (size_t)got;
        if (total >= ReceiveLimit) break;
    }
    if (grabbed.size() > ReplyLimit) grabbed.resize(ReplyLimit);
}

static void SetBlocking(int sock, int flags, bool blocking)
{
    fcntl(sock, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Starts a non-blocking connect and waits a bounded time for it; true once connected.
static bool ConnectWithin(int sock, const struct sockaddr_in& to, int flags)
{
    SetBlocking(sock, flags, false);
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(sock, &writable);
    struct timeval wait = {3, 3};
    if (select(sock + 1, nullptr, &writable, nullptr, &wait) <= 0) return false;
    // Writable also means "failed"; only a clean socket error counts as connected.
    int err = 0;
    socklen_t len = sizeof err;
    return getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

// A socket with the receive wait both exchanges use, and the server's address; -1 on failure.
static int OpenTo(const std::string& host, struct sockaddr_in* to)
{
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return -1;
    struct timeval receiveWait = {5, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &receiveWait, sizeof receiveWait);
    if (!Resolve(host, to)) {
        close(sock);
        return -1;
    }
    return sock;
}

// Sends the request and replaces the last reply with what comes back, then closes the socket.
static void Exchange(int sock, const std::string& request, std::string& reply)
{
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    reply.clear();
    website_HTML.clear();
    ReceiveReply(sock, reply);
    close(sock);
}

void ZARNSys::URLData(std::string host, std::string path)
{
    struct sockaddr_in to;
    int sock = OpenTo(host, &to);
    if (sock < 0) return;
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0) {
        close(sock);
        return;
    }
    if (!ConnectWithin(sock, to, flags)) {
        puts("\n-=Unable to Connect=-");
        fflush(stdout);
        close(sock);
        return;
    }
    SetBlocking(sock, flags, true);
    Exchange(sock, RequestText(host, path), URLGrabbed);
}

void ZARNSys::URLDataOld(std::string host, std::string path)
{
    struct sockaddr_in to;
    int sock = OpenTo(host, &to);
    if (sock < 0) return;
    if (connect(sock, (const struct sockaddr*)&to, sizeof to) != 0) {
        printf("Could not connect");
        fflush(stdout);
    }
    Exchange(sock, RequestText(host, path), URLGrabbed);
}

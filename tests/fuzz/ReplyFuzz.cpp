// ReplyFuzz.cpp: the score server's reply as the game's HTTP client receives it and reads its table.
// A peer thread on 127.0.0.1 answers the client's request with the input, in pieces: the first
// header byte is the piece size (0 sends it whole), the second picks how the peer behaves, so
// split, paused, reset, repeated (oversized) and cut replies all come up.
#include "FuzzSupport.h"
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

// How the peer sends (bits of the second header byte).
const uint8_t PauseBetweenPieces = 1;  // a short pause lets each piece arrive on its own
const uint8_t ResetAtEnd = 2;          // the connection ends with a reset instead of a close
const uint8_t RepeatPastLimit = 4;     // the body is sent over and over, past every bound
const int PauseMicros = 50;
const size_t PausedPieces = 64;       // later pieces follow at once, to keep runs short
const size_t RepeatBytes = 1100 * 1024;
const size_t ReplyBound = 10000;       // no extracted reply is ever longer
const int AcceptWaitMs = 5000;

const char StartMarker[] = "[-\r\nData-]";

int Listener = -1;
int ListenPort = 0;

void Listen()
{
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Listener < 0 || bind(Listener, (sockaddr*)&a, sizeof a) != 0 || listen(Listener, 4) != 0 ||
        getsockname(Listener, (sockaddr*)&a, &len) != 0)
        abort();
    ListenPort = ntohs(a.sin_port);
}

void ReadRequest(int c)
{
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) return;
        request.append(buf, (size_t)n);
    }
}

void Answer(const std::string& body, size_t piece, uint8_t how)
{
    pollfd p = {Listener, POLLIN, 0};
    if (poll(&p, 1, AcceptWaitMs) <= 0) return;  // the client gave up before connecting
    int c = accept(Listener, nullptr, nullptr);
    if (c < 0) return;
    int on = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ReadRequest(c);
    std::string wire = body;
    if ((how & RepeatPastLimit) && !body.empty())
        while (wire.size() < RepeatBytes) wire += body;
    if (piece == 0 || (how & RepeatPastLimit)) piece = std::max<size_t>(wire.size(), 1);
    for (size_t sent = 0; sent < wire.size(); sent += piece) {
        if (send(c, wire.data() + sent, std::min(piece, wire.size() - sent), MSG_NOSIGNAL) <= 0) break;
        if ((how & PauseBetweenPieces) && sent / piece < PausedPieces) usleep(PauseMicros);
    }
    if (how & ResetAtEnd) {
        linger cut = {1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
    }
    close(c);
}

// The body as the client's filter sees it: control bytes other than CR and LF are dropped.
bool HasStartMarker(const std::string& body)
{
    std::string kept;
    for (char c : body)
        if ((signed char)c > 31 || c == '\r' || c == '\n') kept += c;
    return kept.find(StartMarker) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::QuietLog();
    Listen();
    URLPort = ListenPort;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in{data, size};
    size_t piece = in.Take();
    uint8_t how = in.Take();
    std::string body((const char*)in.data, in.size);
    std::thread peer(Answer, body, piece, how);
    std::string reply = ThisGame.GetURL("127.0.0.1", "Scores.php?Game=4127&Score=", "QQ");
    peer.join();
    ThisGame.ReadOnlineTable(reply);
    if (reply.size() > ReplyBound) abort();
    if (!reply.empty() && !HasStartMarker(body)) abort();  // nothing comes from outside the markers
    return 0;
}

// ServerProcess.cpp: see ServerProcess.h.
#include "ServerProcess.h"

#include "ZARNScramble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

std::string TestTicketKeyFile()
{
    static const std::string path = [] {
        std::string p = std::string(WUMPLET_BINARY_DIR) + "/test-ticket-key";
        // Test programs may start together: the key appears whole or not at all.
        const std::string temp = p + "." + std::to_string(getpid());
        if (!TestSupport::FileExists(p) && TestSupport::WriteFile(temp, "tests-only-ticket-key-0123456789abcdef\n"))
            rename(temp.c_str(), p.c_str());
        return p;
    }();
    return path;
}

bool ServerProcess::Start(const std::string& database, const std::vector<std::string>& extraArgs,
                          const std::string& listen)
{
    std::vector<std::string> argv = {SCORE_SERVER_BINARY, "--listen", listen, "--db", database};
    argv.insert(argv.end(), limits.begin(), limits.end());
    argv.insert(argv.end(), ranking.begin(), ranking.end());
    argv.insert(argv.end(), keys.begin(), keys.end());
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    process = TestSupport::Spawn(argv, {});
    if (process.pid <= 0) return false;
    const std::string mark = "listening on ";
    // A server that refuses to start exits at once; no need to wait the full time for it.
    bool up = false;
    TestSupport::WaitFor([&] { return (up = process.Out().find(mark) != std::string::npos) || process.Wait(0); },
                         10000);
    if (!up) return false;
    std::string out = process.Out();
    size_t at = out.find(mark) + mark.size();
    size_t colon = out.find(':', at);
    port = colon == std::string::npos ? 0 : atoi(out.c_str() + colon + 1);
    return port > 0;
}

bool ServerProcess::Stop()
{
    if (process.pid <= 0) return false;
    process.Kill(SIGTERM);
    bool ended = process.Wait(10000);
    process.pid = -1;
    return ended && process.exitStatus == 0;
}

void ServerProcess::Kill()
{
    if (process.pid <= 0) return;
    process.Kill(SIGKILL);
    process.Wait(10000);
    process.pid = -1;
}

HttpReply RawRequest(int port, const std::string& requestText)
{
    HttpReply reply;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait = {10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        return reply;
    }
    send(s, requestText.data(), requestText.size(), MSG_NOSIGNAL);
    return ReadReply(s);
}

HttpReply ReadReply(int s)
{
    HttpReply reply;
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0 && all.size() < (1u << 20)) all.append(buf, (size_t)n);
    close(s);
    if (all.compare(0, 9, "HTTP/1.1 ") == 0) reply.status = atoi(all.c_str() + 9);
    size_t body = all.find("\r\n\r\n");
    if (body != std::string::npos) {
        reply.head = all.substr(0, body + 2);
        reply.body = all.substr(body + 4);
    }
    return reply;
}

HttpReply Get(int port, const std::string& target)
{
    return RawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string EscapeMarkers(const std::string& text)
{
    static const char chars[] = "&\\'`\"/>#^{}<|%?+$, ";
    static const char letters[] = "ABCDEFGHIJKLMPQRSTU";
    std::string out;
    for (char c : text) {
        const char* at = c ? strchr(chars, c) : nullptr;
        if (at) out += std::string("*!") + letters[at - chars] + "!*";
        else out += c;
    }
    return out;
}

std::string ScoreTarget(const std::string& payload, const std::string& keyword, int gameNumber)
{
    signed char table[ZARNScramble::TableSize] = {};
    ZARNScramble::BuildTable(table, keyword.c_str(), gameNumber);
    char head[64];
    snprintf(head, sizeof head, "/Scores.php?Game=%04d&Score=", gameNumber);
    return head + EscapeMarkers(ZARNScramble::Scramble(table, payload));
}

// LoopbackServer.h: a one-connection HTTP peer on 127.0.0.1 for the client tests. It records the
// request and answers with scripted blocks, each sent on its own so the client receives them apart,
// or dribbles one reply in small pieces with a pause between them, as slow networks deliver, or
// holds its reply back until the test releases it (a stalled server). DeafNameServer is a name
// server that takes every query and never answers, as one whose packets are all dropped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<std::string> blocks) : blocks_(std::move(blocks)) { Start(); }

    // Sends `reply` in pieces of `pieceBytes`, `gapMs` apart, and stops early once the client has
    // hung up; then closes. The whole exchange is bounded by the reply's length.
    LoopbackServer(const std::string& reply, size_t pieceBytes, int gapMs) : gapMs_(gapMs)
    {
        for (size_t at = 0; at < reply.size(); at += pieceBytes) blocks_.push_back(reply.substr(at, pieceBytes));
        Start();
    }
    // Holds the reply back after the request until Release (at most `holdMs`), as a stalled server.
    struct Hold {
        int holdMs;
    };
    LoopbackServer(std::vector<std::string> blocks, Hold hold) : blocks_(std::move(blocks)), holdMs_(hold.holdMs)
    {
        Start();
    }
    ~LoopbackServer()
    {
        Release();
        shutdown(listener_, SHUT_RDWR);  // wakes an accept that never got a client
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    // The request as received; valid once the client call has returned.
    std::string Request()
    {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

    // Stops waiting for a client and returns what arrived, if anything.
    std::string Finish()
    {
        shutdown(listener_, SHUT_RDWR);
        return Request();
    }

    // Holding: the whole request has arrived.
    bool HasRequest() const { return gotRequest_; }
    // Holding: whether the client is still connected, waiting for the reply.
    bool ClientWaiting() const { return gotRequest_ && !clientGone_; }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            released_ = true;
        }
        release_.notify_all();
    }

    // Dribbling or holding: whether the client hung up before the last piece could be sent.
    bool ClientLeftEarly()
    {
        Request();
        return leftEarly_;
    }

    // A port on which nothing listens: bound once, then released.
    static int ClosedPort()
    {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, (sockaddr*)&a, sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, (sockaddr*)&a, &len);
        close(s);
        return ntohs(a.sin_port);
    }

private:
    void Start()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(listener_, (sockaddr*)&a, sizeof a);
        listen(listener_, 4);
        socklen_t len = sizeof a;
        getsockname(listener_, (sockaddr*)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    void Serve()
    {
        int c = accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        timeval wait = {5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int on = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buf[4096];
        while (!WholeRequest() && request_.size() < 65536) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, (size_t)n);
        }
        gotRequest_ = true;
        if (holdMs_ >= 0 && !AwaitRelease(c)) {
            leftEarly_ = true;
            close(c);
            return;
        }
        if (gapMs_ >= 0) {
            Dribble(c);
        } else {
            for (size_t i = 0; i < blocks_.size(); i++) {
                if (i > 0) AwaitDelivery(c);
                send(c, blocks_[i].data(), blocks_[i].size(), MSG_NOSIGNAL);
            }
            AwaitDelivery(c);
        }
        close(c);
    }
    // The head has arrived, and the body its Content-Length names.
    bool WholeRequest() const
    {
        size_t end = request_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t at = request_.find("\r\nContent-Length: ");
        if (at == std::string::npos || at > end) return true;
        return request_.size() >= end + 4 + std::stoul(request_.substr(at + 18));
    }
    void Dribble(int c)
    {
        for (size_t i = 0; i < blocks_.size(); i++) {
            if (i > 0) usleep((useconds_t)gapMs_ * 1000);
            if (ClientGone(c) || send(c, blocks_[i].data(), blocks_[i].size(), MSG_NOSIGNAL) < 0) {
                leftEarly_ = true;
                return;
            }
        }
    }
    // Waits for Release while watching the client; false when the client hung up first.
    bool AwaitRelease(int c)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs_);
        std::unique_lock<std::mutex> hold(lock_);
        while (!released_ && !clientGone_ && std::chrono::steady_clock::now() < until) {
            release_.wait_for(hold, std::chrono::milliseconds(20));
            if (ClientGone(c)) clientGone_ = true;
        }
        return !clientGone_;
    }
    // The client closed its end: its socket reads as ended or reset.
    static bool ClientGone(int c)
    {
        char b;
        ssize_t n = recv(c, &b, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Waits (bounded) until the peer has acknowledged everything sent, then gives the client's
    // waiting receive a moment to take it, so the next block arrives as a block of its own.
    static void AwaitDelivery(int c)
    {
        for (int i = 0; i < 200; i++) {
            int queued = 0;
            if (ioctl(c, SIOCOUTQ, &queued) != 0 || queued == 0) break;
            usleep(5000);
        }
        usleep(100000);
    }

    std::vector<std::string> blocks_;
    int listener_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
    int gapMs_ = -1;         // -1 scripted blocks; otherwise the pause between dribbled pieces
    bool leftEarly_ = false;
    int holdMs_ = -1;        // -1 answers at once; otherwise the longest hold before answering
    std::mutex lock_;
    std::condition_variable release_;
    bool released_ = false;
    std::atomic<bool> gotRequest_{false};
    std::atomic<bool> clientGone_{false};
};

// A UDP socket on port 53 of a loopback address of this process's own (127.77.x.y, from the pid, so
// tests in parallel do not meet) that reads queries and never answers. Port 53 needs root; without
// it Listening() is false.
class DeafNameServer {
public:
    DeafNameServer()
    {
        unsigned pid = (unsigned)getpid();
        address_ = "127.77." + std::to_string((pid >> 8) & 255) + "." + std::to_string((pid & 127) + 1);
        sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
        if (sock_ < 0 || bind(sock_, (sockaddr*)&a, sizeof a) != 0) return;
        listening_ = true;
        reader_ = std::thread([this] { Swallow(); });
    }
    ~DeafNameServer()
    {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (sock_ >= 0) close(sock_);
    }
    bool Listening() const { return listening_; }
    int Queries() const { return queries_; }
    // A resolv.conf naming only this server, with the C library's own default waits spelt out.
    std::string ResolvConf() const { return "nameserver " + address_ + "\noptions timeout:5 attempts:2\n"; }

    // In a single-threaded process (a forked child): from now on this process alone reads `path`
    // as /etc/resolv.conf. False without a private mount namespace (not root).
    static bool UseResolvConf(const std::string& path)
    {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(path.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }

private:
    void Swallow()
    {
        timeval wait = {0, 100000};
        setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char query[512];
        while (!stop_)
            if (recv(sock_, query, sizeof query, 0) > 0) queries_++;
    }

    std::string address_;
    int sock_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread reader_;
};

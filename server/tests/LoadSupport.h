// LoadSupport.h: the submitting crowd of the server tests that break things under load (a server
// killed or stopped, the database killed or frozen, a proxy in front): client threads that each
// submit a new identity per request and record every answer with its time, so a test can say which
// answers came while the fault lasted and whether every acknowledged submission was stored.
#pragma once

#include "StoreUnderTest.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LoadSupport {

using Clock = std::chrono::steady_clock;

// GetFrom's status when the connection was refused or reset before any reply: no request reached
// the server. 0 means a connection that ended without a whole status line.
const int NotConnected = -1;

// Letters for a number: every submission of a load gets an identity of its own.
std::string Identity(const std::string& prefix, int n);
// A payload as the game makes it, for the build's game number.
std::string Payload(const std::string& identity, const std::string& name, const int best[3], const int last[3]);
// The scrambled submission target that stores `best` on board 1 for Identity(prefix, n).
std::string SubmissionTarget(const std::string& prefix, int n, int best);

struct Answer {
    int status = 0;                // or NotConnected
    std::string body;
};
// A GET from a loopback address of its own (127.1.x.y from `source`), so that no per-address limit
// of the server meets a load that is meant to reach the store.
Answer GetFrom(int source, int port, const std::string& target);

// Client threads that submit one new identity per request (Identity(prefix, n), best n + 1 on board
// 1) to the given ports in turn, until stopped or Most were sent.
class Load {
public:
    struct Sent {
        int number;
        int status;
        Clock::time_point began, ended;
    };
    Load(std::vector<int> ports, int threads, std::string prefix = "K");
    ~Load() { Stop(); }
    void Stop();
    // Answers with `status` so far, or only among requests inside [from, to].
    int Count(int status, Clock::time_point from = {}, Clock::time_point to = Clock::time_point::max());
    std::vector<Sent> All();
    const std::string& Prefix() const { return prefix_; }

    static const int Most = 60000;  // a bound on the whole load

private:
    std::vector<int> ports_;
    std::string prefix_;
    std::atomic<bool> stop_{false};
    std::atomic<int> next_{0};
    std::mutex lock_;
    std::vector<Sent> sent_;
    std::vector<std::thread> clients_;
};

// Every submission of the load answered 200 is a row with exactly its best (a gtest failure for each
// one missing); the number answered 200.
int ExpectEveryAnsweredStored(StoreUnderTest& store, Load& load);

}  // namespace LoadSupport

// Admission.h: who a request comes from and whether that client may be served now. Pure rules on
// texts and times handed in by the front door, so they are tested without sockets or clocks.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace Scores {

// An address as text in one canonical form ("10.0.0.1", "2001:db8::1"); an IPv4 address mapped
// into IPv6 becomes the IPv4 one. A link-local IPv6 address keeps its zone ("fe80::1%eth0"),
// since the same address on two links is two hosts. Empty when `text` is not an address.
std::string CanonicalAddress(const std::string& text);

// Leading bits of an IPv6 address that stand for one client: a host is handed a whole /64, so
// counting its addresses one by one would let it walk past every per-client limit.
const int DefaultIpv6Prefix = 64;
const int MaxIpv6Prefix = 128;

// What the per-client limits count a canonical address under: an IPv4 address itself; an IPv6
// one cut to its first `ipv6Prefix` bits, as "2001:db8:1:2::/64"; a link-local one whole with
// its zone, as every link-local host shares fe80::/64.
std::string ClientKey(const std::string& address, int ipv6Prefix);

// The client a request stands for. From a trusted proxy, X-Forwarded-For is read from its right
// end, skipping the trusted proxies themselves: the first other address is the one the nearest
// proxy we trust saw, and anything to the left of it is whatever the client chose to send. From
// any other peer the header is ignored. `trusted` holds canonical addresses.
std::string ClientAddress(std::string peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trusted);

// One token bucket per client address: `rate` tokens a second up to `burst`, one per request.
// A rate of 0 admits everything.
class RateLimit {
public:
    RateLimit(double rate, double burst) : rate_(rate), burst_(burst) {}
    // Takes a token for `client` at time `now` (seconds, never going back) and says whether it had
    // one; when not, `retryAfter` is the whole number of seconds until it will.
    bool Admit(const std::string& client, double now, int& retryAfter);
    size_t Clients() const { return buckets_.size(); }

private:
    struct Bucket {
        double tokens;
        double at;  // when `tokens` was last brought up to date
    };
    void ForgetFullBuckets(double now);

    double rate_, burst_;
    std::unordered_map<std::string, Bucket> buckets_;
    double sweptAt_ = 0;
};

// Accept failures that mean the process or the system ran out of descriptors or memory
// (EMFILE, ENFILE, ENOBUFS, ENOMEM): accepting again at once would fail again at once, so the
// loop waits a little first. `error` is an errno value.
bool AcceptBacksOff(int error);

// A log line that could come once per request, held to `rate` lines a second with `burst` at
// once, so a flood of bad requests cannot make every loop queue on the log's lock.
class LogBudget {
public:
    LogBudget(double rate, double burst) : bucket_(rate, burst) {}
    // Whether a line may go out at `now` (seconds, never going back); when it may, `held` is how
    // many were held back since the last one.
    bool Take(double now, long& held);

private:
    RateLimit bucket_;
    long held_ = 0;
};

// How often the signs of a deployment gone wrong are told at most.
const double WatchPeriodSeconds = 60;

// Signs of a deployment gone wrong rather than of one client, told once a period: every request
// came from trusted proxies that named no client (so all their clients share one set of
// limits), or one client kept being turned away by its limits. Times are seconds handed in,
// never going back.
class Watch {
public:
    explicit Watch(double period) : period_(period) {}
    // A request read whole from `peer`, which is a trusted proxy or not; `named` when its
    // X-Forwarded-For gave another client.
    void Request(const std::string& peer, bool viaProxy, bool named, double now);
    // A client (its ClientKey) turned away by a connection cap or a rate.
    void Refused(const std::string& key, double now);
    // What to log at `now`: the period's lines once it has passed, then a new period starts.
    std::vector<std::string> Due(double now);

private:
    void Begin(double now);

    double period_;
    double began_ = -1;            // start of the period; < 0 before the first event
    long requests_ = 0;
    long unnamed_ = 0;             // of those, from a trusted proxy without a usable X-Forwarded-For
    std::string proxy_;            // the first such proxy ...
    bool oneProxy_ = true;         // ... and whether every such request came from it
    std::unordered_map<std::string, long> refused_;  // turned away per client, for a few thousand clients
    long refusedUncounted_ = 0;    // turned away past that table
};

}  // namespace Scores

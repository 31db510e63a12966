// Admission.h: who a request comes from and whether that client may be served now. Pure rules on
// texts and times handed in by the front door, so they are tested without sockets or clocks.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace Scores {

// An address as text in one canonical form ("10.0.0.1", "2001:db8::1"); an IPv4 address mapped
// into IPv6 becomes the IPv4 one. Empty when `text` is not an address.
std::string CanonicalAddress(const std::string& text);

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

}  // namespace Scores

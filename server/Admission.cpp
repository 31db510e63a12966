// Admission.cpp: see Admission.h.
#include "Admission.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Scores {

namespace {

// Buckets that have refilled completely say nothing a new one would not: they are dropped once
// the table has grown, so it holds only the clients of the last few seconds.
const size_t SweepAbove = 4096;
const double SweepEverySeconds = 10;
// A token earned over a span the clock cannot split exactly still counts as one.
const double TokenSlack = 1e-9;

std::string Trimmed(const std::string& text, size_t from, size_t to)
{
    while (from < to && (text[from] == ' ' || text[from] == '\t')) from++;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) to--;
    return text.substr(from, to - from);
}

}  // namespace

std::string CanonicalAddress(const std::string& text)
{
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return "";
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (memcmp(v6.s6_addr, mappedPrefix, sizeof mappedPrefix) == 0) {
        memcpy(&v4, v6.s6_addr + 12, 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out);
}

std::string ClientAddress(std::string peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trusted)
{
    auto isTrusted = [&trusted](const std::string& a) {
        return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
    };
    if (forwardedFor.empty() || !isTrusted(peer)) return peer;
    std::vector<std::string> hops;
    for (size_t start = 0, comma; start <= forwardedFor.size(); start = comma + 1) {
        comma = forwardedFor.find(',', start);
        if (comma == std::string::npos) comma = forwardedFor.size();
        hops.push_back(Trimmed(forwardedFor, start, comma));
    }
    for (size_t i = hops.size(); i-- > 0;) {
        std::string hop = CanonicalAddress(hops[i]);
        // A hop that is no address ends what can be followed: the nearest trusted proxy is as far
        // as we know.
        if (hop.empty()) return peer;
        if (!isTrusted(hop) || i == 0) return hop;
        peer = hop;
    }
    return peer;
}

bool RateLimit::Admit(const std::string& client, double now, int& retryAfter)
{
    retryAfter = 0;
    if (rate_ <= 0) return true;
    if (buckets_.size() > SweepAbove && now - sweptAt_ >= SweepEverySeconds) ForgetFullBuckets(now);
    auto found = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& b = found.first->second;
    b.tokens = std::min(burst_, b.tokens + (now - b.at) * rate_);
    b.at = now;
    if (b.tokens >= 1 - TokenSlack) {
        b.tokens = std::max(0.0, b.tokens - 1);
        return true;
    }
    retryAfter = std::max(1, (int)std::ceil((1 - b.tokens) / rate_));
    return false;
}

void RateLimit::ForgetFullBuckets(double now)
{
    sweptAt_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (it->second.tokens + (now - it->second.at) * rate_ >= burst_) it = buckets_.erase(it);
        else ++it;
    }
}

}  // namespace Scores

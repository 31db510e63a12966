// Admission.cpp: see Admission.h.
#include "Admission.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>

#include <algorithm>
#include <cctype>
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
// Clients the watch counts refusals for within a period; beyond them it counts only the total.
const size_t WatchedClients = 4096;
const int BackOffErrors[] = {EMFILE, ENFILE, ENOBUFS, ENOMEM};

std::string Trimmed(const std::string& text, size_t from, size_t to)
{
    while (from < to && (text[from] == ' ' || text[from] == '\t')) from++;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) to--;
    return text.substr(from, to - from);
}

bool LinkLocal(const in6_addr& a) { return a.s6_addr[0] == 0xfe && (a.s6_addr[1] & 0xc0) == 0x80; }

// A zone is an interface name or number: letters, digits and a few marks, shorter than IFNAMSIZ.
bool ZoneText(const std::string& zone)
{
    if (zone.empty() || zone.size() >= IFNAMSIZ) return false;
    for (char c : zone)
        if (!isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// The address and its zone apart; false when the text is no IPv6 address or its zone no zone.
bool ReadIpv6(const std::string& text, in6_addr& address, std::string& zone)
{
    const size_t mark = text.find('%');
    zone = mark == std::string::npos ? "" : text.substr(mark + 1);
    if (mark != std::string::npos && !ZoneText(zone)) return false;
    return inet_pton(AF_INET6, text.substr(0, mark).c_str(), &address) == 1;
}

}  // namespace

std::string CanonicalAddress(const std::string& text)
{
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
    in6_addr v6;
    std::string zone;
    if (!ReadIpv6(text, v6, zone)) return "";
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (memcmp(v6.s6_addr, mappedPrefix, sizeof mappedPrefix) == 0) {
        if (!zone.empty()) return "";
        memcpy(&v4, v6.s6_addr + 12, 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    std::string canonical = inet_ntop(AF_INET6, &v6, out, sizeof out);
    // A zone means something only on a link-local address.
    if (!zone.empty() && LinkLocal(v6)) canonical += "%" + zone;
    return canonical;
}

std::string ClientKey(const std::string& address, int ipv6Prefix)
{
    in6_addr v6;
    std::string zone;
    if (!ReadIpv6(address, v6, zone) || LinkLocal(v6)) return address;
    const int bits = std::max(0, std::min(MaxIpv6Prefix, ipv6Prefix));
    for (int i = 0; i < 16; i++) {
        const int kept = std::max(0, std::min(8, bits - 8 * i));
        v6.s6_addr[i] &= (unsigned char)(0xff00 >> kept);
    }
    char out[INET6_ADDRSTRLEN] = {};
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out)) + "/" + std::to_string(bits);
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

bool AcceptBacksOff(int error)
{
    return std::find(std::begin(BackOffErrors), std::end(BackOffErrors), error) != std::end(BackOffErrors);
}

bool LogBudget::Take(double now, long& held)
{
    int wait = 0;
    if (!bucket_.Admit("", now, wait)) {
        held_++;
        return false;
    }
    held = held_;
    held_ = 0;
    return true;
}

void Watch::Begin(double now)
{
    began_ = now;
    requests_ = unnamed_ = refusedUncounted_ = 0;
    proxy_.clear();
    oneProxy_ = true;
    refused_.clear();
}

void Watch::Request(const std::string& peer, bool viaProxy, bool named, double now)
{
    if (began_ < 0) Begin(now);
    requests_++;
    if (!viaProxy || named) return;
    if (unnamed_++ == 0) proxy_ = peer;
    else if (peer != proxy_) oneProxy_ = false;
}

void Watch::Refused(const std::string& key, double now)
{
    if (began_ < 0) Begin(now);
    auto at = refused_.find(key);
    if (at != refused_.end()) at->second++;
    else if (refused_.size() < WatchedClients) refused_.emplace(key, 1);
    else refusedUncounted_++;
}

std::vector<std::string> Watch::Due(double now)
{
    std::vector<std::string> lines;
    if (began_ < 0 || now - began_ < period_) return lines;
    const std::string span = "in the last " + std::to_string((long)(now - began_)) + " s";
    if (requests_ > 0 && unnamed_ == requests_)
        lines.push_back("every request " + span + " (" + std::to_string(requests_) + ") came from " +
                        (oneProxy_ ? "the trusted proxy " + proxy_ : "trusted proxies") +
                        " without a usable X-Forwarded-For: all its clients share one set of limits");
    auto most = std::max_element(refused_.begin(), refused_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most != refused_.end()) {
        long others = refusedUncounted_;
        for (const auto& r : refused_) others += r.first == most->first ? 0 : r.second;
        lines.push_back(most->first + " was turned away by its limits " + std::to_string(most->second) +
                        " times " + span + " (other clients " + std::to_string(others) + " times)");
    }
    Begin(now);
    return lines;
}

}  // namespace Scores

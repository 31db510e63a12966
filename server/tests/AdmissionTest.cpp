// AdmissionTest.cpp: who a request stands for behind proxies, and the per-client token buckets,
// with the times handed in.
#include "Admission.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(AdmissionTest, AddressesTakeOneFormAndNonAddressesNone)
{
    const struct {
        const char* text;
        const char* canonical;
    } rows[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"2001:DB8:0:0::1", "2001:db8::1"},
        {"::1", "::1"},
        {"10.1.2.3:80", ""},
        {"127.0.0.01", ""},
        {"unknown", ""},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(Scores::CanonicalAddress(r.text), r.canonical) << r.text;
}

// A link-local peer arrives with its zone ("fe80::1%eth0"): each such host stays itself, never
// one empty address that every link-local peer would share.
TEST(AdmissionTest, LinkLocalAddressesKeepTheirZone)
{
    const struct {
        const char* text;
        const char* canonical;
    } rows[] = {
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"FE80:0::2%eth0", "fe80::2%eth0"},
        {"fe80::1%3", "fe80::1%3"},
        {"febf::1%wlan0", "febf::1%wlan0"},
        {"fe80::1", "fe80::1"},
        {"2001:db8::1%eth0", "2001:db8::1"},  // a zone means nothing off the link
        {"fe80::1%", ""},
        {"fe80::1%eth0 x", ""},
        {"fe80::1%a/b", ""},
        {"fe80::1%0123456789abcdef", ""},     // no interface has so long a name
        {"::ffff:10.1.2.3%eth0", ""},
        {"10.1.2.3%eth0", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(Scores::CanonicalAddress(r.text), r.canonical) << r.text;
    EXPECT_NE(Scores::ClientKey(Scores::CanonicalAddress("fe80::1%eth0"), 64),
              Scores::ClientKey(Scores::CanonicalAddress("fe80::2%eth0"), 64));
    EXPECT_NE(Scores::ClientKey(Scores::CanonicalAddress("fe80::1%eth0"), 64),
              Scores::ClientKey(Scores::CanonicalAddress("fe80::1%eth1"), 64));
}

TEST(AdmissionTest, IPv6ClientsCountByTheirPrefix)
{
    const struct {
        const char* address;
        int prefix;
        const char* key;
    } rows[] = {
        {"2001:db8:1:2::1", 64, "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", 64, "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", 64, "2001:db8:1:3::/64"},
        {"2001:db8:1:2::1", 48, "2001:db8:1::/48"},
        {"2001:db8:1:2::1", 56, "2001:db8:1::/56"},
        {"2001:db8:1:2ff::1", 60, "2001:db8:1:2f0::/60"},
        {"2001:db8:1:2::1", 128, "2001:db8:1:2::1/128"},
        {"::1", 64, "::/64"},
        {"10.1.2.3", 64, "10.1.2.3"},          // IPv4 addresses stand for themselves
        {"fe80::1%eth0", 64, "fe80::1%eth0"},  // every link-local host shares fe80::/64
        {"fe80::1", 64, "fe80::1"},
    };
    for (const auto& r : rows) EXPECT_EQ(Scores::ClientKey(r.address, r.prefix), r.key) << r.address << " /" << r.prefix;
}

TEST(AdmissionTest, ForwardedIPv6AndLinkLocalClientsAreNamedAndKeyedLikePeers)
{
    const std::vector<std::string> trusted = {"10.0.0.1", "fe80::a%eth0"};
    const struct {
        const char* peer;
        const char* forwardedFor;
        const char* key;
    } rows[] = {
        {"10.0.0.1", "2001:db8:1:2::7", "2001:db8:1:2::/64"},
        {"10.0.0.1", "2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
        {"10.0.0.1", "fe80::9%eth0", "fe80::9%eth0"},
        {"10.0.0.1", "fe80::9%eth0, fe80::a%eth0", "fe80::9%eth0"},
        {"fe80::a%eth0", "198.51.100.1", "198.51.100.1"},
        {"fe80::a%eth1", "198.51.100.1", "fe80::a%eth1"},  // another link: another host, not ours
    };
    for (const auto& r : rows)
        EXPECT_EQ(Scores::ClientKey(Scores::ClientAddress(r.peer, r.forwardedFor, trusted), 64), r.key)
            << r.peer << " / " << r.forwardedFor;
}

TEST(AdmissionTest, ForwardedForCountsOnlyFromTrustedProxies)
{
    const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2"};
    const struct {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    } rows[] = {
        {"192.0.2.7", "198.51.100.1", "192.0.2.7"},                   // not a proxy: header ignored
        {"10.0.0.1", "", "10.0.0.1"},                                  // a proxy's own request
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", " 198.51.100.1 ", "198.51.100.1"},
        {"10.0.0.1", "::ffff:198.51.100.1", "198.51.100.1"},
        // The client may send its own header; the proxy appends the address it saw.
        {"10.0.0.1", "203.0.113.9, 198.51.100.1", "198.51.100.1"},
        // Two proxies of ours: the first address neither of them is.
        {"10.0.0.1", "203.0.113.9, 198.51.100.1, 10.0.0.2", "198.51.100.1"},
        {"10.0.0.1", "10.0.0.2", "10.0.0.2"},
        // A hop that is no address ends the chain at the nearest proxy we trust.
        {"10.0.0.1", "198.51.100.1, bogus", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.1, bogus, 10.0.0.2", "10.0.0.2"},
        {"10.0.0.1", ",", "10.0.0.1"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Scores::ClientAddress(r.peer, r.forwardedFor, trusted), r.client) << r.peer << " / " << r.forwardedFor;
}

TEST(AdmissionTest, BucketsGiveABurstThenTheRateAndTellWhenToComeBack)
{
    Scores::RateLimit limit(10, 20);
    int retry = -1;
    for (int i = 0; i < 20; i++) ASSERT_TRUE(limit.Admit("a", 100.0, retry)) << i;
    EXPECT_FALSE(limit.Admit("a", 100.0, retry));
    EXPECT_EQ(retry, 1);
    EXPECT_TRUE(limit.Admit("b", 100.0, retry)) << "another client has its own bucket";
    // A tenth of a second gives one more, and no more.
    EXPECT_TRUE(limit.Admit("a", 100.1, retry));
    EXPECT_FALSE(limit.Admit("a", 100.1, retry));
    // A second later ten more; a long pause fills the bucket only to the burst.
    for (int i = 0; i < 10; i++) EXPECT_TRUE(limit.Admit("a", 101.1, retry)) << i;
    EXPECT_FALSE(limit.Admit("a", 101.1, retry));
    int admitted = 0;
    while (limit.Admit("a", 1000.0, retry)) admitted++;
    EXPECT_EQ(admitted, 20);

    Scores::RateLimit slow(0.25, 1);
    EXPECT_TRUE(slow.Admit("a", 0, retry));
    EXPECT_FALSE(slow.Admit("a", 1, retry));
    EXPECT_EQ(retry, 3) << "a quarter token a second: three more seconds to the next";

    Scores::RateLimit off(0, 1);
    for (int i = 0; i < 1000; i++) ASSERT_TRUE(off.Admit("a", 0, retry));
}

TEST(AdmissionTest, FullBucketsAreForgottenSoTheTableStaysSmall)
{
    Scores::RateLimit limit(10, 20);
    int retry = 0;
    for (int i = 0; i < 5000; i++) limit.Admit("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 0, retry);
    EXPECT_EQ(limit.Clients(), 5000u);
    // Ten seconds on, every bucket has refilled: the next request sweeps them out.
    limit.Admit("fresh", 10, retry);
    EXPECT_EQ(limit.Clients(), 1u);
}

TEST(AdmissionTest, AcceptBacksOffWhenTheProcessOrTheSystemRunsShort)
{
    const struct {
        int error;
        bool backOff;
    } rows[] = {
        {EMFILE, true}, {ENFILE, true}, {ENOBUFS, true}, {ENOMEM, true},
        // A client that left before its accept, or a firewall's refusal: the next one is fine.
        {ECONNABORTED, false}, {EPERM, false}, {EPROTO, false}, {EINTR, false},
    };
    for (const auto& r : rows) EXPECT_EQ(Scores::AcceptBacksOff(r.error), r.backOff) << strerror(r.error);
}

TEST(AdmissionTest, ALogBudgetLetsABurstThenARateAndCountsWhatItHeld)
{
    Scores::LogBudget budget(5, 20);
    long held = -1;
    for (int i = 0; i < 20; i++) ASSERT_TRUE(budget.Take(10.0, held)) << i;
    EXPECT_EQ(held, 0);
    int let = 0;
    for (int i = 0; i < 1000; i++) let += budget.Take(10.0, held);
    EXPECT_EQ(let, 0);
    EXPECT_TRUE(budget.Take(10.2, held)) << "a fifth of a second earns one line";
    EXPECT_EQ(held, 1000);
    EXPECT_FALSE(budget.Take(10.2, held));
    EXPECT_TRUE(budget.Take(10.4, held));
    EXPECT_EQ(held, 1);
}

TEST(AdmissionTest, AProxyThatNamesNoClientIsToldOncePerPeriod)
{
    Scores::Watch watch(60);
    for (int i = 0; i < 1000; i++) {
        watch.Request("10.0.0.1", true, false, 100 + i * 0.05);
        ASSERT_TRUE(watch.Due(100 + i * 0.05).empty()) << "told before the period ended, at request " << i;
    }
    watch.Request("10.0.0.1", true, false, 160);
    std::vector<std::string> lines = watch.Due(160);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "every request in the last 60 s (1001) came from the trusted proxy 10.0.0.1 without a usable "
                        "X-Forwarded-For: all its clients share one set of limits");
    EXPECT_TRUE(watch.Due(161).empty()) << "a new period began";

    const struct {
        const char* what;
        bool viaProxy, named;
        bool told;
    } rows[] = {
        {"one request through the proxy names its client", true, true, false},
        {"one request comes straight from a client", false, false, false},
    };
    for (const auto& r : rows) {
        Scores::Watch w(60);
        for (int i = 0; i < 100; i++) w.Request("10.0.0.1", true, false, i * 0.1);
        w.Request(r.viaProxy ? "10.0.0.1" : "198.51.100.1", r.viaProxy, r.named, 30);
        EXPECT_EQ(w.Due(60).size(), r.told ? 1u : 0u) << r.what;
    }
    Scores::Watch two(60);
    two.Request("10.0.0.1", true, false, 0);
    two.Request("10.0.0.2", true, false, 1);
    lines = two.Due(60);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("came from trusted proxies without"), std::string::npos) << lines[0];
}

TEST(AdmissionTest, AClientStuckAtItsLimitsIsToldOncePerPeriod)
{
    Scores::Watch watch(60);
    for (int i = 0; i < 5000; i++) {
        watch.Refused("192.0.2.7", i * 0.01);
        if (i % 10 == 0) watch.Refused("192.0.2.8", i * 0.01);
        ASSERT_TRUE(watch.Due(i * 0.01).empty());
    }
    watch.Request("192.0.2.9", false, false, 61);
    std::vector<std::string> lines = watch.Due(61);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "192.0.2.7 was turned away by its limits 5000 times in the last 61 s (other clients 500 times)");
    EXPECT_TRUE(watch.Due(200).empty()) << "nothing happened since";

    // Past the clients it follows one by one, the rest still count in the total.
    Scores::Watch crowd(60);
    for (int i = 0; i < 10000; i++) crowd.Refused("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 1);
    for (int i = 0; i < 3; i++) crowd.Refused("10.1.0.0", 2);
    lines = crowd.Due(61);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "10.1.0.0 was turned away by its limits 4 times in the last 60 s (other clients 9999 times)");
}

}  // namespace

// AdmissionTest.cpp: who a request stands for behind proxies, and the per-client token buckets,
// with the times handed in.
#include "Admission.h"

#include <gtest/gtest.h>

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

}  // namespace

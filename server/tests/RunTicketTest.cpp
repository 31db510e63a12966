// RunTicketTest.cpp: a run's ticket is accepted only as it was issued, to the identity it was
// issued to, under the key that signed it; and a replay worker's line is read strictly.
#include "RunRoutes.h"
#include "Verifier.h"

#include <gtest/gtest.h>

namespace {

using namespace Scores;

// Thirty-two characters, the shortest key the server accepts from a key file.
const std::string Key = "0123456789abcdef0123456789abcdef";

TEST(RunTicketTest, OnlyTheIssuedTicketOfItsIdentityPasses)
{
    // The ticket reads as issue time, seed and mac joined by dots, here 1765000000123.4242. and
    // then the mac. The identity is signed but not written in it, so CheckTicket has to be told
    // whose it is.
    const std::string t = IssueTicket(Key, "ALICE", 1765000000123, 4242);
    int64_t issued = 0;
    int32_t seed = 0;
    ASSERT_TRUE(CheckTicket(Key, "ALICE", t, issued, seed)) << t;
    EXPECT_EQ(issued, 1765000000123);
    EXPECT_EQ(seed, 4242);

    // The real mac is put behind altered fields, so those rows show that a mac cut from a good
    // ticket does not carry over to other text. 4294967296 is 2 to the 32nd, one past what 32 bits
    // hold.
    const std::string mac = t.substr(t.rfind('.') + 1);
    const struct Case {
        const char* what;
        std::string key, identity, ticket;
    } refused[] = {
        {"another identity", Key, "BOB", t},
        {"another key", "fedcba9876543210fedcba9876543210", "ALICE", t},
        {"an earlier issue time", Key, "ALICE", "1764000000123.4242." + mac},
        {"another seed", Key, "ALICE", "1765000000123.4243." + mac},
        {"a leading zero", Key, "ALICE", "01765000000123.4242." + mac},
        {"a plus sign", Key, "ALICE", "+1765000000123.4242." + mac},
        {"capital hex", Key, "ALICE", "1765000000123.4242." + std::string(mac.size(), 'A')},
        {"a shortened mac", Key, "ALICE", t.substr(0, t.size() - 1)},
        {"a longer mac", Key, "ALICE", t + "0"},
        {"trailing text", Key, "ALICE", t + " "},
        {"a seed past 32 bits", Key, "ALICE", "1765000000123.4294967296." + mac},
        {"nothing", Key, "ALICE", ""},
    };
    for (const Case& c : refused) EXPECT_FALSE(CheckTicket(c.key, c.identity, c.ticket, issued, seed)) << c.what;
}

TEST(RunTicketTest, QueryValuesAreTakenWholeByName)
{
    // Both identity and idx begin with id, and identity comes first, so matching by prefix would
    // give X instead of ALICE.
    const std::string target = "/runs?identity=X&id=ALICE&ticket=1.2.ab&idx=Q";
    EXPECT_EQ(QueryValue(target, "id"), "ALICE");
    EXPECT_EQ(QueryValue(target, "ticket"), "1.2.ab");
    // A name that is absent and a target without a query both give an empty string.
    EXPECT_EQ(QueryValue(target, "seed"), "");
    EXPECT_EQ(QueryValue("/runs", "id"), "");
}

TEST(RunTicketTest, AWorkersLineIsAVerdictOnlyWhenWhole)
{
    // After the word come score, updates, digest in hex, difficulty and version.
    Verdict v = ReadVerdict("verified 25 653 1b9dd4d2f27dfb6d 1 1");
    EXPECT_TRUE(v.verified);
    EXPECT_EQ(v.score, 25);
    EXPECT_EQ(v.updates, 653u);
    EXPECT_EQ(v.digest, 0x1b9dd4d2f27dfb6dull);
    EXPECT_EQ(v.difficulty, 1);
    EXPECT_EQ(v.version, 1);
    // Everything after the first word is the reason, spaces included.
    v = ReadVerdict("refused checksum mismatch");
    EXPECT_FALSE(v.verified);
    EXPECT_EQ(v.reason, "checksum mismatch");
    // In turn: cut off before the digest, empty, unrelated output, and six words whose numbers do
    // not parse.
    for (const char* broken : {"verified 25 653", "", "       1>     Loaded Spritesheet", "verified x y z 1 1"})
        EXPECT_FALSE(ReadVerdict(broken).verified) << broken;
}

}  // namespace

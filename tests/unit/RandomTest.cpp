// RandomTest.cpp: the sequence generator replays from its seed, stays inside its ranges, and the
// time-mixed generator never disturbs it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

// Checks the seeded generator behind Rnd and Rand and the time-mixed one behind tRnd and tRand,
// partly through their internal state declared here. SeedRnd sets that state from the seed and the
// game number, and each Rnd call then moves the counter and leaves its raw number in jRand_Out.
// The order therefore matters: set GameNum, seed, and only then change the counter or draw. The
// time-mixed draws keep their own seed, so they can be mixed in without shifting the sequence.
extern int jRand_Seed, jRand_Count, jRand_Bit, jRand_Plus, jRand_Out, jRand_tSeed;
extern char jRand_Txt[257];

namespace {

// The game number is part of the seeding, so it is fixed at 4127 for each test and put back
// afterwards.
struct RandomTest : ::testing::Test {
    int savedNum = 0;
    void SetUp() override { savedNum = ThisGame.GameNum; ThisGame.GameNum = 4127; }
    void TearDown() override { ThisGame.GameNum = savedNum; TestSupport::UseRealClock(); }
};

// Takes n draws from the running sequence, so the result depends on the last seeding and on the
// draws made since.
std::vector<float> Draws(int n, float a, float b)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++) v.push_back(ThisGame.Rnd(a, b));
    return v;
}

TEST_F(RandomTest, TableHasItsFixedStartAndRange)
{
    EXPECT_EQ(std::string(jRand_Txt, 16), "4gN5GNGUHO<0dVWN");
    EXPECT_EQ(jRand_Txt[256], '\0');
    std::set<int> codes;
    for (int i = 0; i < 256; i++) {
        int c = (unsigned char)jRand_Txt[i];
        ASSERT_TRUE(c >= 48 && c <= 112) << "entry " << i << " has code " << c;
        codes.insert(c);
    }
    // The range 48 to 112 has room for 65 codes, and the table uses 64 of them.
    EXPECT_EQ(codes.size(), 64u);
}

TEST_F(RandomTest, SeedSetsTheState)
{
    // The low eight bits of the seed go to bit, and the rest is added to the game number: 1000000
    // is 3906 * 256 + 64.
    struct Row { int seed, bit, plus; } rows[] = {
        {0, 0, 4127}, {255, 255, 4127}, {256, 0, 4128}, {1000000, 64, 4127 + 3906},
    };
    for (const Row& r : rows) {
        // Values other than 0, so that the zeros expected below must come from SeedRnd.
        jRand_Count = 99; jRand_Out = 99;
        ThisGame.SeedRnd(r.seed);
        EXPECT_EQ(jRand_Seed, r.seed) << "seed " << r.seed;
        EXPECT_EQ(jRand_Bit, r.bit) << "seed " << r.seed;
        EXPECT_EQ(jRand_Plus, r.plus) << "seed " << r.seed;
        EXPECT_EQ(jRand_Count, 0) << "seed " << r.seed;
        EXPECT_EQ(jRand_Out, 0) << "seed " << r.seed;
    }
}

// Expected values worked out separately from the recipe (seed 12345, game number 4127).
TEST_F(RandomTest, FirstDrawsFollowTheRecipe)
{
    struct Row { int raw; float value; } rows[] = {
        {702794, 30.428085327148438f}, {127556, -35.402427673339844f},
        {187226, -28.57376480102539f}, {235604, -23.037364959716797f},
        {996676, 64.0600814819336f},   {936515, 57.17522430419922f},
    };
    ThisGame.SeedRnd(12345);
    int k = 0;
    for (const Row& r : rows) {
        float v = ThisGame.Rnd(-50, 100);
        EXPECT_EQ(jRand_Out, r.raw) << "draw " << k;
        // The raw number is scaled by 1310725: 702794 / 1310725 * 150 - 50 gives about 30.428.
        EXPECT_EQ(v, r.value) << "draw " << k;
        // Each draw moves the counter on by 7.
        EXPECT_EQ(jRand_Count, 7 * (k + 1)) << "draw " << k;
        k++;
    }
}

TEST_F(RandomTest, SameSeedReplaysAndGameNumberChangesTheSequence)
{
    ThisGame.SeedRnd(777);
    std::vector<float> first = Draws(200, 0, 1000);
    ThisGame.SeedRnd(777);
    EXPECT_EQ(Draws(200, 0, 1000), first);
    ThisGame.SeedRnd(778);
    EXPECT_NE(Draws(200, 0, 1000), first);
    // Must come before seeding, because SeedRnd is what takes the game number in: for seed 777 the
    // sum goes from 4130 to 4131.
    ThisGame.GameNum = 4128;
    ThisGame.SeedRnd(777);
    EXPECT_NE(Draws(200, 0, 1000), first);
}

TEST_F(RandomTest, RawZeroGivesTheLowerBound)
{
    ThisGame.SeedRnd(31337);
    bool seen = false;
    // Raw 0 is one value in 1310725, so an even spread would show it about 30 times in 40 million
    // draws; the loop stops at the first.
    for (int i = 0; i < 40000000 && !seen; i++) {
        float v = ThisGame.Rnd(-3.5f, 7.25f);
        if (jRand_Out == 0) {
            EXPECT_EQ(v, -3.5f);
            seen = true;
        }
    }
    EXPECT_TRUE(seen) << "no raw 0 within the searched draws";
}

TEST_F(RandomTest, DrawsStayInsideHalfOpenRange)
{
    struct Row { float a, b; } rows[] = {{0, 1}, {-256, 1056}, {0.8f, 1.2f}, {0, 4608}, {1000, 9999}};
    ThisGame.SeedRnd(5);
    for (const Row& r : rows) {
        // Starting from the opposite ends lets the first draw replace both.
        float lo = r.b, hi = r.a;
        for (int i = 0; i < 200000; i++) {
            float v = ThisGame.Rnd(r.a, r.b);
            ASSERT_TRUE(v >= r.a && v < r.b) << "Rnd(" << r.a << ", " << r.b << ") gave " << v;
            lo = std::min(lo, v); hi = std::max(hi, v);
        }
        // The draws actually spread over the range rather than clustering.
        EXPECT_LT(lo, r.a + (r.b - r.a) * 0.01f) << "Rnd(" << r.a << ", " << r.b << ")";
        EXPECT_GT(hi, r.b - (r.b - r.a) * 0.01f) << "Rnd(" << r.a << ", " << r.b << ")";
    }
}

TEST_F(RandomTest, RandCoversEveryWholeNumberInclusive)
{
    struct Row { float a, b; int lo, hi; } rows[] = {{0, 8, 0, 8}, {6, 10, 6, 10}, {0, 0, 0, 0}, {-3, 2, -3, 2}};
    ThisGame.SeedRnd(2024);
    for (const Row& r : rows) {
        std::set<int> seen;
        for (int i = 0; i < 20000; i++) {
            int v = ThisGame.Rand(r.a, r.b);
            ASSERT_TRUE(v >= r.lo && v <= r.hi) << "Rand(" << r.a << ", " << r.b << ") gave " << v;
            seen.insert(v);
        }
        // Both bounds can be drawn, so 0 to 8 must show 9 different values and 0 to 0 just one.
        EXPECT_EQ((int)seen.size(), r.hi - r.lo + 1) << "Rand(" << r.a << ", " << r.b << ")";
    }
    std::set<int> one;
    // With one argument the range starts at 0 and still includes the bound.
    for (int i = 0; i < 2000; i++) one.insert(ThisGame.Rand(3));
    EXPECT_EQ(one, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(RandomTest, TimeMixedDrawsDifferWithinOneMillisecond)
{
    TestSupport::UseManualClock(5000000);
    for (int t : {0, 1, 255, 100000}) {
        // Advances add up across the rows, and the clock then stands still during the draws.
        Clock::Advance(t);
        int before = jRand_tSeed;
        float v1 = ThisGame.tRnd(0.8f, 1.2f);
        float v2 = ThisGame.tRnd(0.8f, 1.2f);
        // Each timed draw adds 1 to its own seed, which is what separates two draws made at the
        // same clock value.
        EXPECT_EQ(jRand_tSeed, before + 2) << "clock " << t;
        EXPECT_NE(v1, v2) << "clock " << t;
        EXPECT_TRUE(v1 >= 0.8f && v1 < 1.2f && v2 >= 0.8f && v2 < 1.2f) << "clock " << t;
        int n = ThisGame.tRand(2, 5);
        EXPECT_TRUE(n >= 2 && n <= 5) << "clock " << t;
    }
}

TEST_F(RandomTest, TimeMixedDrawsLeaveTheSequenceAlone)
{
    ThisGame.SeedRnd(4242);
    std::vector<float> plain = Draws(100, 0, 50);
    ThisGame.SeedRnd(4242);
    std::vector<float> mixed;
    for (int i = 0; i < 100; i++) {
        ThisGame.tRnd(0.8f, 1.2f);
        ThisGame.tRand(9);
        mixed.push_back(ThisGame.Rnd(0, 50));
        ThisGame.tRnd(3);
    }
    // Exact equality: a single timed call that touched the shared counter would shift the draws
    // after it.
    EXPECT_EQ(mixed, plain);
}

TEST_F(RandomTest, CounterThatWrapsRestartsAtZero)
{
    ThisGame.SeedRnd(1);
    // Adding 7 passes INT_MAX, and the counter restarts at 0 instead of going on from a negative
    // value. The next draw brings it to 7 as usual.
    jRand_Count = INT_MAX - 3;
    ThisGame.Rnd(1);
    EXPECT_EQ(jRand_Count, 0);
    ThisGame.Rnd(1);
    EXPECT_EQ(jRand_Count, 7);
}

// A counter near its top or a negative seed wraps the sums; draws must still land in range (and
// never read outside the table).
TEST_F(RandomTest, WrappedStateStillDrawsInRange)
{
    // The loop makes 428571 draws and moves the counter by about 3 million. The first row
    // therefore passes INT_MAX after some 285715 draws and goes on from 0, while the second, 15
    // million below, does not get there and tests just the sums.
    struct Row { const char* what; int seed; int count; } rows[] = {
        {"counter sums overflow, then wraps", 1000, INT_MAX - 2000000},
        {"counter sums overflow", 1000, INT_MAX - 15000000},
        {"large negative seed", -100000000, 0},
        {"most negative seed", INT_MIN, 0},
    };
    for (const Row& r : rows) {
        ThisGame.SeedRnd(r.seed);
        // Set after seeding, since SeedRnd puts the counter back to 0.
        jRand_Count = r.count;
        for (int i = 0; i < 3000000 / 7; i++) {
            float v = ThisGame.Rnd(0, 10);
            ASSERT_TRUE(v >= 0 && v < 10) << r.what << ": draw " << i << " gave " << v;
            ASSERT_TRUE(jRand_Out >= 0 && jRand_Out < 1310725) << r.what << ": draw " << i;
            ASSERT_GE(jRand_Count, 0) << r.what;
        }
    }
}

}  // namespace

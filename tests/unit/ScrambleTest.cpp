// ScrambleTest.cpp: the keyed scrambler, the run-length packer and the checksum.
#include "TestSupport.h"
#include "ZARNScramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Shared by the tests and by the server's table below; unscrambling works only if both sides use
// the same keyword and game number.
const char* const Keyword = "WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick";

// ThisGame is a global that outlives each test, so its table, keyword and number are reset here. A
// test that sets no keyword therefore works with a table of zeros.
class ScrambleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(ThisGame.GameScramble, 0, sizeof ThisGame.GameScramble);
        memset(ThisGame.GameKey, 0, sizeof ThisGame.GameKey);
        ThisGame.GameNum = 4127;
    }
    // Some tests change the game number, and code outside this fixture that reads the global
    // should find the usual one again.
    void TearDown() override { ThisGame.GameNum = 4127; }
};

TEST_F(ScrambleTest, HandWorkedExample)
{
    // Keyword "AB", game 1: entries 0 and 1 are (0+65+1) mod 92 = 66 and (1+66+1) mod 92 = 68;
    // running keys 66, then (66+68) mod 92 = 42.
    ThisGame.GameNum = 1;
    ThisGame.SetKeyword("AB");
    EXPECT_EQ(ThisGame.GameScramble[0], 66);
    EXPECT_EQ(ThisGame.GameScramble[1], 68);
    // Characters count from the space as 0 up to "{" as 91, and the running key is added mod 92.
    // Two spaces give 66 and 42, which are "b" and "J"; two "{" give (66 + 91) mod 92 = 65 and (42
    // + 91) mod 92 = 41, which are "a" and "I".
    EXPECT_EQ(ThisGame.ScrambleTxt("  "), "bJ");
    EXPECT_EQ(ThisGame.ScrambleTxt("{{"), "aI");
}

TEST_F(ScrambleTest, EdgeCases)
{
    ThisGame.SetKeyword(Keyword);
    for (int i = 0; i < 64; i++) {
        // Entries must stay within 0..91, the remainders mod 92, so that the scrambled characters
        // stay within codes 32..123.
        ASSERT_GE(ThisGame.GameScramble[i], 0) << "entry " << i;
        ASSERT_LE(ThisGame.GameScramble[i], 91) << "entry " << i;
    }
    EXPECT_EQ(ThisGame.ScrambleTxt(""), "");
    // Outside codes 32..123 a character scrambles as a space would.
    const std::string spaced = ThisGame.ScrambleTxt("ab cd");
    // The list starts right at the limit: "|" is code 124, one past the last accepted character.
    // "\xC3" is negative where char is signed and must not slip through as a small code.
    for (const char* odd : {"\t", "|", "}", "~", "\x7f", "\xC3", "\x01"}) {
        std::string text = std::string("ab") + odd + "cd";
        EXPECT_EQ(ThisGame.ScrambleTxt(text), spaced) << "character code " << (int)(unsigned char)odd[0];
    }
    std::string text = "Hello, Wumplet! {0012{ZARN{";
    std::string once = ThisGame.ScrambleTxt(text);
    EXPECT_EQ(once.size(), text.size());
    // The running key has to start again on each call; if it carried over, the second result would
    // differ.
    EXPECT_EQ(ThisGame.ScrambleTxt(text), once) << "not repeatable";
    for (char c : once) EXPECT_TRUE(c >= 32 && c <= 123) << "code " << (int)c;
    // A change leaves everything before it alone.
    std::string changed = text;
    changed[10] = 'X';
    std::string other = ThisGame.ScrambleTxt(changed);
    EXPECT_EQ(other.substr(0, 10), once.substr(0, 10));
    EXPECT_NE(other[10], once[10]);
    // Equal characters come out differently along the text.
    std::string run = ThisGame.ScrambleTxt("aaaaaaaa");
    EXPECT_NE(run, std::string(8, run[0]));
    // The game number salts the table.
    ThisGame.SetNum(4128);
    EXPECT_NE(ThisGame.ScrambleTxt(text), once);
}

TEST_F(ScrambleTest, KeywordWithoutPositiveGameNumberLeavesTheTable)
{
    for (int game : {0, -5}) {
        // The number is put back to a valid one first, so that a real table exists which the
        // second keyword could overwrite.
        ThisGame.GameNum = 4127;
        ThisGame.SetKeyword(Keyword);
        signed char before[64];
        memcpy(before, ThisGame.GameScramble, sizeof before);
        ThisGame.GameNum = game;
        ThisGame.SetKeyword("A different keyword");
        EXPECT_EQ(memcmp(before, ThisGame.GameScramble, sizeof before), 0) << "game number " << game;
        // The keyword itself is still stored; just the building of the table depends on a positive
        // game number.
        EXPECT_STREQ(ThisGame.GameKey, "A different keyword");
    }
}

TEST_F(ScrambleTest, AllZeroTableOnlyBlanksForeignCharacters)
{
    // With a table of zeros the running key stays 0 and accepted characters come out unchanged.
    // The "}", the tab and the "~" lie outside codes 32..123, so the text ends in three spaces.
    EXPECT_EQ(ThisGame.ScrambleTxt("Plain {text}\t~"), "Plain {text   ");
}

TEST_F(ScrambleTest, TheServersUnscramblingReturnsRandomTexts)
{
    ThisGame.SetKeyword(Keyword);
    signed char serverTable[64] = {};
    // The server's table is built by separate code from the same keyword and number, so the loop
    // compares two implementations and not one with itself.
    ASSERT_TRUE(ZARNScramble::BuildTable(serverTable, Keyword, 4127));
    std::mt19937 gen(20261213);
    for (int n = 0; n < 500; n++) {
        std::string text(gen() % 300, ' ');
        // Limited to the 92 accepted characters: any other would be scrambled as a space and could
        // not be recovered.
        for (char& c : text) c = (char)(32 + gen() % 92);
        std::string scrambled = ThisGame.ScrambleTxt(text);
        ASSERT_EQ(ZARNScramble::Unscramble(serverTable, scrambled), text) << "text #" << n << ": " << text;
    }
}

TEST_F(ScrambleTest, LongKeywordIsCutToTheField)
{
    ThisGame.SetKeyword(std::string(5000, 'k'));
    // The result fills the field except for its last byte, which must hold the terminating zero.
    EXPECT_EQ(strlen(ThisGame.GameKey), sizeof ThisGame.GameKey - 1);
}

TEST_F(ScrambleTest, UnscrambleTxtAnswersItsFixedText)
{
    EXPECT_EQ(ThisGame.UnscrambleTxt("anything"), "I haven't coded this bit yet!");
}

TEST_F(ScrambleTest, PackingTable)
{
    struct Row {
        std::string text, packed;
    };
    // A pair is a count letter and a character, with "A" to "Z" for 1..26 and "a" to "z" for
    // 27..52. A run of 53 needs a second pair. After ten pairs a space is inserted, but only when
    // more follows. In the last row the spaces stand in the character's place and are data.
    const Row rows[] = {
        {"x", "Ax"},
        {"aaab", "CaAb"},
        {std::string(26, 'q'), "Zq"},
        {std::string(27, 'q'), "aq"},
        {std::string(52, 'q'), "zq"},
        {std::string(53, 'q'), "zqAq"},
        {"abcdefghij", "AaAbAcAdAeAfAgAhAiAj"},
        {"abcdefghijk", "AaAbAcAdAeAfAgAhAiAj Ak"},
        {"abcdefghijklmnopqrstu", "AaAbAcAdAeAfAgAhAiAj AkAlAmAnAoApAqArAsAt Au"},
        {"  x  ", "B AxB "},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ThisGame.QVBrunch(r.text), r.packed) << "packing \"" << r.text << "\"";
        EXPECT_EQ(ThisGame.QuVBrunch(r.packed), r.text) << "unpacking \"" << r.packed << "\"";
    }
}

TEST_F(ScrambleTest, UnpackingTable)
{
    struct Row {
        std::string packed, text;
    };
    // A space where a count letter is expected is skipped, as is the "1". Counts above "Z" are the
    // code minus 70: "a" is 97 and gives 27, so "[" at 91 gives 21 and "`" at 96 gives 26.
    const Row rows[] = {
        {"", ""},
        {"Ca Ab", "aaab"},
        {"  Ca", "aaa"},
        {"[x", std::string(21, 'x')},   // the six codes between "Z" and "a" read as 21..26
        {"`x", std::string(26, 'x')},
        {"CaA", "aaa"},                 // a count letter with nothing after it
        {"1Cb", "bbb"},
    };
    for (const Row& r : rows) EXPECT_EQ(ThisGame.QuVBrunch(r.packed), r.text) << "unpacking \"" << r.packed << "\"";
}

TEST_F(ScrambleTest, PackingRoundTripsWithAndWithoutInsertedSpaces)
{
    std::mt19937 gen(7);
    for (int n = 0; n < 300; n++) {
        std::string text;
        int runs = 1 + gen() % 40;
        // Runs of up to 120 characters go past the limit of 52, so many of them are split over two
        // or three pairs.
        for (int r = 0; r < runs; r++) text.append(1 + gen() % 120, (char)(32 + gen() % 95));
        std::string packed = ThisGame.QVBrunch(text);
        ASSERT_EQ(ThisGame.QuVBrunch(packed), text) << "text #" << n;
        std::string bare;  // without the space after every tenth pair
        for (size_t i = 0; i < packed.size(); i++)
            if (i % 21 != 20) bare += packed[i];
        ASSERT_EQ(ThisGame.QuVBrunch(bare), text) << "text #" << n << " without spaces";
    }
}

TEST_F(ScrambleTest, Checksum)
{
    // With no characters the sum is 0 whatever the salt.
    EXPECT_EQ(ThisGame.Checksum("", 5), 0u);
    // Without a second argument the salt is the game number, 4127 in this fixture.
    EXPECT_EQ(ThisGame.Checksum("Wumplet"), ThisGame.Checksum("Wumplet", 4127));
    EXPECT_NE(ThisGame.Checksum("ab", 0), ThisGame.Checksum("ba", 0)) << "not weighted by position";
    EXPECT_NE(ThisGame.Checksum("Wumplet", 1), ThisGame.Checksum("Wumplet", 2)) << "salt unused";
    // One character at position 0 has weight salt + 1; a negative code wraps as unsigned.
    EXPECT_EQ(ThisGame.Checksum("A", 0), 65u);
    // The weight at position 0 is 2 + 1 = 3, and 65 * 3 = 195.
    EXPECT_EQ(ThisGame.Checksum("A", 2), 195u);
    EXPECT_EQ(ThisGame.Checksum("\xFF", 0), 4294967295u % 9973u);
    std::mt19937 gen(3);
    for (int n = 0; n < 200; n++) {
        std::string text(gen() % 500, ' ');
        for (char& c : text) c = (char)gen();
        // Arbitrary bytes and arbitrary salts, negative ones included, must still give a remainder
        // below 9973.
        ASSERT_LT(ThisGame.Checksum(text, (int)gen()), 9973u);
    }
}

}  // namespace

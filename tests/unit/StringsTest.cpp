// StringsTest.cpp: the temporary-string pool (rotation and bounded writes) and the text helpers.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the temporary-string pool and the text helpers through the global ThisGame. Formatting
// calls advance the shared index TempstrUse and write into the slot it then names, so some tests
// set the index first to know where the next text lands. The remaining tests are tables of inputs
// and expected results, walked by one loop that names the failing row. Several helpers take pool
// slots themselves, so a change to one of them can also change how long an earlier pointer stays
// readable.
extern int TempstrUse;

namespace {

const int Slots = ZARNCore::TempstrSlots;
const int SlotSize = ZARNCore::TempstrSize;

TEST(StringsTest, PoolRotatesThroughThirtySlots)
{
    // One call more than there are slots, so the last one must land on the first pointer again.
    // Each returned pointer is kept, not copied, because the test is about which memory is reused.
    char* p[31];
    for (int i = 0; i < 31; i++) p[i] = ThisGame.fstr("text %d", i + 1);
    EXPECT_EQ(p[30], p[0]) << "the 31st call reuses the slot of the 1st";
    EXPECT_STREQ(p[0], "text 31");
    // Starts at 1 because slot p[0] already holds "text 31"; the other 29 must still hold their
    // own text, such as "text 30" in p[29].
    for (int i = 1; i < 30; i++) {
        EXPECT_STREQ(p[i], ("text " + std::to_string(i + 1)).c_str()) << "call " << i + 1;
        EXPECT_NE(p[i], p[i - 1]) << "call " << i + 1;
    }
    // The index moves before the write, so after the call TempstrUse names the slot just filled;
    // the modulo covers a start on the last slot.
    int before = TempstrUse;
    ThisGame.tstr("%s-%03d", "tstr", 7);
    EXPECT_EQ(TempstrUse, (before + 1) % Slots);
    EXPECT_STREQ(ThisGame.Tempstr[TempstrUse], "tstr-007");
}

// A result longer than a slot is cut to 16,383 characters; the neighbouring slot is untouched.
TEST(StringsTest, FormattingIsBoundedBySlot)
{
    // Three slots long, so an unbounded write starting in slot 10 would run right across slot 11.
    std::string huge(3 * SlotSize, 'x');
    for (int useTstr = 0; useTstr < 2; useTstr++) {
        TempstrUse = 9;   // the next write goes to slot 10, with slot 11 behind it
        // Refilled on each pass with no terminator inside, so even a single stray null byte at the
        // start of slot 11 is noticed.
        memset(ThisGame.Tempstr[11], '#', SlotSize);
        char* slot;
        if (useTstr) {
            ThisGame.tstr("%s%s", huge.c_str(), "tail");
            slot = ThisGame.Tempstr[TempstrUse];
        } else {
            slot = ThisGame.fstr("%s%s", huge.c_str(), "tail");
        }
        const char* which = useTstr ? "tstr" : "fstr";
        EXPECT_EQ(slot, ThisGame.Tempstr[10]) << which;
        // One character short of the slot size, which leaves room for the terminating null.
        EXPECT_EQ(strlen(slot), (size_t)SlotSize - 1) << which;
        EXPECT_EQ(std::string(slot, 5), "xxxxx") << which;
        bool intact = true;
        for (int i = 0; i < SlotSize; i++) intact = intact && ThisGame.Tempstr[11][i] == '#';
        EXPECT_TRUE(intact) << which << " wrote past its slot";
    }
    // Helpers that copy a long text out of a slot are cut the same way.
    EXPECT_EQ(ThisGame.Mid(huge, 0, -1).size(), (size_t)SlotSize - 1);
    // The text has no spaces to remove, so the shorter length comes from the cut alone.
    EXPECT_EQ(ThisGame.Strip(huge).size(), (size_t)SlotSize - 1);
}

TEST(StringsTest, SlotsUsedPerOperation)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers. Lookups
    // that find no field or no '=' take no slot, while the padding helpers take three, so they use
    // up the pool faster.
    struct Row { const char* what; int slots; void (*op)(); } rows[] = {
        {"Hex", 1, [] { ThisGame.Hex(1); }},
        {"Bin", 1, [] { ThisGame.Bin(1); }},
        {"HexToInt", 0, [] { ThisGame.HexToInt("ff"); }},
        {"Char64x4", 0, [] { ThisGame.Char64x4(5); }},
        {"Mid", 1, [] { ThisGame.Mid("abc", 1, 1); }},
        {"Left", 1, [] { ThisGame.Left("abc", 1); }},
        {"Right", 1, [] { ThisGame.Right("abc", 1); }},
        {"LeftPad", 3, [] { ThisGame.LeftPad("abc", 5, '.'); }},
        {"RightPad", 3, [] { ThisGame.RightPad("abc", 5, '.'); }},
        {"Trim", 1, [] { ThisGame.Trim(" a "); }},
        {"Strip", 1, [] { ThisGame.Strip(" a "); }},
        {"Split found", 1, [] { ThisGame.Split("a|b", '|', 2); }},
        {"Split missing", 0, [] { ThisGame.Split("a|b", '|', 3); }},
        {"SplitCount", 0, [] { ThisGame.SplitCount("a|b", '|'); }},
        {"iniLeft found", 1, [] { ThisGame.iniLeft("a=b"); }},
        {"iniRight missing", 0, [] { ThisGame.iniRight("ab"); }},
        {"SixDigitString", 0, [] { ThisGame.SixDigitString(1, 2, 3); }},
        {"nth", 1, [] { ThisGame.nth(4); }},
    };
    for (const Row& r : rows) {
        // Starting at 3 keeps the largest row at index 6, well below the wrap, so a plain sum is
        // enough.
        TempstrUse = 3;
        r.op();
        EXPECT_EQ(TempstrUse, 3 + r.slots) << r.what;
    }
    TempstrUse = 29;
    ThisGame.fstr("wrap");
    EXPECT_EQ(TempstrUse, 0);
}

TEST(StringsTest, Split)
{
    // Fields count from 1. "-=+=-" marks a field that does not exist, which keeps it apart from a
    // field that is there but empty: field 2 of "a||b" gives "". Empty text has no field at all,
    // not even the first.
    struct Row { const char* text; char sep; int field; const char* expect; } rows[] = {
        {"Easy|Normal|Hard", '|', 1, "Easy"},
        {"Easy|Normal|Hard", '|', 2, "Normal"},
        {"Easy|Normal|Hard", '|', 3, "Hard"},
        {"Easy|Normal|Hard", '|', 0, "-=+=-"},
        {"Easy|Normal|Hard", '|', 4, "-=+=-"},
        {"Easy|Normal|Hard", '|', -1, "-=+=-"},
        {"a||b", '|', 1, "a"},
        {"a||b", '|', 2, ""},
        {"a||b", '|', 3, "b"},
        {"", '|', 1, "-=+=-"},
        {"solo", '|', 1, "solo"},
        {"x", '|', 1, "x"},
        {"|b", '|', 1, ""},
        {"|b", '|', 2, "b"},
        {"a|b|", '|', 2, "b|"},     // a closing separator stays in the last field
        {"a|b|", '|', 3, "-=+=-"},
        {"{1{2{3", '{', 3, "2"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ThisGame.Split(r.text, r.sep, r.field), r.expect)
            << "Split(\"" << r.text << "\", '" << r.sep << "', " << r.field << ")";

    // The count is the number of separators plus one, so it can exceed the last field Split finds:
    // "a|b|" counts 3, yet its field 3 gives the marker.
    struct Count { const char* text; int expect; } counts[] = {
        {"Easy|Normal|Hard", 3}, {"a||b", 3}, {"", 1}, {"plain", 1}, {"a|b|", 3},
    };
    for (const Count& c : counts) EXPECT_EQ(ThisGame.SplitCount(c.text, '|'), c.expect) << c.text;
}

TEST(StringsTest, IniHalves)
{
    // Only the first '=' divides, so "a=b=c" gives "a" and "b=c". Without one both halves give the
    // marker; an '=' at either end gives an empty half instead.
    struct Row { const char* text; const char* left; const char* right; } rows[] = {
        {"key=value", "key", "value"}, {"novalue", "-=+=-", "-=+=-"}, {"key=", "key", ""},
        {"=v", "", "v"}, {"a=b=c", "a", "b=c"}, {"", "-=+=-", "-=+=-"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ThisGame.iniLeft(r.text), r.left) << r.text;
        EXPECT_EQ(ThisGame.iniRight(r.text), r.right) << r.text;
    }
}

TEST(StringsTest, CuttingTrimmingStripping)
{
    // Results are copied into std::string while the table is built, so later calls that reuse
    // slots cannot alter them. Mid counts its start from 0 and treats a negative start as 0; a
    // negative count means the rest of the text for Mid and Left, but nothing for Right. Trim
    // works on the ends only, Strip also removes inner spaces.
    struct Row { std::string got, expect; const char* what; } rows[] = {
        {ThisGame.Mid("abcdef", 2, 3), "cde", "Mid inside"},
        {ThisGame.Mid("abcdef", 4, 10), "ef", "Mid past the end"},
        {ThisGame.Mid("abcdef", 2, -1), "cdef", "Mid negative count"},
        {ThisGame.Mid("abcdef", 9, 2), "", "Mid start beyond the text"},
        {ThisGame.Mid("abcdef", -3, 2), "ab", "Mid negative start"},
        {ThisGame.Left("abcdef", 2), "ab", "Left"},
        {ThisGame.Left("ab", 5), "ab", "Left longer than text"},
        {ThisGame.Left("abcdef", -1), "abcdef", "Left negative count"},
        {ThisGame.Left("abcdef", 0), "", "Left zero"},
        {ThisGame.Right("image.png", 4), ".png", "Right extension"},
        {ThisGame.Right("ab", 5), "ab", "Right longer than text"},
        {ThisGame.Right("abc", -2), "", "Right negative count"},
        {ThisGame.Trim("  a b  "), "a b", "Trim"},
        {ThisGame.Trim("\t\r\na\x01"), "a", "Trim control characters"},
        {ThisGame.Trim("\xC3\xA9x\xC3\xA9"), "x", "Trim high bytes count as blank"},
        {ThisGame.Trim("   "), "", "Trim all blank"},
        {ThisGame.Trim(""), "", "Trim empty"},
        {ThisGame.Strip(" a b "), "ab", "Strip"},
        {ThisGame.Strip("a\tb"), "a\tb", "Strip keeps tabs"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expect) << r.what;
}

TEST(StringsTest, Padding)
{
    // LeftPad keeps the text at the left and fills behind it, RightPad fills in front. Text that
    // is too long loses its far end: "abcdef" at width 3 gives "abc" or "def". For "ab" at width
    // 5000 the width becomes 1021, hence 1019 dots; 1000 characters leave a width of 23, and 1023
    // or more leave nothing.
    struct Row { bool right; std::string text; unsigned width; char pad; std::string expect; } rows[] = {
        {false, "abcdef", 3, ' ', "abc"},
        {true, "abcdef", 3, ' ', "def"},
        {true, "42", 5, '0', "00042"},
        {false, "42", 5, '.', "42..."},
        {false, "", 3, '-', "---"},
        {true, "abc", 0, ' ', ""},
        {false, "abc", 3, '.', "abc"},
        // Text and pad together stop at 1023 characters: the width shrinks to 1023 - length.
        {false, "ab", 5000, '.', "ab" + std::string(1019, '.')},
        {true, "ab", 5000, '.', std::string(1019, '.') + "ab"},
        {false, std::string(1000, 'a'), 100, '.', std::string(23, 'a')},
        {true, std::string(1023, 'a'), 10, '.', ""},
        {false, std::string(5000, 'a'), 10, '.', ""},
    };
    int k = 0;
    for (const Row& r : rows) {
        std::string got = r.right ? ThisGame.RightPad(r.text, r.width, r.pad) : ThisGame.LeftPad(r.text, r.width, r.pad);
        EXPECT_EQ(got, r.expect) << (r.right ? "RightPad" : "LeftPad") << " row " << k;
        k++;
    }
}

TEST(StringsTest, NumberConversions)
{
    EXPECT_EQ(ThisGame.Hex(255), "FF");
    EXPECT_EQ(ThisGame.Hex(-1), "FFFFFFFF");
    EXPECT_EQ(ThisGame.Hex(0), "0");
    // Bin writes unsigned decimal digits, not base two, so BinToInt does not undo it:
    // BinToInt("101") is 5, while Bin(5) is "5".
    EXPECT_EQ(ThisGame.Bin(5), "5");
    EXPECT_EQ(ThisGame.Bin(-1), "4294967295");

    // Each text is read in three bases. Leading blanks and a sign are accepted and reading stops
    // at the first character that is no digit of the base, so "-42abc" is whole in hex, -42 in
    // decimal and 0 in binary. "FFFFFFFF" fits 32 bits unsigned and turns into -1 as an int.
    struct Row { const char* text; int hex, bin, dec; } rows[] = {
        {"101", 0x101, 5, 101},
        {"  -42abc", -0x42abc, 0, -42},
        {"+7", 7, 0, 7},
        {"0x1f", 31, 0, 0},
        {"FFFFFFFF", -1, 0, 0},
        {"zz", 0, 0, 0},
        {"", 0, 0, 0},
        // Past 32 bits the saturated reading keeps its low 32 bits, as the C library's atoi does here.
        {"11111111111111111111111111111111", -1, -1, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ThisGame.HexToInt(r.text), r.hex) << "HexToInt " << r.text;
        EXPECT_EQ(ThisGame.BinToInt(r.text), r.bin) << "BinToInt " << r.text;
        EXPECT_EQ(ThisGame.StrToInt(r.text), r.dec) << "StrToInt " << r.text;
        EXPECT_EQ(ThisGame.ToInt(r.text), r.dec) << "ToInt " << r.text;
    }
}

TEST(StringsTest, Digits64)
{
    // Digits run '_', '-', 0 to 9, A to Z, a to z. Only the low six bits count, so 64 wraps to 0
    // and -1 to 63. Char64b differs just in showing digit 0 as a blank.
    struct Row { int v; char plain, display; } rows[] = {
        {0, '_', ' '}, {1, '-', '-'}, {2, '0', '0'}, {11, '9', '9'}, {12, 'A', 'A'},
        {37, 'Z', 'Z'}, {38, 'a', 'a'}, {63, 'z', 'z'}, {64, '_', ' '}, {-1, 'z', 'z'}, {-64, '_', ' '},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ThisGame.Char64(r.v), r.plain) << "Char64(" << r.v << ")";
        EXPECT_EQ(ThisGame.Char64b(r.v), r.display) << "Char64b(" << r.v << ")";
    }
    for (int v = 0; v < 64; v++) EXPECT_EQ(ThisGame.Int64(ThisGame.Char64(v)), v) << "digit " << v;
    // '.' and '/' are second spellings of digits 0 and 1. A blank reads as 50, so text made with
    // Char64b does not read back where it held a zero digit.
    struct Back { char ch; int v; } backs[] = {{'.', 0}, {'/', 1}, {' ', 50}, {'_', 0}, {'-', 1}};
    for (const Back& b : backs) EXPECT_EQ(ThisGame.Int64(b.ch), b.v) << "Int64('" << b.ch << "')";

    EXPECT_EQ(ThisGame.Char64x4(0), "____");
    EXPECT_EQ(ThisGame.Char64x4(63), "z___");
    // The lowest digit comes first: 64 is 0 + 1 * 64, so the '-' stands second.
    EXPECT_EQ(ThisGame.Char64x4(64), "_-__");
    EXPECT_EQ(ThisGame.Int64x4("z___"), 63);
    EXPECT_EQ(ThisGame.Char64x4(16777216 + 5), ThisGame.Char64x4(5)) << "only the low 24 bits count";
    // The values sit on both sides of each step to a further digit, up to 16777215, the largest
    // that four digits hold.
    for (int v : {0, 1, 63, 64, 4095, 4096, 262143, 262144, 16777215, 9876543})
        EXPECT_EQ(ThisGame.Int64x4(ThisGame.Char64x4(v).c_str()), v) << "round trip " << v;
}

TEST(StringsTest, SixLetterPacking)
{
    int bob = ThisGame.SixDigitString("Bob");
    // Five bits per letter, A as 1, the first letter in the highest group; the three unused groups
    // stay 0 and unpack as spaces. Case is lost.
    EXPECT_EQ(bob, (2 << 25) | (15 << 20) | (2 << 15));
    EXPECT_EQ(ThisGame.SixDigitString(bob), "BOB   ");

    // Anything but a letter becomes a space and text past the sixth character is dropped. The last
    // row holds the characters directly before and after both letter ranges, which catches a range
    // check that is off by one.
    struct Row { const char* text; const char* unpacked; } rows[] = {
        {"ZARNie", "ZARNIE"}, {"a1-b?c", "A  B C"}, {"", "      "}, {"LongerName", "LONGER"},
        {"@[`{", "    "  "  "},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ThisGame.SixDigitString(ThisGame.SixDigitString(r.text)), r.unpacked) << r.text;

    EXPECT_EQ(ThisGame.SixDigitString(ThisGame.SixDigitString("ab"), ThisGame.SixDigitString("cd")),
              "AB    CD    ");
    // Each number unpacks to six letters, so the second one fills positions 6 to 11.
    std::string id = ThisGame.SixDigitString(20260314, 235959, 4271234);
    EXPECT_EQ(id.size(), 18u);
    EXPECT_EQ(id.substr(6, 6), ThisGame.SixDigitString(235959));
    // These numbers were not packed from text, so their groups may lie outside 1 to 26; such
    // groups must still come out as spaces.
    for (char c : id) EXPECT_TRUE(c == ' ' || (c >= 'A' && c <= 'Z')) << id;
    EXPECT_EQ(ThisGame.SixDigitString(-1), "      ") << "all-ones groups are 31: spaces";
}

TEST(StringsTest, Ordinals)
{
    struct Row { int n; const char* expect; } rows[] = {
        {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
        {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {111, "111st"}, {0, "0th"}, {-1, "-1th"}, {100, "100th"},
    };
    // nth hands back a C string, so the contents are compared, not the pointers.
    for (const Row& r : rows) EXPECT_STREQ(ThisGame.nth(r.n), r.expect) << r.n;
}

}  // namespace

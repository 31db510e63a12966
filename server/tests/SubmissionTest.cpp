// SubmissionTest.cpp: the server's reading of a payload, without sockets.
#include "Submission.h"
#include "ZARNScramble.h"

#include <gtest/gtest.h>

namespace {

// Nineteen letters, A to M and P to U, each stand for one character between "*!" and "!*";
// anything else passes through unchanged. A marker without its last star stays as text, and in
// "**!A!*!" the first star is copied before the marker behind it is undone, giving "*&!".
TEST(Submission, UndoMarkers)
{
    struct Row {
        const char* escaped;
        const char* plain;
    };
    const Row rows[] = {
        {"a*!U!*b*!A!*c", "a b&c"},
        {"*!A!**!B!**!C!**!D!**!E!**!F!**!G!**!H!**!I!**!J!**!K!**!L!**!M!**!P!**!Q!**!R!**!S!**!T!**!U!*",
         "&\\'`\"/>#^{}<|%?+$, "},
        {"*!N!**!O!*", "*!N!**!O!*"},  // no such markers
        {"*!A!", "*!A!"},
        {"**!A!*!", "*&!"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Scores::UndoMarkers(r.escaped), r.plain) << r.escaped;
}

// The game number in the payload must equal the caller's: "0012" passes for 12, and the same text
// is refused for 13 with a reason.
TEST(Submission, ParsesTheGamesExamplePayload)
{
    Scores::Submission s;
    std::string reason;
    ASSERT_TRUE(Scores::ParsePayload("ABCDEFG{BOB         {0012{0001{0000{500{120{0{0{90{1{ZARN{", 12, s, reason))
        << reason;
    EXPECT_EQ(s.identity, "ABCDEFG");
    EXPECT_EQ(s.name, "BOB         ");
    EXPECT_EQ(s.version, 1);
    // The six numbers after "0000" are best and last in turn for each board: 500 and 120, 0 and 0,
    // 90 and 1.
    const int best[3] = {500, 0, 90}, last[3] = {120, 0, 1};
    for (int b = 0; b < 3; b++) {
        EXPECT_EQ(s.best[b], best[b]) << "board " << b + 1;
        EXPECT_EQ(s.last[b], last[b]) << "board " << b + 1;
    }
    EXPECT_FALSE(Scores::ParsePayload("ABCDEFG{BOB         {0012{0001{0000{500{120{0{0{90{1{ZARN{", 13, s, reason));
    EXPECT_EQ(reason, "wrong game number");
}

// Does the client's half by hand, scrambling first and then escaping, so ReadSubmission has to
// undo the markers before it unscrambles with the same table.
TEST(Submission, ReadsTheRawTargetThroughTheScrambler)
{
    Scores::Keying keying;
    ASSERT_TRUE(Scores::MakeKeying(keying, "Key", 4127));
    const std::string payload = "QQ{A-1 b       {4127{0001{0000{12345678{0{0{0{7{7{ZARN{";
    std::string scrambled = ZARNScramble::Scramble(keying.table, payload);
    std::string escaped;
    // A raw '&' or '#' would end the Score value early in a URL, so these six characters travel as
    // markers.
    for (char c : scrambled) {
        if (c == ' ') escaped += "*!U!*";
        else if (c == '{') escaped += "*!J!*";
        else if (c == '&') escaped += "*!A!*";
        else if (c == '%') escaped += "*!P!*";
        else if (c == '#') escaped += "*!H!*";
        else if (c == '?') escaped += "*!Q!*";
        else escaped += c;
    }
    Scores::Submission s;
    std::string reason;
    EXPECT_TRUE(Scores::ReadSubmission("/Scores.php?Game=4127&Score=" + escaped, keying, s, reason)) << reason;
    EXPECT_EQ(s.name, "A-1 b       ");
    EXPECT_EQ(s.best[0], 12345678);
}

// Each place is written as name, score, place number and flag. Bob stays at place 2 on board 3
// although place 1 is empty: gaps are not closed up.
TEST(Submission, ReplyFormatFillsEmptyPlaces)
{
    Scores::Entry tables[3][5];
    tables[0][0] = {"Ann         ", 300, true};
    tables[2][1] = {"Bob         ", 7, false};
    std::string r = Scores::FormatReply(tables);
    std::string expected = "[-\r\nData-]"
                           "OnlineScores{1{Ann         {300{1{1{{0{2{0{{0{3{0{{0{4{0{{0{5{0{"
                           "OnlineScores{2{{0{1{0{{0{2{0{{0{3{0{{0{4{0{{0{5{0{"
                           "OnlineScores{3{{0{1{0{Bob         {7{2{0{{0{3{0{{0{4{0{{0{5{0{"
                           "[-\r\nEnd-]";
    EXPECT_EQ(r, expected);
}

}  // namespace

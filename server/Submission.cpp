// Submission.cpp: the payload is taken from the raw target byte for byte; no query parser sees it,
// so nothing is split at "&" or decoded from "%" before the checks below.
#include "Submission.h"

#include "ZARNScramble.h"

#include <cstdio>
#include <cstring>

namespace Scores {

// Turns a raw request target into a checked Submission, and ranked entries into reply text.
// ReadSubmission matches the prefix, checks the escaped bytes, undoes the markers and checks the
// result, then unscrambles it with the table MakeKeying built and hands it to ParsePayload. The
// first check that fails ends the read with its reason.
static const char* const MarkerChars = "&\\'`\"/>#^{}<|%?+$, ";
// Pairs with MarkerChars by position, so the two must stay equally long and in step: A stands for
// "&", J for "{".
static const char MarkerLetters[] = "ABCDEFGHIJKLMPQRSTU";  // no N or O

bool MakeKeying(Keying& keying, const std::string& keyword, int gameNumber)
{
    // Starts afresh so nothing of an earlier table remains. The game number is set even when
    // BuildTable refuses, so the caller must heed the result.
    keying = Keying();
    keying.gameNumber = gameNumber;
    return ZARNScramble::BuildTable(keying.table, keyword.c_str(), gameNumber);
}

std::string UndoMarkers(const std::string& escaped)
{
    std::string out;
    size_t i = 0;
    while (i < escaped.size()) {
        if (i + 5 <= escaped.size() && escaped.compare(i, 2, "*!") == 0 && escaped.compare(i + 3, 2, "!*") == 0) {
            const char* at = strchr(MarkerLetters, escaped[i + 2]);
            // For a zero byte strchr finds the string's own terminator; testing *at leaves that
            // byte as plain text, like a letter outside the list.
            if (at && *at) {
                out += MarkerChars[at - MarkerLetters];
                i += 5;
                continue;
            }
        }
        // Moves on by one byte only, so a marker that begins inside a broken one is still found:
        // "*!*!A!*" becomes "*!&".
        out += escaped[i++];
    }
    return out;
}

// True for an empty string, so the callers check the length themselves.
static bool AllOf(const std::string& s, bool (*ok)(char))
{
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}

// Plain comparisons, so the answer does not change with the locale.
static bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
static bool Digit(char c) { return c >= '0' && c <= '9'; }
static bool NameChar(char c)
{
    return c == ' ' || c == '-' || Digit(c) || Upper(c) || (c >= 'a' && c <= 'z');
}

static bool FourDigits(const std::string& s, int& value)
{
    if (s.size() != 4 || !AllOf(s, Digit)) return false;
    value = std::stoi(s);
    return true;
}

// Eight digits fit an int, so std::stoi below cannot go out of range and throw. Leading zeros
// count as digits: "00000042" reads as 42.
static const size_t MaxScoreDigits = 8;  // 0..99999999

static bool ScoreField(const std::string& s, int& value)
{
    if (s.empty() || s.size() > MaxScoreDigits || !AllOf(s, Digit)) return false;
    value = std::stoi(s);
    return true;
}

bool ParsePayload(const std::string& payload, int gameNumber, Submission& out, std::string& reason)
{
    // Twelve fields, each closed by "{".
    static const int FieldCount = 12;
    std::string fields[FieldCount];
    size_t at = 0;
    for (int f = 0; f < FieldCount; f++) {
        size_t close = payload.find('{', at);
        if (close == std::string::npos) { reason = "missing field"; return false; }
        fields[f] = payload.substr(at, close - at);
        at = close + 1;
    }
    // Anything after the twelfth "{" is refused, whether or not it is closed.
    if (at != payload.size()) { reason = "extra field"; return false; }

    Submission s;
    s.identity = fields[0];
    if (s.identity.empty() || s.identity.size() > 18 || !AllOf(s.identity, Upper)) { reason = "bad identity"; return false; }
    s.name = fields[1];
    if (s.name.size() != 12 || !AllOf(s.name, NameChar)) { reason = "bad name"; return false; }
    char game[16];
    // Compared as text, so the padding counts: for game 7 the field must be "0007", not "7".
    snprintf(game, sizeof game, "%04d", gameNumber);
    if (fields[2] != game) { reason = "wrong game number"; return false; }
    if (!FourDigits(fields[3], s.version)) { reason = "bad version"; return false; }
    if (!FourDigits(fields[4], s.argument)) { reason = "bad argument"; return false; }
    for (int b = 0; b < Boards; b++) {
        // Best and last alternate from field 5: the first board reads 5 and 6, the third 9 and 10,
        // which leaves 11 for the end mark.
        if (!ScoreField(fields[5 + 2 * b], s.best[b]) || !ScoreField(fields[6 + 2 * b], s.last[b])) {
            reason = "bad score";
            return false;
        }
    }
    if (fields[11] != "ZARN") { reason = "missing end mark"; return false; }
    out = s;
    return true;
}

bool ReadSubmission(const std::string& target, const Keying& keying, Submission& out, std::string& reason)
{
    char prefix[64];
    snprintf(prefix, sizeof prefix, "/Scores.php?Game=%04d&Score=", keying.gameNumber);
    const std::string head = "/Scores.php?Game=";
    // Tested before the full prefix only to tell a different request from one for another game.
    if (target.compare(0, head.size(), head) != 0) { reason = "not a score request"; return false; }
    if (target.compare(0, strlen(prefix), prefix) != 0) { reason = "wrong game number"; return false; }
    std::string escaped = target.substr(strlen(prefix));
    for (char c : escaped) {
        if ((unsigned char)c < 33 || (unsigned char)c > 123) { reason = "byte outside the alphabet"; return false; }
    }
    // A marker can bring in characters the check above refuses when raw, such as a space (32) or
    // "|" (124), so the result is checked again, now against the scramble's own range.
    std::string scrambled = UndoMarkers(escaped);
    for (char c : scrambled) {
        if (c < ZARNScramble::FirstCode || c >= ZARNScramble::FirstCode + ZARNScramble::Alphabet) {
            reason = "byte outside the alphabet";
            return false;
        }
    }
    return ParsePayload(ZARNScramble::Unscramble(keying.table, scrambled), keying.gameNumber, out, reason);
}

std::string FormatReply(const Entry tables[Boards][TopCount])
{
    std::string text;
    text.reserve(512);  // three boards of five places fit without growing
    text = "[-\r\nData-]";
    for (int b = 0; b < Boards; b++) {
        text += "OnlineScores{" + std::to_string(b + 1) + "{";
        for (int k = 0; k < TopCount; k++) {
            const Entry& e = tables[b][k];
            // Each value is closed by "{", so ABC with 50 points in first place, not the asker's,
            // gives "ABC{50{1{0{". An unfilled fourth place still gives "{0{4{0{", which keeps the
            // count of fields fixed.
            text += e.name + "{" + std::to_string(e.score) + "{" + std::to_string(k + 1) + "{" +
                    (e.own ? "1" : "0") + "{";
        }
    }
    return text + "[-\r\nEnd-]";
}

}  // namespace Scores

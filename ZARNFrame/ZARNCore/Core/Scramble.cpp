// Scramble.cpp: the keyword scrambler, run-length packing and checksums.
//
// The scrambler adds a running key to each character, so a change early in a text never shows
// before it and equal characters come out differently. The table maths are free functions
// (ZARNScramble.h) because the score server reverses the game's payload with the same code.
#include "ZARNCore.h"
#include "ZARNScramble.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// ---- The table and the scrambler ----------------------------------------------------------------

static int Wrap(int64_t v, int m) { return (int)(((v % m) + m) % m); }

bool ZARNScramble::BuildTable(signed char table[TableSize], const char* keyword, int gameNumber)
{
    size_t len = strlen(keyword);
    if (len < 1 || gameNumber <= 0) return false;
    for (int i = 0; i < TableSize; i++) {
        int code = (unsigned char)keyword[i % len];
        table[i] = (signed char)Wrap((int64_t)i + code + gameNumber, Alphabet);
    }
    return true;
}

// The running key after position i, shared by both directions.
static int StepKey(const signed char table[ZARNScramble::TableSize], int k, size_t i)
{
    return Wrap((int64_t)k + table[i % ZARNScramble::TableSize], ZARNScramble::Alphabet);
}

static int AlphabetValue(char c)
{
    int v = (signed char)c - ZARNScramble::FirstCode;
    return (v < 0 || v >= ZARNScramble::Alphabet) ? 0 : v;
}

std::string ZARNScramble::Scramble(const signed char table[TableSize], const std::string& text)
{
    std::string out(text.size(), ' ');
    int k = 0;
    for (size_t i = 0; i < text.size(); i++) {
        k = StepKey(table, k, i);
        out[i] = (char)(Wrap(AlphabetValue(text[i]) + k, Alphabet) + FirstCode);
    }
    return out;
}

std::string ZARNScramble::Unscramble(const signed char table[TableSize], const std::string& text)
{
    std::string out(text.size(), ' ');
    int k = 0;
    for (size_t i = 0; i < text.size(); i++) {
        k = StepKey(table, k, i);
        out[i] = (char)(Wrap(AlphabetValue(text[i]) - k, Alphabet) + FirstCode);
    }
    return out;
}

// ---- ZARNCore front end -------------------------------------------------------------------------

void ZARNCore::SetKeyword(std::string keyword)
{
    // Bounded: a keyword longer than the field is cut rather than written past it.
    snprintf(GameKey, sizeof GameKey, "%s", keyword.c_str());
    Rescramble();
}

void ZARNCore::Rescramble() { ZARNScramble::BuildTable(GameScramble, GameKey, GameNum); }

std::string ZARNCore::ScrambleTxt(std::string text) { return ZARNScramble::Scramble(GameScramble, text); }

// The game never reads a scrambled text back; the server does that with ZARNScramble::Unscramble.
std::string ZARNCore::UnscrambleTxt(std::string) { return "I haven't coded this bit yet!"; }

// ---- Run-length packing -------------------------------------------------------------------------
// A run becomes a count letter ("A".."Z" for 1..26, "a".."z" for 27..52) and the character;
// a space follows every tenth pair except the last, so long packed texts can wrap.

static const int MaxRun = 52;

static char CountLetter(int count) { return (char)(count <= 26 ? count + 64 : count + 70); }

std::string ZARNCore::QVBrunch(std::string text)
{
    std::string out;
    if (text.empty()) return out;  // nothing to pack; no caller passes an empty text
    char current = text[0];
    int count = 1, pairs = 0;
    auto emit = [&](int n, char c, bool counted) {
        out += CountLetter(n);
        out += c;
        if (!counted) return;
        if (++pairs == 10) {
            out += ' ';
            pairs = 0;
        }
    };
    for (size_t i = 1; i < text.size(); i++) {
        char c = text[i];
        if (c == current && count < MaxRun) {
            count++;
            continue;
        }
        emit(count, current, true);
        current = c;
        count = 1;
    }
    emit(count, current, false);
    return out;
}

std::string ZARNCore::QuVBrunch(std::string packed)
{
    std::string out;
    size_t i = 0;
    while (i < packed.size()) {
        int code = (signed char)packed[i];
        if (code < 'A' || code > 'z') {
            i++;
            continue;
        }
        if (i + 1 >= packed.size()) break;  // a count letter with nothing after it
        int count = code <= 'Z' ? code - 64 : code - 70;
        out.append((size_t)count, packed[i + 1]);
        i += 2;
    }
    return out;
}

// ---- Checksum -----------------------------------------------------------------------------------

static const uint32_t ChecksumA = 3;       // weight offset
static const uint32_t ChecksumB = 7;       // weight divisor
static const uint32_t ChecksumMod = 9973;  // largest four-digit prime

uint32_t ZARNCore::Checksum(std::string text, int salt)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < (uint32_t)text.size(); i++) {
        uint32_t weight = i + (i + ChecksumA) / ChecksumB + (uint32_t)salt * (i + 1) + 1;
        uint32_t code = (uint32_t)(int32_t)(signed char)text[i];
        sum = (sum + code * weight) % ChecksumMod;
    }
    return sum;
}

uint32_t ZARNCore::Checksum(std::string text) { return Checksum(text, GameNum); }

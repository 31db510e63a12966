// ZARNScramble.h: the keyed text scrambler as plain functions of a table.
//
// The game scrambles its score payload through ZARNCore; the score server reverses it with the
// same table. Both link this code, so the two sides cannot drift apart.
#pragma once

#include <string>

namespace ZARNScramble {

const int TableSize = 64;
const int Alphabet = 92;      // character codes 32 ('space') up to 123 ('{')
const int FirstCode = 32;

// Rebuilds `table` from the keyword and game number. An empty keyword or a game number below 1
// leaves the table as it is; the result says whether it was rebuilt.
bool BuildTable(signed char table[TableSize], const char* keyword, int gameNumber);

// Same length out as in; every output character lies in the alphabet. Characters outside the
// alphabet are taken as spaces.
std::string Scramble(const signed char table[TableSize], const std::string& text);

// The inverse of Scramble for texts whose characters all lie in the alphabet.
std::string Unscramble(const signed char table[TableSize], const std::string& text);

}  // namespace ZARNScramble

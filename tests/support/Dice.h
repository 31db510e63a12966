// Dice.h: a small seeded generator for scripted players (the run tests' bots, the seeded runs of
// the server's tests, the replay benchmark), apart from the game's own so a bot never moves it.
#pragma once

#include <cstdint>

struct Dice {
    uint32_t s;  // never 0: xorshift stays at 0 from there
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    bool Chance(int inThousand) { return (int)(Next() % 1000) < inThousand; }
    int Between(int lo, int hi) { return lo + (int)(Next() % (uint32_t)(hi - lo + 1)); }
};

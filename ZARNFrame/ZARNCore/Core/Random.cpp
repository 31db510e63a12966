// Random.cpp: the framework's own pseudo-random generator.
//
// One small state mixed through a fixed character table. The sequence face (Rnd, Rand) replays
// exactly after the same seed; the time-mixed face (tRnd, tRand) folds the clock into each draw
// and never touches the sequence, so sound pitches cannot shift a level layout.

#include "ZARNCore.h"

#include <cmath>
#include <cstdint>

int jRand_Seed = 0;
int jRand_Count = 0;
int jRand_Bit = 0;
int jRand_Plus = 0;
int jRand_Out = 0;
int jRand_tSeed = 0;

// 256 codes from "0" to "p" (backslash left out, so 64 values, each four times), scrambled.
char jRand_Txt[257] =
    "4gN5GNGUHO<0dVWNk=4]Oo[cE8PpNm^F;]VolnK=Y>fCi3792Ii_VjBUpe5k1_g7"
    "adbEmWAWLhMiW?F4]9o:C2f>m;iG1APPh4R@lZJl:Q:UQM7kmZnJS`hf@D6d=88c"
    "6:?XF1ZCn0E9XF[`D2Y56k1XBnf65K[S<p[TDOjj9T0I<e^>08_^IbBZLgXbH??T"
    "ldU7aaL`BpAG=EO3`hA@R]j;R2_>Ka;S3YLQCVcMgYSJc^T@<DbQJ3MHeKoIHPRe";

static const int RawRange = 1310725;   // raw outputs are 0..RawRange-1

// The recipe is defined on wrapping 32-bit integers; doing the sums unsigned keeps that defined.
static int Add(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); }
static int Add(int a, int b, int c) { return Add(Add(a, b), c); }

// An index that wrapped negative would read before the table; its low eight bits are the same
// cell for every index the recipe produces in normal use.
static int T(int i) { return (unsigned char)jRand_Txt[i & 255]; }

// Sums that wrapped (a call counter near its top, or a negative seed) can leave a negative
// remainder; it is brought into range so a draw always lands in [a, b).
static int RawOut(int out) { return out < 0 ? out + RawRange : out; }

static float Scale(float a, float b, int out)
{
    float f = (float)out / (float)RawRange;
    return (float)(a + (b - a) * f);
}

void ZARNCore::SeedRnd() { SeedRnd(Mills()); }

void ZARNCore::SeedRnd(int seed)
{
    jRand_Seed = seed;
    jRand_Bit = seed % 256;
    jRand_Plus = Add(seed / 256, GameNum);
    jRand_Count = 0;
    jRand_Out = 0;
}

float ZARNCore::Rnd(float a, float b)
{
    jRand_Count = Add(jRand_Count, 7);
    if (jRand_Count < 0) jRand_Count = 0;
    jRand_Bit = Add(jRand_Bit, jRand_Plus) % 256;
    jRand_Plus = Add(T(jRand_Bit), jRand_Count, jRand_Plus) % 13817278;
    jRand_Bit = Add(jRand_Bit, jRand_Plus) % 256;
    jRand_Plus = Add(T(jRand_Bit), jRand_Plus, jRand_Seed) % 15215178;
    jRand_Bit = Add(jRand_Bit, jRand_Plus, jRand_Count) % 256;
    int out = T(jRand_Bit) + T(jRand_Count % 256);
    out = Add(out * 16, jRand_Bit, jRand_Count) % 371716;
    out = RawOut(Add(out * 1024, jRand_Plus) % RawRange);
    jRand_Out = out;
    return Scale(a, b, out);
}

float ZARNCore::Rnd(float x) { return Rnd(0, x); }

int ZARNCore::Rand(float a, float b)
{
    float top = (float)(b + 0.9999);
    return (int)std::floor(Rnd(a, top));
}

int ZARNCore::Rand(float x) { return Rand(0, x); }

float ZARNCore::tRnd(float a, float b)
{
    jRand_tSeed = Add(jRand_tSeed, 1);
    int c = Mills();
    int p = jRand_Plus;
    int bit = Add(c, Add(Mills(), 37171), Add(p, p)) % 256;
    p = Add(c, T(bit), p) % 13817278;
    bit = Add(bit, p) % 256;
    p = Add(p, T(bit), jRand_tSeed) % 15215178;
    bit = Add(bit, p, c) % 256;
    int out = Add(T(bit), jRand_tSeed, T(c % 256));
    out = Add((int)((uint32_t)out * 16u), bit, c) % 371716;
    out = RawOut(Add((int)((uint32_t)out * 1024u), p, (int)((uint32_t)jRand_tSeed * 7u)) % RawRange);
    return Scale(a, b, out);
}

float ZARNCore::tRnd(float x) { return tRnd(0, x); }

int ZARNCore::tRand(float a, float b)
{
    float top = (float)(b + 0.9999);
    return (int)std::floor(tRnd(a, top));
}

int ZARNCore::tRand(float x) { return tRand(0, x); }

RandomState ZARNCore::GetRandomState()
{
    return {jRand_Seed, jRand_Count, jRand_Bit, jRand_Plus, jRand_Out, jRand_tSeed};
}

void ZARNCore::SetRandomState(const RandomState& state)
{
    jRand_Seed = state.seed;
    jRand_Count = state.count;
    jRand_Bit = state.bit;
    jRand_Plus = state.plus;
    jRand_Out = state.out;
    jRand_tSeed = state.tSeed;
}

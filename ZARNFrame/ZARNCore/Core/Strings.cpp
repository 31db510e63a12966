// Strings.cpp: printf-style formatting into the temporary-string pool, and the small text helpers.
//
// Formatting needs no allocation: each result goes into the next of thirty fixed slots and stays
// there until the pool wraps. Every write into a slot is bounded; a longer result is cut.

#include "ZARNCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int TempstrUse = 0;

static const char* const NotFound = "-=+=-";

// The callers keep padded fields short; text and pad together stay within this.
static const unsigned int PadLimit = 1023;

// Hands out the next slot. Every pool user goes through here.
static char* NextSlot(ZARNCore& core)
{
    TempstrUse = (TempstrUse + 1) % ZARNCore::TempstrSlots;
    return core.Tempstr[TempstrUse];
}

// "%.*s" of a stretch of text into a fresh slot, returned as a copy.
static std::string Cut(ZARNCore& core, const std::string& text, size_t start, size_t count)
{
    char* slot = NextSlot(core);
    if (start > text.size()) start = text.size();
    if (count > text.size() - start) count = text.size() - start;
    if (count > (size_t)ZARNCore::TempstrSize - 1) count = ZARNCore::TempstrSize - 1;
    snprintf(slot, ZARNCore::TempstrSize, "%.*s", (int)count, text.c_str() + start);
    return std::string(slot);
}

// ---- Formatting ---------------------------------------------------------------------------------

char* ZARNCore::fstr(const char* format, ...)
{
    char* slot = NextSlot(*this);
    va_list args;
    va_start(args, format);
    vsnprintf(slot, TempstrSize, format, args);
    va_end(args);
    return slot;
}

void ZARNCore::tstr(const char* format, ...)
{
    char* slot = NextSlot(*this);
    va_list args;
    va_start(args, format);
    vsnprintf(slot, TempstrSize, format, args);
    va_end(args);
}

// ---- Numbers ------------------------------------------------------------------------------------

std::string ZARNCore::Hex(int v) { return std::string(fstr("%X", (unsigned int)v)); }

// Despite its name this prints the unsigned decimal value, which is what its callers expect.
std::string ZARNCore::Bin(int v) { return std::string(fstr("%u", (unsigned int)v)); }

int ZARNCore::HexToInt(std::string text) { return (int)strtol(text.c_str(), nullptr, 16); }

int ZARNCore::BinToInt(std::string text) { return (int)strtol(text.c_str(), nullptr, 2); }

// atoi's reading, but strtol's defined result where atoi's would overflow.
int ZARNCore::StrToInt(std::string text) { return (int)strtol(text.c_str(), nullptr, 10); }

int ZARNCore::ToInt(std::string text) { return StrToInt(text); }

// ---- The 64-symbol digits -----------------------------------------------------------------------
// The traditional crypt base-64 order (".", "/", digits, upper, lower) with "." and "/" replaced,
// so a digit never reads as a path or a decimal point.

static char Digit64(int v, char zero)
{
    int c = (v & 63) + 46;
    if (c > '9') c += 7;
    if (c > 'Z') c += 6;
    if (c == '.') return zero;
    if (c == '/') return '-';
    return (char)c;
}

char ZARNCore::Char64(int v) { return Digit64(v, '_'); }

char ZARNCore::Char64b(int v) { return Digit64(v, ' '); }

int ZARNCore::Int64(char ch)
{
    int c = (signed char)ch;
    if (c == '_') c = '.';
    if (c == '-') c = '/';
    if (c > 'Z') c -= 6;
    if (c > '9') c -= 7;
    c -= 46;
    c %= 64;
    if (c < 0) c += 64;
    return c;
}

std::string ZARNCore::Char64x4(int v)
{
    std::string s(4, '_');
    for (int k = 0; k < 4; k++) s[k] = Char64(v >> (6 * k));
    return s;
}

int ZARNCore::Int64x4(const char* p)
{
    int v = 0;
    for (int k = 3; k >= 0; k--) v = v * 64 + Int64(p[k]);
    return v;
}

// ---- Cutting and padding ------------------------------------------------------------------------

// A negative count means "to the end", as a negative printf precision does. A start outside the
// text is brought to its nearer end.
std::string ZARNCore::Mid(std::string text, int start, int count)
{
    size_t from = start < 0 ? 0 : (size_t)start;
    size_t n = count < 0 ? text.size() : (size_t)count;
    return Cut(*this, text, from, n);
}

std::string ZARNCore::Left(std::string text, int count)
{
    return Mid(text, 0, count);
}

// A negative count gives the empty text; a count beyond the length gives the whole text.
std::string ZARNCore::Right(std::string text, int count)
{
    size_t n = count < 0 ? 0 : (size_t)count;
    if (n > text.size()) n = text.size();
    return Cut(*this, text, text.size() - n, n);
}

// Text and pad together never exceed PadLimit characters. The width shrinks to fit; a text that
// alone reaches the limit leaves no room at all.
static unsigned int PadWidth(const std::string& text, unsigned int width)
{
    if (text.size() >= PadLimit) return 0;
    unsigned int room = PadLimit - (unsigned int)text.size();
    return room < width ? room : width;
}

std::string ZARNCore::LeftPad(std::string text, unsigned int width, char pad)
{
    unsigned int w = PadWidth(text, width);
    char* fill = NextSlot(*this);
    memset(fill, pad, w);
    fill[w] = 0;
    std::string joined = fstr("%s%s", text.c_str(), fill);
    return Left(joined, (int)w);
}

std::string ZARNCore::RightPad(std::string text, unsigned int width, char pad)
{
    unsigned int w = PadWidth(text, width);
    char* fill = NextSlot(*this);
    memset(fill, pad, w);
    fill[w] = 0;
    std::string joined = fstr("%s%s", fill, text.c_str());
    return Right(joined, (int)w);
}

// Everything at or below the space, read as a signed byte, counts as blank: control characters
// and the bytes 128..255 included.
static bool Blank(char c) { return (signed char)c <= 32; }

std::string ZARNCore::Trim(std::string text)
{
    size_t first = 0;
    while (first < text.size() && Blank(text[first])) first++;
    size_t end = text.size();
    while (end > first && Blank(text[end - 1])) end--;
    return Cut(*this, text, first, end - first);
}

std::string ZARNCore::Strip(std::string text)
{
    char* slot = NextSlot(*this);
    size_t n = 0;
    for (char c : text) {
        if (c == ' ') continue;
        if (n + 1 >= (size_t)TempstrSize) break;
        slot[n++] = c;
    }
    slot[n] = 0;
    return std::string(slot);
}

// ---- Fields -------------------------------------------------------------------------------------

// The last character always closes the last field, even when it is a separator itself.
std::string ZARNCore::Split(std::string text, char sep, int field)
{
    int k = 0;
    size_t s = 0;
    for (size_t i = 0; i < text.size(); i++) {
        bool last = i + 1 == text.size();
        if (text[i] != sep && !last) continue;
        k++;
        size_t e = last ? i + 1 : i;
        if (k == field) return Cut(*this, text, s, e - s);
        s = i + 1;
    }
    return NotFound;
}

int ZARNCore::SplitCount(std::string text, char sep)
{
    int n = 1;
    for (char c : text)
        if (c == sep) n++;
    return n;
}

std::string ZARNCore::iniLeft(std::string text)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos) return NotFound;
    return Cut(*this, text, 0, eq);
}

std::string ZARNCore::iniRight(std::string text)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos) return NotFound;
    return Cut(*this, text, eq + 1, text.size() - eq - 1);
}

// ---- Six-letter names in an integer -------------------------------------------------------------
// Five bits per letter, first letter highest: bits 25..29 down to bits 0..4.

int ZARNCore::SixDigitString(std::string text)
{
    int packed = 0;
    for (int i = 0; i < 6; i++) {
        int v = (i < (int)text.size() ? (signed char)text[i] : 0) - 64;
        if (v > 26) v -= 32;
        if (v < 1 || v > 26) v = 0;
        packed += v << (25 - 5 * i);
    }
    return packed;
}

std::string ZARNCore::SixDigitString(int a)
{
    std::string s(6, ' ');
    for (int i = 0; i < 6; i++) {
        int g = (a >> (25 - 5 * i)) & 31;
        if (g >= 1 && g <= 26) s[i] = (char)(g + 64);
    }
    return s;
}

std::string ZARNCore::SixDigitString(int a, int b) { return SixDigitString(a) + SixDigitString(b); }

std::string ZARNCore::SixDigitString(int a, int b, int c)
{
    return SixDigitString(a) + SixDigitString(b) + SixDigitString(c);
}

// ---- Ordinals -----------------------------------------------------------------------------------

char* ZARNCore::nth(int n)
{
    int last = n % 10;
    if (n == 1 || (n > 20 && last == 1)) return fstr("%dst", n);
    if (n == 2 || (n > 20 && last == 2)) return fstr("%dnd", n);
    if (n == 3 || (n > 20 && last == 3)) return fstr("%drd", n);
    return fstr("%dth", n);
}

// RunFile.cpp: the run file's writer and its strict reader.
//
// Little-endian throughout. Keys and flags are stored as spans of equal updates, the elapsed times
// as a bit stream of their own (a 60 Hz clock alternates 16 and 17 ms, which would cut every span),
// so a ten-minute run by keyboard takes a few tens of kilobytes. The reader checks every count
// against the bytes left and the limits before it trusts it, and the whole file against its CRC.
#include "RunFile.h"

#include <cmath>
#include <cstring>

namespace RunFile {

namespace {

// Bits of a span's head byte, above the two UpdateFlag bits it carries as they are.
enum SpanHead : uint8_t {
    HeadAnalogue = 4,  // a mask of keys between 0 and 1 follows, then their values
    HeadCount = 8,     // a repeat count of two or more follows
    HeadKnown = FlagsKnown | HeadAnalogue | HeadCount,
};

// Codes of the elapsed stream, read least significant bit first: 0 the same as the update before,
// 10 the other of the last two values, 11 and seven bits a value given outright (less ElapsedLeast).
const int LiteralBits = 7;
// The writer and the reader must start from the same two values, because the first code in the
// stream already refers to them. Changing either constant changes what existing files decode to.
const uint8_t FirstElapsed = 16, FirstOther = 17;

const float MaxCanvasSide = 65536;
const std::size_t CanvasBytes = 12;  // update, width, height
// A lower bound: analogue values and a repeat count only add to it. It lets a span count be tested
// before the vector is sized.
const std::size_t LeastSpanBytes = 3; // head and the held-key mask

// ---- writing -----------------------------------------------------------------------------------

void Put8(std::string& out, uint32_t v) { out += (char)(uint8_t)v; }
// Low byte first. Put8 cuts its argument to eight bits, so the shifted value needs no mask.
void Put16(std::string& out, uint32_t v)
{
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
// Copies the bit pattern, not a rounded text or a scaled number, so a replay gets exactly the
// value recorded, the sign of a zero included.
void PutFloat(std::string& out, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    Put32(out, bits);
}
// Seven bits a byte, lowest group first, the top bit set while more follow. 300 becomes AC 02: 300
// & 0x7f is 2C, plus 80, then 300 >> 7 is 2.
void PutVarint(std::string& out, uint32_t v)
{
    while (v >= 0x80) {
        Put8(out, (v & 0x7f) | 0x80);
        v >>= 7;
    }
    Put8(out, v);
}

struct BitWriter {
    std::string bytes;
    // Starting at 8 makes the first Put open a byte, so a stream without bits stays empty. Each
    // byte opens as zero, which leaves the unused high bits of the last one clear, as ReadElapsed
    // demands.
    int used = 8;  // bits used in the last byte
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; i++) {
            if (used == 8) {
                bytes += '\0';
                used = 0;
            }
            if (value >> i & 1) bytes.back() = (char)(bytes.back() | 1 << used);
            used++;
        }
    }
};

// Which keys are held fully and which in between; the rest read 0.
void KeyMasks(const Update& u, uint32_t& held, uint32_t& analogue)
{
    // No key lands in both masks. Negative zero counts as analogue: Update's equality tells it
    // from plain zero, and a key missing from both masks reads back as plain zero.
    held = analogue = 0;
    for (int k = 0; k < KeyCount; k++) {
        if (u.keys[k] == 1.0f) held |= 1u << k;
        else if (u.keys[k] != 0.0f || std::signbit(u.keys[k])) analogue |= 1u << k;
    }
}

// The order is head, held mask, analogue mask, analogue values by rising key number, count;
// ReadSpan takes them in the same order. Key 0 held for 300 updates with no flags gives 08 01 00
// AC 02. The masks go out as 16 bits, so KeyCount must not exceed 16.
void PutSpan(std::string& out, const Span& s)
{
    uint32_t held, analogue;
    KeyMasks(s.update, held, analogue);
    // The mask keeps any other flag bit from being taken for HeadAnalogue or HeadCount, which
    // share this byte.
    uint8_t head = s.update.flags & FlagsKnown;
    if (analogue) head |= HeadAnalogue;
    if (s.count > 1) head |= HeadCount;
    Put8(out, head);
    Put16(out, held);
    if (analogue) {
        Put16(out, analogue);
        for (int k = 0; k < KeyCount; k++)
            if (analogue >> k & 1) PutFloat(out, s.update.keys[k]);
    }
    if (s.count > 1) PutVarint(out, s.count);
}

// From the start values, the times 16, 17, 16, 33 become 0, 10, 10 and 11 with 28 in seven bits:
// 14 bits, so two bytes. Every time must lie within ElapsedLeast..ElapsedMost, since Put keeps
// just the low seven bits of the difference.
std::string ElapsedStream(const std::vector<uint8_t>& elapsed)
{
    BitWriter w;
    uint8_t last = FirstElapsed, other = FirstOther;
    for (uint8_t e : elapsed) {
        if (e == last) {
            w.Put(0, 1);
            continue;
        }
        if (e == other) w.Put(1, 2);
        else {
            w.Put(3, 2);
            w.Put((uint32_t)(e - ElapsedLeast), LiteralBits);
        }
        // The pair moves only when the value changes. A repeat leaves other alone, so 16, 16, 17,
        // 17, 16 needs no literal. ReadElapsed must update its pair in the same way.
        other = last;
        last = e;
    }
    return w.bytes;
}

// ---- reading -----------------------------------------------------------------------------------

struct Reader {
    const uint8_t* p;
    std::size_t left;
    std::string& reason;

    // Keeps the first reason given, which is the one nearest the fault, and returns false so that
    // a caller can return the call itself.
    bool Fail(const std::string& why)
    {
        if (reason.empty()) reason = why;
        return false;
    }
    // Checks only and moves nothing. The array readers also use it to test a whole block before
    // they allocate for it.
    bool Take(std::size_t n, const char* what)
    {
        if (left < n) return Fail(std::string("truncated in ") + what);
        return true;
    }
    bool U8(uint32_t& v, const char* what)
    {
        if (!Take(1, what)) return false;
        v = p[0];
        p++;
        left--;
        return true;
    }
    bool U16(uint32_t& v, const char* what)
    {
        if (!Take(2, what)) return false;
        v = p[0] | (uint32_t)p[1] << 8;
        p += 2;
        left -= 2;
        return true;
    }
    bool U32(uint32_t& v, const char* what)
    {
        if (!Take(4, what)) return false;
        // The casts come before the shifts: a bare byte is promoted to int, and 0x80 or more
        // shifted by 24 would not fit a signed one.
        v = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
        left -= 4;
        return true;
    }
    bool I32(int32_t& v, const char* what)
    {
        uint32_t u;
        if (!U32(u, what)) return false;
        v = (int32_t)u;
        return true;
    }
    bool Float(float& f, const char* what)
    {
        uint32_t u;
        if (!U32(u, what)) return false;
        memcpy(&f, &u, 4);
        return true;
    }
    bool Varint(uint32_t& v, const char* what)
    {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint32_t b;
            if (!U8(b, what)) return false;
            // The fifth byte supplies bits 28 to 31, so only its low four bits have room. A larger
            // value would overflow 32 bits or ask for a sixth byte.
            if (shift == 28 && b > 0x0f) return Fail(std::string("overlong number in ") + what);
            v |= (b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return Fail(std::string("overlong number in ") + what);
    }
};

// Takes the fields in the order Write puts them. The version is settled before anything behind it
// is read, as the layout that follows depends on it.
bool ReadHeader(Reader& r, Run& run)
{
    // The length is tested first, so memcmp does not read past a file shorter than the magic.
    if (r.left < sizeof Magic || memcmp(r.p, Magic, sizeof Magic) != 0) return r.Fail("not a run file (wrong magic)");
    r.p += sizeof Magic;
    r.left -= sizeof Magic;
    uint32_t version, difficulty;
    if (!r.U16(version, "the format version")) return false;
    if (version != (uint32_t)FormatVersion)
        return r.Fail("format version " + std::to_string(version) + ", this game reads version " +
                      std::to_string(FormatVersion));
    if (!r.U32(run.gameVersion, "the game version") || !r.U8(difficulty, "the difficulty")) return false;
    if (difficulty < DifficultyEasy || difficulty > DifficultyHard) return r.Fail("unknown difficulty " + std::to_string(difficulty));
    run.difficulty = (uint8_t)difficulty;
    Random& g = run.random;
    for (int32_t* f : {&g.seed, &g.count, &g.bit, &g.plus, &g.out, &g.tSeed})
        if (!r.I32(*f, "the random state")) return false;
    if (!r.U32(run.updates, "the update count") || !r.I32(run.score, "the score")) return false;
    // Later steps lean on this range: it bounds the canvas and span counts and the size of the
    // elapsed vector.
    if (run.updates < 1 || run.updates > MaxUpdates)
        return r.Fail("update count " + std::to_string(run.updates) + " outside 1.." + std::to_string(MaxUpdates));
    return true;
}

bool ReadCanvas(Reader& r, Run& run)
{
    uint32_t n;
    if (!r.U32(n, "the canvas count")) return false;
    if (n < 1 || n > run.updates) return r.Fail("canvas count " + std::to_string(n) + " out of range");
    // Comes before the resize, so a short file claiming a huge count is refused without the memory
    // being allocated.
    if (!r.Take((std::size_t)n * CanvasBytes, "the canvas sizes")) return false;
    run.canvas.resize(n);
    for (uint32_t i = 0; i < n; i++) {
        Canvas& c = run.canvas[i];
        if (!r.U32(c.update, "a canvas size") || !r.Float(c.width, "a canvas size") || !r.Float(c.height, "a canvas size"))
            return false;
        // The first size must apply from update 0 and each later one must start strictly after its
        // predecessor. Next relies on both, as it only walks forward. Starts of 0, 100, 100 are
        // refused.
        bool ordered = i == 0 ? c.update == 0 : c.update > run.canvas[i - 1].update;
        if (!ordered || c.update >= run.updates) return r.Fail("canvas changes out of order");
        // Written as a negated acceptance because every comparison with NaN is false, so a NaN
        // side is refused too.
        if (!(c.width > 0 && c.width <= MaxCanvasSide && c.height > 0 && c.height <= MaxCanvasSide))
            return r.Fail("canvas size out of range");
    }
    return true;
}

bool ReadSpan(Reader& r, Span& s)
{
    uint32_t head, held, analogue = 0;
    if (!r.U8(head, "a span") || !r.U16(held, "a span")) return false;
    if (head & ~(uint32_t)HeadKnown) return r.Fail("unknown span bits");
    s.update = Update();
    s.update.flags = (uint8_t)(head & FlagsKnown);
    for (int k = 0; k < KeyCount; k++)
        if (held >> k & 1) s.update.keys[k] = 1.0f;
    if (head & HeadAnalogue) {
        if (!r.U16(analogue, "a span")) return false;
        // The flag with an empty mask says nothing, and a key in both masks would have two values.
        if (analogue == 0 || (analogue & held)) return r.Fail("bad analogue key mask");
        for (int k = 0; k < KeyCount; k++) {
            if (!(analogue >> k & 1)) continue;
            float v;
            if (!r.Float(v, "a key value")) return false;
            // Full and plain zero are expressed by the masks, so neither may appear as a value.
            // Negative zero may, since KeyMasks sends it this way.
            if (!std::isfinite(v) || v == 1.0f || (v == 0.0f && !std::signbit(v))) return r.Fail("bad key value");
            s.update.keys[k] = v;
        }
    }
    s.count = 1;
    if (head & HeadCount) {
        if (!r.Varint(s.count, "a span count")) return false;
        // A single update is written by leaving HeadCount out, so an explicit 0 or 1 is refused.
        if (s.count < 2) return r.Fail("bad span count");
    }
    return true;
}

bool ReadSpans(Reader& r, Run& run)
{
    uint32_t n;
    if (!r.U32(n, "the span count")) return false;
    if (n < 1 || n > run.updates) return r.Fail("span count " + std::to_string(n) + " out of range");
    if (!r.Take((std::size_t)n * LeastSpanBytes, "the spans")) return false;
    run.spans.resize(n);
    uint32_t total = 0;
    for (Span& s : run.spans) {
        if (!ReadSpan(r, s)) return false;
        // Subtracting avoids the wrap that total + s.count could have; total never exceeds
        // run.updates here. With 100 updates and 90 covered, a count of 11 is refused.
        if (s.count > run.updates - total) return r.Fail("spans longer than the run");
        total += s.count;
    }
    // An exact sum lets Next step through spans and elapsed times together without either running
    // out first.
    if (total != run.updates) return r.Fail("spans shorter than the run");
    return true;
}

// Undoes ElapsedStream bit by bit. It reads through its own position and moves the reader past the
// block only once the whole block has been accepted.
bool ReadElapsed(Reader& r, Run& run)
{
    uint32_t bytes;
    if (!r.U32(bytes, "the elapsed times")) return false;
    if (!r.Take(bytes, "the elapsed times")) return false;
    const uint8_t* bits = r.p;
    uint64_t at = 0, end = (uint64_t)bytes * 8;
    auto bit = [&](uint32_t& b) {
        if (at >= end) return false;
        b = bits[at / 8] >> (at % 8) & 1;
        at++;
        return true;
    };
    run.elapsed.resize(run.updates);
    uint8_t last = FirstElapsed, other = FirstOther;
    for (uint32_t i = 0; i < run.updates; i++) {
        uint32_t b;
        if (!bit(b)) return r.Fail("truncated in the elapsed times");
        if (b == 0) {
            run.elapsed[i] = last;
            continue;
        }
        if (!bit(b)) return r.Fail("truncated in the elapsed times");
        // Stands for code 10; code 11 replaces it with a literal below.
        uint32_t e = other;
        if (b == 1) {
            e = 0;
            for (int k = 0; k < LiteralBits; k++) {
                uint32_t v;
                if (!bit(v)) return r.Fail("truncated in the elapsed times");
                e |= v << k;
            }
            e += ElapsedLeast;
            // Seven bits reach 5 + 127 = 132, so the literals for 129 to 132 have to be refused.
            if (e > (uint32_t)ElapsedMost) return r.Fail("elapsed time out of range");
        }
        other = last;
        last = (uint8_t)e;
        run.elapsed[i] = last;
    }
    // The bits used, rounded up to bytes, must equal the stated length: 14 bits need two bytes,
    // and a third is refused.
    if ((at + 7) / 8 != bytes) return r.Fail("elapsed times longer than the run");
    for (uint64_t k = at; k < end; k++)
        if (bits[k / 8] >> (k % 8) & 1) return r.Fail("stray bits after the elapsed times");
    r.p += bytes;
    r.left -= bytes;
    return true;
}

}  // namespace

bool Update::operator==(const Update& o) const
{
    // Comparing bytes keeps 0 and -0 apart, so Append does not merge two updates whose keys would
    // replay differently.
    return flags == o.flags && memcmp(keys, o.keys, sizeof keys) == 0;
}

void Append(Run& run, const Update& u, float width, float height)
{
    // run.updates has not been raised yet, so it is the number of the update being appended. The
    // very first call stores a size for update 0, as ReadCanvas requires.
    if (run.canvas.empty() || run.canvas.back().width != width || run.canvas.back().height != height)
        run.canvas.push_back({run.updates, width, height});
    run.elapsed.push_back(u.elapsedMs);
    // A span keeps the elapsed time of its first update, which PutSpan leaves out and Next
    // overwrites. The limit on count prevents a wrap to zero.
    if (!run.spans.empty() && run.spans.back().update == u && run.spans.back().count < UINT32_MAX)
        run.spans.back().count++;
    else
        run.spans.push_back({u, 1});
    run.updates++;
}

std::string Write(const Run& run)
{
    std::string out(Magic, sizeof Magic);
    Put16(out, FormatVersion);
    Put32(out, run.gameVersion);
    Put8(out, run.difficulty);
    const Random& g = run.random;
    for (int32_t f : {g.seed, g.count, g.bit, g.plus, g.out, g.tSeed}) Put32(out, (uint32_t)f);
    Put32(out, run.updates);
    Put32(out, (uint32_t)run.score);
    Put32(out, (uint32_t)run.canvas.size());
    for (const Canvas& c : run.canvas) {
        Put32(out, c.update);
        PutFloat(out, c.width);
        PutFloat(out, c.height);
    }
    Put32(out, (uint32_t)run.spans.size());
    for (const Span& s : run.spans) PutSpan(out, s);
    std::string elapsed = ElapsedStream(run.elapsed);
    Put32(out, (uint32_t)elapsed.size());
    out += elapsed;
    // The checksum is computed before Put32 appends anything, so it covers everything from the
    // magic to the last elapsed byte but not itself.
    Put32(out, Crc32((const uint8_t*)out.data(), out.size()));
    return out;
}

bool Read(const uint8_t* data, std::size_t size, Run& run, std::string& reason)
{
    reason.clear();
    run = Run();
    if (size > MaxBytes) {
        reason = "longer than " + std::to_string(MaxBytes) + " bytes";
        return false;
    }
    Reader r{data, size, reason};
    // Each section needs what earlier ones stored, above all run.updates, so the order is fixed.
    // The first refusal stops the chain with its reason set.
    if (!ReadHeader(r, run) || !ReadCanvas(r, run) || !ReadSpans(r, run) || !ReadElapsed(r, run))
        return false;
    uint32_t stored;
    // Taken before the checksum is read, so that its four bytes stay out of the sum.
    std::size_t body = size - r.left;
    if (!r.U32(stored, "the checksum")) return false;
    if (r.left != 0) return r.Fail("bytes after the checksum");
    if (stored != Crc32(data, body)) return r.Fail("checksum mismatch");
    return true;
}

bool Read(const std::string& bytes, Run& run, std::string& reason)
{
    return Read((const uint8_t*)bytes.data(), bytes.size(), run, reason);
}

// Start with a fresh Cursor and pass the same one each time. Its indexes are only good for the run
// it began with, and that run must have at least one canvas entry.
bool Next(const Run& run, Cursor& at, Update& u, float& width, float& height)
{
    if (at.next >= run.updates || at.span >= run.spans.size()) return false;
    while (at.canvas + 1 < run.canvas.size() && run.canvas[at.canvas + 1].update <= at.next) at.canvas++;
    u = run.spans[at.span].update;
    // Must follow the copy from the span, whose own elapsed time belongs to just one of the
    // updates it covers.
    u.elapsedMs = run.elapsed[at.next];
    width = run.canvas[at.canvas].width;
    height = run.canvas[at.canvas].height;
    at.next++;
    // For spans of 2 and 1 updates, span and within go 0/0, 0/1, 1/0, and then span reaches 2 and
    // the next call returns false.
    if (++at.within >= run.spans[at.span].count) {
        at.span++;
        at.within = 0;
    }
    return true;
}

// The reflected CRC-32 of zip and PNG.
uint32_t Crc32(const uint8_t* data, std::size_t size)
{
    struct Table {
        uint32_t entry[256];
        Table()
        {
            for (uint32_t i = 0; i < 256; i++) {
                uint32_t c = i;
                // Works out what eight single-bit steps do to each possible low byte, so that the
                // loop below handles a whole byte with one lookup.
                for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entry[i] = c;
            }
        }
    };
    static const Table table;  // made once, safely from any thread
    // Starting from all ones makes leading zero bytes count. With the final inversion, empty input
    // gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; i++) c = table.entry[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace RunFile

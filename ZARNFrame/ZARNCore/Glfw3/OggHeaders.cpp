// OggHeaders.cpp: a check of an Ogg Vorbis file's three header packets before the decoder sees them.
//
// The decoder works in a fixed arena and trusts the sizes in these headers: a comment length or a
// codebook's entries times dimensions from a damaged file can wrap its size arithmetic and move its
// arena pointer outside the arena. Only headers whose every such size is plainly within the arena
// reach it; anything else is refused as not Ogg Vorbis.
#include "Internals.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const size_t PageHeaderBytes = 27;       // "OggS" up to the segment count
const unsigned char PageContinued = 1;   // header type flag: the page goes on with an open packet
const int HeaderPackets = 3;             // identification, comment, setup
const int CommentPacket = 1, SetupPacket = 2;

// The first three packets, assembled from the pages as the decoder reads them: a packet goes on
// past its page only into a page marked as continuing it. A page without segments is refused: the
// decoder would read it differently.
bool HeaderPacketsOf(const unsigned char* bytes, size_t n, std::vector<unsigned char> packets[HeaderPackets])
{
    int packet = 0;
    bool open = false;  // the last segment read was a full 255 bytes
    size_t at = 0;
    while (packet < HeaderPackets) {
        if (n - at < PageHeaderBytes || memcmp(bytes + at, "OggS", 4) != 0) return false;
        bool continued = (bytes[at + 5] & PageContinued) != 0;
        if (continued != open) return false;
        size_t segments = bytes[at + 26];
        if (segments == 0) return false;
        const unsigned char* lacing = bytes + at + PageHeaderBytes;
        at += PageHeaderBytes + segments;
        if (at > n) return false;
        for (size_t s = 0; s < segments && packet < HeaderPackets; s++) {
            if (n - at < lacing[s]) return false;
            packets[packet].insert(packets[packet].end(), bytes + at, bytes + at + lacing[s]);
            at += lacing[s];
            open = lacing[s] == 255;
            if (!open) packet++;
        }
    }
    return true;
}

// Bytes and bits of one packet, least significant bit first; any read past its end fails the check.
struct PacketReader {
    const std::vector<unsigned char>& p;
    size_t bit = 0;
    bool ok = true;

    uint32_t Bits(int count)
    {
        uint32_t v = 0;
        for (int i = 0; i < count; i++) {
            if (bit / 8 >= p.size()) {
                ok = false;
                return 0;
            }
            v |= (uint32_t)((p[bit / 8] >> (bit % 8)) & 1) << i;
            bit++;
        }
        return v;
    }
    size_t BytesLeft() const { return bit / 8 < p.size() ? p.size() - bit / 8 : 0; }
    void SkipBytes(uint64_t count)
    {
        if (count > BytesLeft()) ok = false;
        else bit += (size_t)count * 8;
    }
};

bool VorbisTag(PacketReader& r, unsigned type)
{
    if (r.Bits(8) != type) return false;
    for (const char* c = "vorbis"; *c; c++)
        if (r.Bits(8) != (unsigned char)*c) return false;
    return r.ok;
}

// Vendor and comments: every length must lie within the packet.
bool CommentsFit(const std::vector<unsigned char>& packet)
{
    PacketReader r{packet};
    if (!VorbisTag(r, 3)) return false;
    r.SkipBytes(r.Bits(32));
    uint32_t count = r.Bits(32);
    if (!r.ok || count > r.BytesLeft() / 4) return false;
    for (uint32_t i = 0; i < count && r.ok; i++) r.SkipBytes(r.Bits(32));
    return r.ok;
}

int BitsFor(uint32_t v)
{
    int n = 0;
    for (; v; v >>= 1) n++;
    return n;
}

// r^dimensions, or anything above `cap` once it passes it.
uint64_t PowerUpTo(uint64_t r, uint64_t dimensions, uint64_t cap)
{
    uint64_t power = 1;
    for (uint64_t d = 0; d < dimensions && power <= cap; d++) power *= r;
    return power;
}

// The largest r with r^dimensions <= entries: the value count of a lattice codebook. The root in
// floating point is a first guess, made exact by the steps after it.
uint64_t LatticeValues(uint64_t entries, uint64_t dimensions)
{
    uint64_t r = (uint64_t)std::floor(std::pow((double)entries, 1.0 / (double)dimensions));
    while (PowerUpTo(r + 1, dimensions, entries) <= entries) r++;
    while (r > 0 && PowerUpTo(r, dimensions, entries) > entries) r--;
    return r;
}

// One codebook, walked bit for bit; its value table (entries x dimensions floats at most) must fit.
bool CodebookFits(PacketReader& r, size_t arenaBytes)
{
    if (r.Bits(24) != 0x564342) return false;
    uint64_t dimensions = r.Bits(16), entries = r.Bits(24);
    bool ordered = r.Bits(1) != 0;
    bool sparse = !ordered && r.Bits(1) != 0;
    if (!r.ok || (dimensions == 0 && entries != 0)) return false;
    if (ordered) {
        uint32_t length = r.Bits(5) + 1;
        for (uint64_t entry = 0; entry < entries && r.ok; length++) {
            uint64_t run = r.Bits(BitsFor((uint32_t)(entries - entry)));
            if (length >= 32 || entry + run > entries) return false;
            entry += run;
        }
    } else {
        for (uint64_t j = 0; j < entries && r.ok; j++)
            if ((!sparse || r.Bits(1)) && r.Bits(5) == 31) return false;
    }
    uint32_t lookup = r.Bits(4);
    if (!r.ok || lookup > 2) return false;
    if (lookup == 0) return true;
    if (entries * dimensions * sizeof(float) > arenaBytes) return false;
    r.Bits(32);  // minimum value
    r.Bits(32);  // delta
    uint32_t valueBits = r.Bits(4) + 1;
    r.Bits(1);   // sequence flag
    uint64_t values = lookup == 1 ? LatticeValues(entries, dimensions) : entries * dimensions;
    if (values == 0 || values * valueBits > (uint64_t)r.BytesLeft() * 8) return false;
    // The decoder finds a lattice's value count from a float root, which may be one high, and
    // checks it with powers cast to int: past int's range it settles on a wrong count.
    if (lookup == 1 && PowerUpTo(values + 2, dimensions, INT32_MAX) > INT32_MAX) return false;
    for (uint64_t v = 0; v < values && r.ok; v++) r.Bits((int)valueBits);
    return r.ok;
}

bool CodebooksFit(const std::vector<unsigned char>& packet, size_t arenaBytes)
{
    PacketReader r{packet};
    if (!VorbisTag(r, 5)) return false;
    int count = (int)r.Bits(8) + 1;
    for (int i = 0; i < count; i++)
        if (!CodebookFits(r, arenaBytes)) return false;
    return r.ok;
}

}  // namespace

bool OggHeadersFit(const unsigned char* bytes, size_t n, size_t arenaBytes)
{
    std::vector<unsigned char> packets[HeaderPackets];
    return HeaderPacketsOf(bytes, n, packets) && CommentsFit(packets[CommentPacket]) &&
           CodebooksFit(packets[SetupPacket], arenaBytes);
}

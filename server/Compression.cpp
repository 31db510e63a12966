// Compression.cpp: see Compression.h. zlib for gzip, libbrotli for br.
#include "Compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace Scores {

namespace {

const int GzipWindowBits = 15 + 16;  // deflate with the gzip wrapper
const int ZlibMemoryLevel = 8;
// A miss of the encodings kept is paid on an event loop: quality 5 costs about 50 microseconds for
// the page where the default, 11, cost 10 milliseconds, for a tenth more bytes (compression_cost).
const int BrotliQuality = 5;

// What the server can send, in its order of preference on a tie, and the tokens that name each.
struct Coding {
    const char* name;
    const char* tokens[2];
};
const Coding Codings[] = {
    {"br", {"br", nullptr}},
    {"gzip", {"gzip", "x-gzip"}},
};

// Weights in thousandths, as a qvalue has at most three decimals.
const int FullWeight = 1000;
const int NoWeight = -1;  // not named at all

std::string Lowered(std::string text)
{
    for (char& c : text) c = (char)tolower((unsigned char)c);
    return text;
}

std::string Stripped(const std::string& text)
{
    size_t from = text.find_first_not_of(" \t"), to = text.find_last_not_of(" \t");
    return from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

// "q=0.5" in thousandths; anything that is not a qvalue weighs 0, so it is never chosen.
int QValue(const std::string& value)
{
    if (value.empty() || (value[0] != '0' && value[0] != '1')) return 0;
    int weight = (value[0] - '0') * FullWeight;
    if (value.size() == 1) return weight;
    if (value[1] != '.' || value.size() > 5) return 0;
    int scale = FullWeight / 10;
    for (size_t i = 2; i < value.size(); i++, scale /= 10) {
        if (!isdigit((unsigned char)value[i])) return 0;
        weight += (value[i] - '0') * scale;
    }
    return weight > FullWeight ? 0 : weight;
}

struct Offer {
    std::string token;  // lower case
    int weight;         // thousandths
};

std::vector<Offer> Offers(const std::string& header)
{
    std::vector<Offer> offers;
    for (size_t start = 0, comma; start <= header.size(); start = comma + 1) {
        comma = header.find(',', start);
        if (comma == std::string::npos) comma = header.size();
        const std::string item = header.substr(start, comma - start);
        const size_t semi = item.find(';');
        Offer o{Lowered(Stripped(item.substr(0, semi))), FullWeight};
        for (size_t p = semi; p != std::string::npos;) {
            const size_t next = item.find(';', p + 1);
            const std::string param = Stripped(item.substr(p + 1, next == std::string::npos ? next : next - p - 1));
            if (param.size() >= 2 && tolower((unsigned char)param[0]) == 'q' && param[1] == '=') o.weight = QValue(param.substr(2));
            p = next;
        }
        if (!o.token.empty()) offers.push_back(o);
    }
    return offers;
}

int WeightOf(const Coding& c, const std::vector<Offer>& offers)
{
    int named = NoWeight, any = NoWeight;
    for (const Offer& o : offers) {
        if (o.token == "*") any = o.weight;
        for (const char* t : c.tokens)
            if (t && o.token == t) named = std::max(named, o.weight);
    }
    return named != NoWeight ? named : any;
}

bool Gzip(const std::string& text, std::string& out)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindowBits, ZlibMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&z, (uLong)text.size()));
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    return done;
}

bool Brotli(const std::string& text, std::string& out)
{
    size_t size = BrotliEncoderMaxCompressedSize(text.size());
    if (size == 0) return false;
    out.resize(size);
    if (!BrotliEncoderCompress(BrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               (const uint8_t*)text.data(), &size, (uint8_t*)&out[0]))
        return false;
    out.resize(size);
    return true;
}

}  // namespace

std::string ChooseCoding(const std::string& acceptEncoding)
{
    const std::vector<Offer> offers = Offers(acceptEncoding);
    const Coding* best = nullptr;
    int bestWeight = 0;
    for (const Coding& c : Codings) {
        const int weight = WeightOf(c, offers);
        if (weight > bestWeight) best = &c, bestWeight = weight;
    }
    return best ? best->name : "";
}

bool Encode(const std::string& coding, const std::string& text, std::string& out)
{
    if (coding == "br") return Brotli(text, out);
    if (coding == "gzip") return Gzip(text, out);
    return false;
}

}  // namespace Scores

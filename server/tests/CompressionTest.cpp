// CompressionTest.cpp: which coding a client's Accept-Encoding gets, and that each coding gives
// back the text, read with the real zlib and brotli decoders.
#include "Compression.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The header is parsed without regard to case or stray spaces: " Gzip ;Q=1 , BR ; q=0.9" gives
// gzip 1 and br 0.9, so gzip wins although br would take a tie. An empty result means the reply
// goes out uncoded.
TEST(CompressionTest, TheClientsWeightsChooseAndTokensAreWhole)
{
    const struct {
        const char* header;
        const char* coding;
    } rows[] = {
        {"", ""},
        {"br", "br"},
        {"gzip", "gzip"},
        {"x-gzip", "gzip"},
        {"gzip, deflate, br", "br"},
        {"gzip,br", "br"},
        {" Gzip ;Q=1 , BR ; q=0.9", "gzip"},
        {"br;q=0", ""},
        {"br;q=0.000, gzip", "gzip"},
        {"br;q=0.001", "br"},
        {"br;q=0.5, gzip;q=0.5", "br"},        // a tie goes to brotli
        {"br;q=2, gzip", "gzip"},              // no qvalue: never chosen
        {"br;q=0.5x, gzip;q=0.1", "gzip"},
        {"br;q=1.0001", ""},
        {"br;level=3;q=0.8, gzip;q=0.7", "br"},
        {"brotli", ""},
        {"brr, gzipped, sbr, xgzip", ""},
        {"deflate, identity", ""},
        {"*", "br"},
        {"*;q=0", ""},
        {"gzip, *;q=0", "gzip"},
        {"br;q=0, *", "gzip"},                 // the named weight wins over the star
        {",,;, ;q=1", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(Scores::ChooseCoding(r.header), r.coding) << r.header;
}

// Failures come back as marker text, so the caller's comparison with the original fails and prints
// which step broke.
std::string Gunzip(const std::string& data)
{
    z_stream z{};
    // 15 is the largest window; adding 16 makes zlib accept only a gzip header and trailer, so a
    // bare zlib or raw deflate stream fails here.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<init failed>";
    std::string out(1 << 20, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    // One call with Z_FINISH must hold the whole result, so text over 1 MiB would not reach
    // Z_STREAM_END.
    const int done = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return done == Z_STREAM_END ? out : "<inflate failed>";
}

std::string Unbrotli(const std::string& data)
{
    std::string out(1 << 20, '\0');
    // Goes in as the buffer's capacity and comes back as the decoded length.
    size_t size = out.size();
    if (BrotliDecoderDecompress(data.size(), (const uint8_t*)data.data(), &size, (uint8_t*)&out[0]) !=
        BROTLI_DECODER_RESULT_SUCCESS)
        return "<decode failed>";
    out.resize(size);
    return out;
}

TEST(CompressionTest, EachCodingGivesTheTextBackAndSmaller)
{
    std::string text;
    // 400 near-identical rows make 23,890 bytes, so each coding must get below 5,972.
    for (int i = 0; i < 400; i++) text += "<tr><td class=place>" + std::to_string(i) + "</td><td class=name>Player</td></tr>\n";
    for (const char* coding : {"gzip", "br"}) {
        std::string encoded;
        ASSERT_TRUE(Scores::Encode(coding, text, encoded)) << coding;
        EXPECT_LT(encoded.size(), text.size() / 4) << coding;
        EXPECT_EQ(std::string(coding) == "gzip" ? Gunzip(encoded) : Unbrotli(encoded), text) << coding;
    }
    std::string unused;
    EXPECT_FALSE(Scores::Encode("deflate", text, unused));
}

}  // namespace

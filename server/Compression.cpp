// Compression.cpp: see Compression.h. zlib for gzip, libbrotli for br.
#include "Compression.h"

#include <brotli/encode.h>
#include <zlib.h>

namespace Scores {

namespace {

const int GzipWindowBits = 15 + 16;  // deflate with the gzip wrapper
const int ZlibMemoryLevel = 8;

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
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               (const uint8_t*)text.data(), &size, (uint8_t*)&out[0]))
        return false;
    out.resize(size);
    return true;
}

}  // namespace

std::string ChooseCoding(const std::string& acceptEncoding)
{
    if (acceptEncoding.find("br") != std::string::npos) return "br";
    if (acceptEncoding.find("gzip") != std::string::npos) return "gzip";
    return "";
}

bool Encode(const std::string& coding, const std::string& text, std::string& out)
{
    if (coding == "br") return Brotli(text, out);
    if (coding == "gzip") return Gzip(text, out);
    return false;
}

}  // namespace Scores

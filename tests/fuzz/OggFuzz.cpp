// OggFuzz.cpp: Ogg Vorbis files as the music stream takes them, from memory: the game's check of the
// header packets against the decoder's fixed arena, the decoder opened in an arena of that size,
// then driven as a stream drives it: blocks of samples, and at the end of the piece the seek back to
// its start and one more block, as a looping piece does. The OpenAL queue that the blocks feed is
// fuzzed through WAVE music (fuzz_Wav); decoding from memory needs no file per input.
#include "FuzzSupport.h"
#include "Glfw3/Internals.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <climits>

namespace {

const int BlockSamples = 4096;  // a quarter of the stream's block: the same decoding paths, sooner
const int BlocksBeforeLoop = 4; // the stream primes a queue of four blocks
alignas(16) char Arena[OggArenaBytes];
short Samples[BlockSamples];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As the stream does: the check reads no further than the arena's size into the file.
    if (size > (size_t)INT_MAX || !OggHeadersFit(data, std::min(size, OggArenaBytes), OggArenaBytes)) return 0;
    stb_vorbis_alloc arena = {Arena, (int)OggArenaBytes};
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(data, (int)size, &error, &arena);
    if (v == nullptr) return 0;
    stb_vorbis_info info = stb_vorbis_get_info(v);
    int channels = info.channels > 0 ? info.channels : 1;
    bool looped = false;
    for (int block = 0; block < BlocksBeforeLoop + 1; block++) {
        int frames = stb_vorbis_get_samples_short_interleaved(v, channels, Samples, BlockSamples);
        if (frames > 0) continue;
        if (looped) break;
        stb_vorbis_seek_start(v);
        looped = true;
    }
    stb_vorbis_close(v);
    return 0;
}

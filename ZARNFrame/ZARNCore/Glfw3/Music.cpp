// Music.cpp: one streamed piece on source 31, fed from an Ogg Vorbis decoder or a PCM WAVE file.
//
// Four buffers circulate through the source's queue. The first four refills of a stream prime the
// queue unconditionally; after that a refill happens only when OpenAL has finished a buffer, and
// each call prepares at most one block, so the main loop never decodes more than that per pass.
// The queued buffers are always the entries just before MusicBufferTo, oldest first; every path
// that takes buffers back returns each to the entry it was queued from.
#include "Internals.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstring>
#include <vector>

FILE* MusicFile = nullptr;
stb_vorbis* OggFile = nullptr;
long MusicFileBegin = 0;
int MusicBufferTick = 0;
int MusicBufferStats[10];

namespace {

const int QueueLength = 4;
const int OggBlockSamples = 16384;  // 16-bit samples over all channels: 32768 bytes
const int WavBlockBytes = 16384;

short OggScratch[OggBlockSamples];
unsigned char WavScratch[WavBlockBytes];

alignas(16) char OggArena[OggArenaBytes];

ALuint Source() { return ALsource[MusicSource]; }

// Takes back the `count` oldest buffers of a queue `queued` long, each into the entry it was
// queued from. A queue that is not full (priming after a restart) does not start at entry 0, and
// taking it back into entries 0, 1, ... would leave two entries naming one buffer.
void TakeBack(int count, int queued)
{
    int oldest = ((ASys.MusicBufferTo - queued) % QueueLength + QueueLength) % QueueLength;
    for (int i = 0; i < count && i < QueueLength; i++)
        alSourceUnqueueBuffers(Source(), 1, &MusicBuffer[(oldest + i) % QueueLength]);
}

// Stops the source and takes back every queued buffer.
void EmptyQueue()
{
    alSourceStop(Source());
    ALint processed = 0, queued = 0;
    if (ALctx) {
        alGetSourcei(Source(), AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(Source(), AL_BUFFERS_QUEUED, &queued);
    }
    TakeBack(processed, queued);
}

void CloseStream()
{
    if (OggFile) stb_vorbis_close(OggFile);
    if (MusicFile) fclose(MusicFile);
    OggFile = nullptr;
    MusicFile = nullptr;
}

void ResetParameters(ZARNSys& s)
{
    s.MusicSet[1] = 1;
    s.MusicSet[2] = 1;
    s.MusicSet[3] = 0;
    MusicBufferTick = -3;
    s.MusicBufferTo = 0;
}

void ApplyParameters(const ZARNSys& s)
{
    alSourcef(Source(), AL_PITCH, s.MusicSet[1]);
    alSourcef(Source(), AL_GAIN, s.MusicSet[2] * s.MusicVolB);
    alSource3f(Source(), AL_POSITION, -s.MusicSet[3], 0, 0);  // -x is the listener's right
}

struct QueueState {
    ALint processed = 0;
    ALint queued = 0;
    ALint state = AL_STOPPED;
};

QueueState ReadQueue()
{
    QueueState q;
    if (ALctx) {
        alGetSourcei(Source(), AL_BUFFERS_PROCESSED, &q.processed);
        alGetSourcei(Source(), AL_BUFFERS_QUEUED, &q.queued);
        alGetSourcei(Source(), AL_SOURCE_STATE, &q.state);
    }
    return q;
}

// A queue that ran dry (the refills were suspended) holds only buffers already heard; playing the
// source again would replay them all. Take them back and prime the queue afresh from where the
// stream stands.
void RestartDrainedQueue(QueueState& q)
{
    if (MusicBufferTick <= 0 || q.state != AL_STOPPED || q.processed == 0 || q.processed != q.queued) return;
    TakeBack(q.processed, q.queued);
    q.processed = 0;
    q.queued = 0;
    MusicBufferTick = -3;
}

// Uploads one block into the next buffer and queues it. While priming nothing has been heard yet,
// so the entry keeps its own (unqueued) buffer; afterwards the oldest finished buffer comes back.
void QueueBlock(ZARNSys& s, const QueueState& q, const void* data, int bytes)
{
    ALuint& buffer = MusicBuffer[s.MusicBufferTo];
    if (q.processed > 0 && MusicBufferTick > 0) alSourceUnqueueBuffers(Source(), 1, &buffer);
    alBufferData(buffer, MusicBufferStats[1], data, bytes, MusicBufferStats[4]);
    alSourceQueueBuffers(Source(), 1, &buffer);
    s.MusicBufferTo = (s.MusicBufferTo + 1) % QueueLength;
    MusicBufferTick++;
    ALenum err = AlError();
    if (err != AL_NO_ERROR) s.Debuglog(s.fstrSys("Buffer Error %i", err));
}

void KeepPlaying(const ZARNSys& s)
{
    ApplyParameters(s);
    if (ReadQueue().state != AL_PLAYING) alSourcePlay(Source());
}

}  // namespace

// ---- The decoder's arena ------------------------------------------------------------------------

stb_vorbis* OpenOggStream(FILE* file)
{
    // The three header packets of any stream we play lie well within this much of the file.
    std::vector<unsigned char> head(OggArenaBytes);
    size_t got = fread(head.data(), 1, head.size(), file);
    if (!OggHeadersFit(head.data(), got, OggArenaBytes) || fseek(file, 0, SEEK_SET) != 0) return nullptr;
    stb_vorbis_alloc arena = {OggArena, (int)OggArenaBytes};
    return stb_vorbis_open_file(file, 0, nullptr, &arena);
}

// ---- Starting a stream --------------------------------------------------------------------------

void ZARNSys::PlayMusic_Ogg_Sys(const char* path, int loop)
{
    EmptyQueue();
    CloseStream();
    MusicBufferTo = 0;
    MusicLoop = loop;
    MusicFile = fopen(path, "rb");
    if (MusicFile) OggFile = OpenOggStream(MusicFile);
    if (MusicFile == nullptr || OggFile == nullptr) {
        Debuglog("Error Opening Ogg");
        CloseStream();
        MusicPlaying = 0;
        return;
    }
    stb_vorbis_info info = stb_vorbis_get_info(OggFile);
    MusicBufferStats[1] = info.channels == 1 ? AL_FORMAT_MONO16 : (info.channels == 2 ? AL_FORMAT_STEREO16 : 0);
    MusicBufferStats[4] = (int)info.sample_rate;
    MusicBufferStats[5] = info.channels;
    ResetParameters(*this);
    MusicPlaying = 2;
    BufferMusic_Ogg_Sys();
    alSourcePlay(Source());
    if (AlError() != AL_NO_ERROR) fprintf(stderr, "Error Opening OGG stream :(\n");
}

void ZARNSys::PlayMusic_Wav_Sys(const char* path, int loop)
{
    EmptyQueue();
    CloseStream();
    MusicBufferTo = 0;
    MusicLoop = loop;
    MusicFile = fopen(path, "rb");
    if (MusicFile == nullptr) {
        Debuglog(fstrSys("Error Opening Wave - %s", path));
        MusicPlaying = 0;
        return;
    }
    // Only a PCM WAVE header is streamed; anything else would be heard as noise.
    WavHeader h = ReadWavHeader(MusicFile);
    if (!h.pcm) {
        Debuglog(fstrSys("Not a PCM Wave - %s", path));
        CloseStream();
        MusicPlaying = 0;
        return;
    }
    // Everything after the format chunk is streamed, chunk headers included.
    MusicFileBegin = ftell(MusicFile);
    MusicBufferStats[1] = PcmFormat(h.bits / 8, h.channels);
    MusicBufferStats[4] = h.rate;
    ResetParameters(*this);
    MusicPlaying = 1;
    BufferMusic_Wav_Sys();
    alSourcePlay(Source());
    if (AlError() != AL_NO_ERROR) fprintf(stderr, "Error Opening WAV stream :(\n");
}

// ---- Refills ------------------------------------------------------------------------------------

void ZARNSys::BufferMusic_Ogg_Sys()
{
    QueueState q = ReadQueue();
    if (MusicPlaying != 2 || OggFile == nullptr) return;
    if (q.processed == 0 && MusicBufferTick > 0) return;
    RestartDrainedQueue(q);
    AlError();
    int channels = MusicBufferStats[5] > 0 ? MusicBufferStats[5] : 1;
    int frames = stb_vorbis_get_samples_short_interleaved(OggFile, channels, OggScratch, OggBlockSamples);
    if (frames > 0) {
        QueueBlock(*this, q, OggScratch, frames * channels * 2);
    } else if (MusicLoop == 1) {
        stb_vorbis_seek_start(OggFile);
    } else {
        MusicPlaying = 0;  // what is queued plays out and the source stops by itself
    }
    KeepPlaying(*this);
}

void ZARNSys::BufferMusic_Wav_Sys()
{
    QueueState q = ReadQueue();
    if (MusicPlaying != 1 || MusicFile == nullptr) return;
    if (q.processed == 0 && MusicBufferTick > 0) return;
    RestartDrainedQueue(q);
    size_t got = fread(WavScratch, 1, WavBlockBytes, MusicFile);
    AlError();
    if (got == (size_t)WavBlockBytes) QueueBlock(*this, q, WavScratch, WavBlockBytes);
    if (feof(MusicFile)) {
        if (MusicLoop == 1) {
            clearerr(MusicFile);
            fseek(MusicFile, MusicFileBegin, SEEK_SET);
        } else {
            MusicPlaying = 0;
        }
    }
    KeepPlaying(*this);
}

void ZARNSys::HandleMusicSys()
{
    if (MusicPlaying == 1) BufferMusic_Wav_Sys();
    else if (MusicPlaying == 2) BufferMusic_Ogg_Sys();
    ApplyParameters(*this);
}

void ZARNSys::StopMusicSys()
{
    EmptyQueue();
    alSourceStop(Source());
    MusicPlaying = 0;
    MusicBufferTo = 0;
}

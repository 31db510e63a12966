// Sound.cpp: the OpenAL device, the ring of effect sources and the sound-effect buffers.
//
// Each sound number owns one buffer loaded whole from a RIFF WAVE file; each play takes the next of
// 31 sources in turn, cutting whatever that source played. Source 31 and four buffers are the music
// stream's (Music.cpp). Without a device every call still runs and simply makes no sound.
#include "Internals.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstring>
#include <thread>
#include <vector>

ALCdevice* ALdev = nullptr;
ALCcontext* ALctx = nullptr;
ALuint ALsource[EffectSources + 1];
int ALsourcebuffer[EffectSources + 1];
int ALChannel = 0;
ALuint ALbuffer[105];
int ALbufferActive[105];
ALuint MusicBuffer[4];

namespace {

const int SoundSlots = 105;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

long BytesLeft(FILE* f)
{
    long here = ftell(f);
    if (here < 0 || fseek(f, 0, SEEK_END) != 0) return 0;
    long end = ftell(f);
    fseek(f, here, SEEK_SET);
    return end > here ? end - here : 0;
}

}  // namespace

// ---- RIFF readers -------------------------------------------------------------------------------

const char* readTag(FILE* file)
{
    static char tag[8];
    memset(tag, 0, sizeof tag);
    if (fread(tag, 1, 4, file) != 4) tag[0] = 0;
    tag[4] = 0;
    return tag;
}

int readInt(FILE* file)
{
    unsigned char b[4];
    if (fread(b, 1, 4, file) != 4) return RiffFail;
    return (int)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
}

int readShort(FILE* file)
{
    unsigned char b[2];
    if (fread(b, 1, 2, file) != 2) return RiffFail;
    return b[0] | (b[1] << 8);
}

void skipBytes(int n, FILE* file)
{
    char scrap[4096];
    while (n > 0) {
        size_t want = n < (int)sizeof scrap ? (size_t)n : sizeof scrap;
        size_t got = fread(scrap, 1, want, file);
        if (got == 0) return;
        n -= (int)got;
    }
}

WavHeader ReadWavHeader(FILE* file)
{
    WavHeader h;
    bool ok = strcmp(readTag(file), "RIFF") == 0;
    if (ok) readInt(file);  // the RIFF size says nothing the chunks do not
    ok = ok && strcmp(readTag(file), "WAVE") == 0 && strcmp(readTag(file), "fmt ") == 0;
    int fmtSize = ok ? readInt(file) : 0;
    if (!ok || readShort(file) != 1) return h;  // integer PCM only
    h.channels = readShort(file);
    h.rate = readInt(file);
    readInt(file);    // byte rate
    readShort(file);  // block align
    h.bits = readShort(file);
    h.pcm = !feof(file);
    if (h.pcm && fmtSize > 16) skipBytes(fmtSize - 16, file);  // the format chunk's extension
    return h;
}

ALenum PcmFormat(int bytesPerSample, int channels)
{
    if (bytesPerSample == 1 && channels == 1) return AL_FORMAT_MONO8;
    if (bytesPerSample == 1 && channels == 2) return AL_FORMAT_STEREO8;
    if (bytesPerSample == 2 && channels == 1) return AL_FORMAT_MONO16;
    if (bytesPerSample == 2 && channels == 2) return AL_FORMAT_STEREO16;
    return 0;
}

ALenum AlError() { return ALctx ? alGetError() : AL_NO_ERROR; }

// ---- Device start-up and shutdown ---------------------------------------------------------------

// Opening a device and starting its mixer take a while and touch nothing but their own handles, so
// start-up runs them on a thread while GLFW opens the first window; what they found is logged and
// made current by SysInitAudio, in its place in the start-up order.
static std::thread AudioAhead;
static ALCdevice* AheadDevice = nullptr;
static ALCcontext* AheadContext = nullptr;

static void OpenDevice(ALCdevice*& device, ALCcontext*& context)
{
    device = alcOpenDevice(nullptr);
    context = device ? alcCreateContext(device, nullptr) : nullptr;
}

void OpenAudioAhead()
{
    if (AudioAhead.joinable()) return;
    AudioAhead = std::thread([] { OpenDevice(AheadDevice, AheadContext); });
}

void ZARNSys::SysInitAudio()
{
    ALCcontext* context = nullptr;
    if (AudioAhead.joinable()) {
        AudioAhead.join();
        ALdev = AheadDevice;
        context = AheadContext;
        AheadDevice = nullptr;
        AheadContext = nullptr;
    } else {
        OpenDevice(ALdev, context);
    }
    if (ALdev == nullptr) {
        Debuglog("Audio Device Error");
        return;
    }
    ALctx = context;
    if (ALctx) alcMakeContextCurrent(ALctx);
    if (ALctx == nullptr) {
        Debuglog("Audio Context Issue");
        return;
    }
    Debuglog("OpenAL Audio Engaged!");
    alGenSources(EffectSources + 1, ALsource);
    for (ALuint& b : MusicBuffer) alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) Debuglog("Error with Audio Buffers");

    // Facing +z with y up puts the listener's right on -x; PlayWAV places sounds at x = -pan.
    const ALfloat orientation[6] = {0, 0, 1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 1);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
}

void ZARNSys::CloseAudio()
{
    Debuglog("Closing OpenAL Audio");
    StopMusicSys();
    if (OggFile) stb_vorbis_close(OggFile);
    if (MusicFile) fclose(MusicFile);
    OggFile = nullptr;
    MusicFile = nullptr;
    if (ALctx) {
        alDeleteSources(EffectSources + 1, ALsource);
        for (int n = 0; n < SoundSlots; n++) {
            if (ALbufferActive[n] != 1) continue;
            alDeleteBuffers(1, &ALbuffer[n]);
            ALbufferActive[n] = 0;
        }
        alDeleteBuffers(4, MusicBuffer);
    }
    for (int& active : ALbufferActive) active = 0;
    alcMakeContextCurrent(nullptr);
    if (ALctx) alcDestroyContext(ALctx);
    if (ALdev) alcCloseDevice(ALdev);
    ALctx = nullptr;
    ALdev = nullptr;
}

// ---- Loading ------------------------------------------------------------------------------------

// Reads the chunk loop after the format chunk into buffer n. Sizes come from the file, so a size
// that is negative, the readers' failure value, or past the end of the file ends the loop.
static void LoadChunks(ZARNSys& sys, FILE* f, int n, ALenum format, int rate)
{
    for (;;) {
        const char* tag = readTag(f);
        if (feof(f)) return;
        bool data = strcmp(tag, "data") == 0;
        int size = readInt(f);
        if (size < 0 || size > BytesLeft(f)) return;
        if (!data) {
            skipBytes(size, f);
            continue;
        }
        std::vector<unsigned char> bytes((size_t)size);
        if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) continue;
        alBufferData(ALbuffer[n], format, bytes.data(), size, rate);
        sys.Debuglog(sys.fstrSys("     Load %i bytes", size));
        ALenum err = AlError();
        if (err != AL_NO_ERROR) sys.Debuglog(sys.fstrSys("Post Error %i", err));
    }
}

void ZARNSys::GetWAV(int n, const char* path)
{
    if (n < 0 || n >= SoundSlots) return;
    AlError();
    // Source 31 streams music and never holds an effect; leaving it alone keeps a reload of
    // sound 0 from cutting the music.
    for (int i = 0; i < EffectSources; i++) {
        if (ALsourcebuffer[i] != n) continue;
        Debuglog(fstrSys("Freeing Buffer %i", i));
        alSourceStop(ALsource[i]);
        ALsourcebuffer[i] = -1;
        alSourcei(ALsource[i], AL_BUFFER, 0);
    }
    ALenum err = AlError();
    if (err != AL_NO_ERROR) Debuglog(fstrSys("Source->Buffer Error %i", err));
    if (ALbufferActive[n] == 1) {
        alDeleteBuffers(1, &ALbuffer[n]);
        ALbufferActive[n] = 0;
        err = AlError();
        if (err != AL_NO_ERROR) Debuglog(fstrSys("Delete Buffer Error %i", err));
    }
    alGenBuffers(1, &ALbuffer[n]);
    ALbufferActive[n] = 1;
    err = AlError();
    if (err != AL_NO_ERROR) Debuglog(fstrSys("Generate Buffer Error %i", err));

    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        Debuglog("Error Opening Wave");
        return;
    }
    WavHeader h = ReadWavHeader(f);
    if (h.pcm) LoadChunks(*this, f, n, PcmFormat(h.bits / 8, h.channels), h.rate);
    fclose(f);
}

// ---- Playing ------------------------------------------------------------------------------------

void ZARNSys::PlayWAV(int n, float pitch, float gain, float pan, int loop)
{
    if (n < 0 || n >= SoundSlots || ALbufferActive[n] != 1) return;
    ALChannel = (ALChannel + 1) % EffectSources;
    ALuint s = ALsource[ALChannel];
    ALsourcebuffer[ALChannel] = n;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, (ALint)ALbuffer[n]);
    alSourcef(s, AL_PITCH, Clamp(pitch, 0.25f, 16.0f));
    alSourcef(s, AL_GAIN, Clamp(gain, 0.0f, 1.0f));
    alSource3f(s, AL_POSITION, -Clamp(pan, -1.0f, 1.0f), 0, 0);
    alSourcei(s, AL_LOOPING, loop == 1 ? AL_TRUE : AL_FALSE);
    alSourcePlay(s);
}

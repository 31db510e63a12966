// AudioSupport.h: what the audio tests share: a wave-file OpenAL device per process, our own WAV
// writer for fixtures, reading back the mix, the measurements (loudness, pitch, onset), and the
// fixture of a suite that plays into that device.
#pragma once

#include "TestSupport.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace AudioSupport {

// Writes an OpenAL Soft config whose device mixes into <dir>/mix.wav and points ALSOFT_CONF at it.
// Dithering is off, so silence is exactly zero.
// OpenAL reads its configuration once per process, so call this before the first OpenAL call.
std::string UseWaveDevice(const std::string& dir);

// A sine tone as raw PCM samples (8-, 16- or 24-bit little-endian, channels interleaved).
struct Tone {
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    double freq = 440;
    double sweepTo = 0;   // when set, the frequency glides linearly from freq to this
    double seconds = 0.3;
    double amplitude = 0.5;
};
std::vector<unsigned char> PcmTone(const Tone& tone);

// A RIFF WAVE file of the tone. An extra chunk (e.g. "LIST") may sit between "fmt " and "data";
// declaredDataSize replaces the data chunk's size field; keepBytes cuts the file after that many
// bytes (to make truncated files).
struct WavLayout {
    std::string extraTag;
    int extraSize = 0;
    long declaredExtraSize = -1;   // replaces the extra chunk's size field
    long declaredDataSize = -1;
    long keepBytes = -1;
    int formatTag = 1;   // 1 integer PCM
};
void WriteWav(const std::string& path, const Tone& tone, const WavLayout& layout = WavLayout());

// The stereo mix OpenAL Soft wrote, as floats in -1..1. Empty when the file is unreadable.
struct Mix {
    int rate = 0;
    std::vector<float> left, right;
    size_t Frames() const { return left.size(); }
};
Mix ReadMix(const std::string& path);

double Rms(const std::vector<float>& s, size_t from, size_t count);
// Frequency from the rising zero crossings in the window (0 when there are fewer than two).
double Frequency(const std::vector<float>& s, size_t from, size_t count);
// First frame whose magnitude exceeds threshold in either channel, or -1.
long Onset(const Mix& mix, float threshold, size_t from = 0);
// Last frame whose magnitude exceeds threshold in either channel, or -1.
long LastSound(const Mix& mix, float threshold);

// What a mix sounds like from its first to its last sample above `threshold`, measured away from
// both edges: the first and the last 1 / edgeParts of that span are left out.
struct Heard {
    long onset = -1, last = -1;             // frames; -1 when nothing was heard
    double freq = 0, left = 0, right = 0;   // pitch of the louder channel, loudness of each
    double seconds = 0;
    float peak = 0;                         // over the whole mix
};
Heard Measure(const Mix& mix, float threshold, int edgeParts);

// The device's mix clock in frames (ALC_SOFT_device_clock), or -1 when it is not available.
int64_t DeviceClockFrames(ALCdevice* device, int rate);

// Sleeps in small steps until pred() holds or timeoutMs passes; returns pred().
template <class F> bool WaitUntil(F pred, int timeoutMs);

// A suite that plays into the wave device: MakeHome (from SetUpTestSuite) makes a private home
// with the data folder's audio/ (holding an empty sub/) and points the device's mix at
// <home>/mix.wav. Every test sends the game there and closes the device after itself; Open starts
// the device when a test needs sound.
class AudioHomeTest : public ::testing::Test {
public:
    static std::string Home, AudioDir, MixPath;

protected:
    static void MakeHome(const std::string& tag);
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    void Open();
};

}  // namespace AudioSupport

#include <unistd.h>
template <class F> bool AudioSupport::WaitUntil(F pred, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (pred()) return true;
        usleep(5 * 1000);
    }
    return pred();
}

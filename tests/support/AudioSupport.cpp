// AudioSupport.cpp: see AudioSupport.h.
#include "AudioSupport.h"
#include "Glfw3/Internals.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace AudioSupport {

std::string UseWaveDevice(const std::string& dir)
{
    std::string mix = dir + "/mix.wav";
    std::string conf = dir + "/alsoft.conf";
    std::ofstream out(conf);
    out << "[general]\ndrivers = wave\nsample-type = int16\nfrequency = 44100\nchannels = stereo\n"
        << "dither = false\n\n"
        << "[wave]\nfile = " << mix << "\n";
    out.close();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    return mix;
}

static void Put16(std::vector<unsigned char>& b, int v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

static void Put32(std::vector<unsigned char>& b, long v)
{
    for (int i = 0; i < 4; i++) b.push_back((v >> (8 * i)) & 0xFF);
}

static void PutTag(std::vector<unsigned char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

std::vector<unsigned char> PcmTone(const Tone& t)
{
    std::vector<unsigned char> out;
    long frames = (long)(t.rate * t.seconds);
    for (long i = 0; i < frames; i++) {
        double at = (double)i / t.rate;
        double phase = t.freq * at;
        if (t.sweepTo > 0) phase += (t.sweepTo - t.freq) * at * at / (2 * t.seconds);
        double v = t.amplitude * std::sin(2 * M_PI * phase);
        for (int c = 0; c < t.channels; c++) {
            if (t.bits == 8) {
                out.push_back((unsigned char)std::lround(128 + v * 127));
            } else if (t.bits == 16) {
                Put16(out, (int)std::lround(v * 32767));
            } else {
                long s = std::lround(v * 8388607);
                for (int k = 0; k < 3; k++) out.push_back((s >> (8 * k)) & 0xFF);
            }
        }
    }
    return out;
}

void WriteWav(const std::string& path, const Tone& t, const WavLayout& layout)
{
    std::vector<unsigned char> pcm = PcmTone(t);
    std::vector<unsigned char> b;
    int blockAlign = t.channels * t.bits / 8;
    long extra = layout.extraTag.empty() ? 0 : 8 + layout.extraSize;
    PutTag(b, "RIFF");
    Put32(b, 4 + 24 + extra + 8 + (long)pcm.size());
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, layout.formatTag);
    Put16(b, t.channels);
    Put32(b, t.rate);
    Put32(b, (long)t.rate * blockAlign);
    Put16(b, blockAlign);
    Put16(b, t.bits);
    if (!layout.extraTag.empty()) {
        PutTag(b, layout.extraTag.c_str());
        Put32(b, layout.declaredExtraSize != -1 ? layout.declaredExtraSize : layout.extraSize);
        for (int i = 0; i < layout.extraSize; i++) b.push_back('a' + i % 26);
    }
    PutTag(b, "data");
    Put32(b, layout.declaredDataSize >= 0 ? layout.declaredDataSize : (long)pcm.size());
    b.insert(b.end(), pcm.begin(), pcm.end());
    if (layout.keepBytes >= 0 && (size_t)layout.keepBytes < b.size()) b.resize((size_t)layout.keepBytes);
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)b.data(), (std::streamsize)b.size());
}

static uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
static uint16_t Le16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

Mix ReadMix(const std::string& path)
{
    Mix mix;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0) return mix;
    size_t pos = 12;
    int channels = 0, bits = 0;
    while (pos + 8 <= b.size()) {
        uint32_t size = Le32(&b[pos + 4]);
        if (memcmp(&b[pos], "fmt ", 4) == 0 && pos + 8 + 16 <= b.size()) {
            channels = Le16(&b[pos + 10]);
            mix.rate = (int)Le32(&b[pos + 12]);
            bits = Le16(&b[pos + 22]);
        } else if (memcmp(&b[pos], "data", 4) == 0) {
            size_t start = pos + 8;
            size_t end = (size == 0 || start + size > b.size()) ? b.size() : start + size;  // open file: no size yet
            if (channels != 2 || bits != 16) return Mix();
            for (size_t p = start; p + 4 <= end; p += 4) {
                mix.left.push_back((int16_t)Le16(&b[p]) / 32768.0f);
                mix.right.push_back((int16_t)Le16(&b[p + 2]) / 32768.0f);
            }
            return mix;
        }
        pos += 8 + size;
    }
    return Mix();
}

double Rms(const std::vector<float>& s, size_t from, size_t count)
{
    if (from >= s.size() || count == 0) return 0;
    if (from + count > s.size()) count = s.size() - from;
    double sum = 0;
    for (size_t i = from; i < from + count; i++) sum += (double)s[i] * s[i];
    return std::sqrt(sum / count);
}

double Frequency(const std::vector<float>& s, size_t from, size_t count)
{
    if (from >= s.size()) return 0;
    if (from + count > s.size()) count = s.size() - from;
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < from + count; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = (long)i;
            else crossings++;
            last = (long)i;
        }
    }
    if (crossings < 1) return 0;
    return crossings * 44100.0 / (double)(last - first);
}

long Onset(const Mix& mix, float threshold, size_t from)
{
    for (size_t i = from; i < mix.Frames(); i++)
        if (std::fabs(mix.left[i]) > threshold || std::fabs(mix.right[i]) > threshold) return (long)i;
    return -1;
}

long LastSound(const Mix& mix, float threshold)
{
    for (size_t i = mix.Frames(); i-- > 0;)
        if (std::fabs(mix.left[i]) > threshold || std::fabs(mix.right[i]) > threshold) return (long)i;
    return -1;
}

int64_t DeviceClockFrames(ALCdevice* device, int rate)
{
    if (device == nullptr || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return -1;
    auto get = (LPALCGETINTEGER64VSOFT)alcGetProcAddress(device, "alcGetInteger64vSOFT");
    if (get == nullptr) return -1;
    ALCint64SOFT ns = 0;
    get(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return (int64_t)(ns * (double)rate / 1e9);
}

Heard Measure(const Mix& mix, float threshold, int edgeParts)
{
    Heard h;
    for (size_t i = 0; i < mix.Frames(); i++)
        h.peak = std::max(h.peak, std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i])));
    h.onset = Onset(mix, threshold);
    h.last = LastSound(mix, threshold);
    if (h.onset < 0 || h.last <= h.onset) return h;
    long len = h.last - h.onset;
    size_t from = h.onset + len / edgeParts, count = len * (edgeParts - 2) / edgeParts;
    h.seconds = len / 44100.0;
    h.left = Rms(mix.left, from, count);
    h.right = Rms(mix.right, from, count);
    h.freq = Frequency(h.left >= h.right ? mix.left : mix.right, from, count);
    return h;
}

std::string AudioHomeTest::Home, AudioHomeTest::AudioDir, AudioHomeTest::MixPath;

void AudioHomeTest::MakeHome(const std::string& tag)
{
    Home = TestSupport::MakeTempDir(tag);
    MixPath = UseWaveDevice(Home);
    AudioDir = Home + "/Data/4127/audio";
    std::error_code failed;
    std::filesystem::create_directories(AudioDir + "/sub", failed);
    ASSERT_FALSE(failed) << "could not make " << AudioDir << "/sub";
}

void AudioHomeTest::TearDownTestSuite() { TestSupport::RemoveTree(Home); }

void AudioHomeTest::SetUp()
{
    TestSupport::UseHome(Home);
}

void AudioHomeTest::TearDown()
{
    if (ALdev) ASys.CloseAudio();
}

void AudioHomeTest::Open()
{
    if (ALdev == nullptr) ASys.SysInitAudio();
    ASSERT_NE(ALctx, nullptr) << "no OpenAL device";
}

}  // namespace AudioSupport

// Sound effects through a real OpenAL Soft device that mixes into a WAV file: what is heard (pitch,
// pan, volume), the ring of 31 sources, refused numbers, WAVE parsing and the LoadSFX name rules.
// Every recording opens the device afresh, so each one starts a new mix file.
#include "AudioSupport.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace AudioSupport;
using namespace TestSupport;

namespace {

// One step out of 32768 is the smallest non-zero level a 16-bit mix can hold.
const float Silence = 1.0f / 32768;  // anything at or above one 16-bit step is sound

// Two ways of testing share this fixture. Tests of what is heard go through Record, which opens
// and closes the device around each recording; tests of source state call Open themselves and
// query the sources while the device is still open.
class SoundTest : public AudioHomeTest {
protected:
    // The two files are written once and shared by the tests of the suite. long.wav differs from
    // tone.wav in both pitch and length, 220 Hz for 2 s against 0.25 s.
    static void SetUpTestSuite()
    {
        MakeHome("sound");
        Tone tone;
        tone.seconds = 0.25;
        WriteWav(AudioDir + "/tone.wav", tone);
        Tone low = tone;
        low.freq = 220;
        low.seconds = 2.0;
        WriteWav(AudioDir + "/long.wav", low);
    }

    // Tests change the global SFXVol and do not put it back: the ring test leaves it at 0.02,
    // which would make a later recording in the same process far too quiet. Hence the reset before
    // each test.
    void SetUp() override
    {
        AudioHomeTest::SetUp();
        ThisGame.SFXVol = 1.0f;
    }

    // Loads a sound and returns what the load logged.
    static std::string Load(int n, const std::string& name)
    {
        // GoogleTest allows one stdout capture at a time, so Load must not be called while another
        // capture is open.
        testing::internal::CaptureStdout();
        ThisGame.LoadSFX(n, name);
        return testing::internal::GetCapturedStdout();
    }

    // Covers the effect sources and leaves out the music source. A state that cannot be read stays
    // 0, which counts as not playing. A looping effect keeps this true until something stops it,
    // so recordings use sounds that end by themselves.
    static bool AnyEffectPlaying()
    {
        for (int i = 0; i < EffectSources; i++) {
            ALint state = 0;
            alGetSourcei(ALsource[i], AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) return true;
        }
        return false;
    }

    // Opens the device, runs `play`, lets the effects finish, closes the device and reads the mix.
    Mix Record(const std::function<void()>& play)
    {
        // The order matters: `play` needs the open device, the mix must run on until the effects
        // have ended, and the file is read only after the device that writes it is closed. `play`
        // runs before Record returns, so lambdas may capture the caller's locals by reference.
        Open();
        play();
        WaitUntil([] { return !AnyEffectPlaying(); }, 5000);
        usleep(60 * 1000);  // the mixer writes the last period it mixed
        ASys.CloseAudio();
        return ReadMix(MixPath);
    }
};

// Pitch and levels over the middle three quarters of the sound, away from its edges.
Heard Measure(const Mix& mix) { return AudioSupport::Measure(mix, Silence * 8, 8); }

// The source tone is 440 Hz, so pitch 2 gives 880 and pitch 0.5 gives 220. Out-of-range pitches
// are clamped: 0.1 becomes 0.25 and gives 110 Hz, 20 becomes 16 and gives 7040 Hz. Without a pitch
// argument it may lie between 0.8 and 1.2, hence 352 to 528 Hz with one percent to spare.
TEST_F(SoundTest, ToneIsHeardAtItsPitch)
{
    struct Row {
        const char* name;
        std::function<void()> play;
        double lo, hi;  // expected frequency range
    } rows[] = {
        {"PlaySFX(n, 1)", [] { ThisGame.PlaySFX(1, 1.0f); }, 436, 444},
        {"pitch 2 doubles it", [] { ThisGame.PlaySFX(1, 2.0f); }, 872, 888},
        {"pitch 0.5 halves it", [] { ThisGame.PlaySFX(1, 0.5f); }, 218, 222},
        {"pitch 0.1 plays at 0.25", [] { ThisGame.PlaySFX(1, 0.1f); }, 109, 111},
        {"pitch 20 plays at 16", [] { ThisGame.PlaySFX(1, 20.0f); }, 6900, 7180},
        {"PlaySFX(n) varies the pitch by up to a fifth", [] { ThisGame.PlaySFX(1); }, 352 * 0.99, 528 * 1.01},
    };
    for (const Row& r : rows) {
        // The sound is loaded again for each row because closing the device at the end of the
        // previous recording freed its buffer.
        Mix mix = Record([&] {
            Load(1, "tone");
            r.play();
        });
        ASSERT_GT(mix.Frames(), 0u) << r.name << ": no mix file";
        Heard h = Measure(mix);
        ASSERT_GE(h.onset, 0) << r.name << ": nothing heard";
        EXPECT_GT(h.peak, 0.1f) << r.name;
        EXPECT_GE(h.freq, r.lo) << r.name;
        EXPECT_LE(h.freq, r.hi) << r.name;
    }
}

TEST_F(SoundTest, PanAndVolume)
{
    struct Row {
        const char* name;
        float sfxVol, volume, pan;
        double minRatio;   // left/right energy at least this (or right/left when negative)
        bool silent;
    } rows[] = {
        {"pan -1 is the left", 1, 1, -1, 4, false},
        {"pan 1 is the right", 1, 1, 1, -4, false},
        {"pan 0 is both", 1, 1, 0, 0, false},
        {"SFXVol 0 is silence", 0, 1, 0, 0, true},
        {"volume 0 is silence", 1, 0, 0, 0, true},
    };
    for (const Row& r : rows) {
        ThisGame.SFXVol = r.sfxVol;
        Mix mix = Record([&] {
            Load(1, "tone");
            ThisGame.PlaySFX(1, 1.0f, r.volume, r.pan);
        });
        // Checked before the silent rows, as an absent or empty mix would otherwise pass for
        // silence.
        ASSERT_GT(mix.Frames(), 0u) << r.name << ": no mix file";
        Heard h = Measure(mix);
        // Silent rows stop here: there is no onset to find, and the left/right ratio would divide
        // zero by zero.
        if (r.silent) {
            EXPECT_EQ(h.peak, 0.0f) << r.name;
            continue;
        }
        ASSERT_GE(h.onset, 0) << r.name << ": nothing heard";
        // The sign of minRatio picks the louder side: 4 asks for left over right above 4, -4 for
        // right over left above 4, and 0 for both sides equal within five percent.
        if (r.minRatio > 0) {
            EXPECT_GT(h.left / h.right, r.minRatio) << r.name;
        } else if (r.minRatio < 0) {
            EXPECT_GT(h.right / h.left, -r.minRatio) << r.name;
        } else {
            EXPECT_NEAR(h.left / h.right, 1.0, 0.05) << r.name;
        }
    }
}

// Reads the values back from OpenAL instead of listening. Gain is SFXVol times volume, capped at
// 1: 0.7 * 2.0 = 1.4 becomes 1, 0.7 * 0.5 stays 0.35. The x position is the clamped pan with its
// sign turned, so pan 3 becomes 1 and then -1. Only loop value 1 loops.
TEST_F(SoundTest, SourceParametersAreClamped)
{
    Open();
    Load(1, "tone");
    struct Row {
        const char* name;
        float sfxVol, pitch, volume, pan;
        int loop;
        float gain, pitchSet, x;
        int looping;
    } rows[] = {
        {"gain 1.4 is clamped to 1", 0.7f, 1, 2.0f, 0, 0, 1.0f, 1, 0, AL_FALSE},
        {"gain is SFXVol times volume", 0.7f, 1, 0.5f, 0, 0, 0.35f, 1, 0, AL_FALSE},
        {"pitch 0.1 is 0.25", 1, 0.1f, 1, 0, 0, 1, 0.25f, 0, AL_FALSE},
        {"pitch 20 is 16", 1, 20, 1, 0, 0, 1, 16, 0, AL_FALSE},
        {"pan 1 sits at x = -1", 1, 1, 1, 1, 0, 1, 1, -1, AL_FALSE},
        {"pan 3 is clamped", 1, 1, 1, 3, 0, 1, 1, -1, AL_FALSE},
        {"pan -0.5", 1, 1, 1, -0.5f, 0, 1, 1, 0.5f, AL_FALSE},
        {"loop 1 loops", 1, 1, 1, 0, 1, 1, 1, 0, AL_TRUE},
        {"loop 2 does not", 1, 1, 1, 0, 2, 1, 1, 0, AL_FALSE},
    };
    for (const Row& r : rows) {
        ThisGame.SFXVol = r.sfxVol;
        ThisGame.PlaySFX(1, r.pitch, r.volume, r.pan, r.loop);
        // After a start ALChannel is the index of the source just used, so it has to be read
        // before the next PlaySFX moves it on.
        ALuint s = ALsource[ALChannel];
        // The starting values are ones no row expects, so a query that fails and writes nothing
        // shows up as a mismatch.
        ALfloat gain = -1, pitch = -1, x = 9, y = 9, z = 9;
        ALint looping = -1, buffer = 0;
        alGetSourcef(s, AL_GAIN, &gain);
        alGetSourcef(s, AL_PITCH, &pitch);
        alGetSource3f(s, AL_POSITION, &x, &y, &z);
        alGetSourcei(s, AL_LOOPING, &looping);
        alGetSourcei(s, AL_BUFFER, &buffer);
        EXPECT_FLOAT_EQ(gain, r.gain) << r.name;
        EXPECT_FLOAT_EQ(pitch, r.pitchSet) << r.name;
        EXPECT_FLOAT_EQ(x, r.x) << r.name;
        EXPECT_EQ(y, 0) << r.name;
        EXPECT_EQ(looping, r.looping) << r.name;
        EXPECT_EQ((ALuint)buffer, ALbuffer[1]) << r.name;
        EXPECT_EQ(ALsourcebuffer[ALChannel], 1) << r.name;
    }
}

TEST_F(SoundTest, RingOfThirtyOneSources)
{
    Open();
    Load(2, "long");
    Load(3, "tone");
    // With 31 sources sounding together, a gain of 0.02 each adds up to at most 0.62 of full
    // scale.
    ThisGame.SFXVol = 0.02f;
    // PlaySFX steps ALChannel forward before using it, and earlier tests may have left it
    // anywhere, so the expected start is worked out instead of assumed to be 0.
    int first = (ALChannel + 1) % EffectSources;
    std::vector<int> used;
    for (int i = 0; i < EffectSources; i++) {
        // Looped, so that no source falls idle before the ring has gone full circle.
        ThisGame.PlaySFX(2, 1.0f, 1.0f, 0.0f, 1);
        used.push_back(ALChannel);
    }
    // Sorted, the 31 recorded indices must read 0 to 30, which rules out both a skipped source and
    // one used twice.
    std::vector<int> sorted = used;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < EffectSources; i++) ASSERT_EQ(sorted[i], i) << "31 starts use the 31 effect sources once each";
    EXPECT_EQ(used[0], first);
    // Runs on to the music source, which must not be playing: effects stay within their own ring.
    for (int i = 0; i <= MusicSource; i++) {
        ALint state = 0;
        alGetSourcei(ALsource[i], AL_SOURCE_STATE, &state);
        EXPECT_EQ(state == AL_PLAYING, i < EffectSources) << "source " << i;
    }
    // The 32nd start takes the source of the first and cuts it.
    ThisGame.PlaySFX(3, 1.0f);
    EXPECT_EQ(ALChannel, first);
    // Sound 3 lasts 0.25 s and is not looped, so its source counts as playing only if this check
    // follows the start promptly. The other 30 loop on with sound 2.
    for (int i = 0; i < EffectSources; i++) {
        ALint buffer = 0, state = 0;
        alGetSourcei(ALsource[i], AL_BUFFER, &buffer);
        alGetSourcei(ALsource[i], AL_SOURCE_STATE, &state);
        EXPECT_EQ((ALuint)buffer, i == first ? ALbuffer[3] : ALbuffer[2]) << "source " << i;
        EXPECT_EQ(ALsourcebuffer[i], i == first ? 3 : 2) << "source " << i;
        EXPECT_EQ(state, AL_PLAYING) << "source " << i;
    }

    // Reloading a sound stops every source still holding it and frees them.
    testing::internal::CaptureStdout();
    ThisGame.LoadSFX(2, "long");
    std::string log = testing::internal::GetCapturedStdout();
    int freed = 0;
    for (int i = 0; i < EffectSources; i++) {
        ALint state = 0;
        alGetSourcei(ALsource[i], AL_SOURCE_STATE, &state);
        // This source was handed over to sound 3, so reloading sound 2 must leave it alone. Its
        // state is not checked, since the short tone may have ended by now.
        if (i == first) {
            EXPECT_EQ(ALsourcebuffer[i], 3);
            continue;
        }
        EXPECT_NE(state, AL_PLAYING) << "source " << i;
        EXPECT_EQ(ALsourcebuffer[i], -1) << "source " << i;
        // The number in this log line is the index of the source, not the number of the sound.
        EXPECT_NE(log.find(ASys.fstrSys("> Freeing Buffer %i\n", i)), std::string::npos) << "source " << i;
        freed++;
    }
    EXPECT_EQ(freed, 30);
}

TEST_F(SoundTest, RefusedNumbersPlayNothing)
{
    Mix mix = Record([] {
        Load(1, "tone");
        int channel = ALChannel;
        // Makes 50 a number within the table that has no sound loaded, next to the numbers outside
        // it.
        ALbufferActive[50] = 0;
        for (int n : {50, 104, -1, 105, 1000}) {
            ThisGame.PlaySFX(n, 1.0f);
            // An unchanged ALChannel shows that a refused call does not even use up a place in the
            // ring.
            EXPECT_EQ(ALChannel, channel) << "sound " << n;
        }
        // Loads outside 0..104 touch no table.
        int before[105];
        memcpy(before, ALbufferActive, sizeof before);
        Load(105, "tone");
        Load(-1, "tone");
        EXPECT_EQ(memcmp(before, ALbufferActive, sizeof before), 0);
    });
    // A mix with frames in it proves the device ran, so the missing onset below means real
    // silence.
    ASSERT_GT(mix.Frames(), 0u);
    EXPECT_LT(Onset(mix, 0), 0) << "something was heard";
}

TEST_F(SoundTest, WaveFilesThatLoadAndFilesThatDoNot)
{
    Tone tone;
    // At 44100 Hz, 11025 frames of 16-bit mono are 22050 bytes. The 8-bit stereo variant also
    // takes two bytes a frame, hence the same byte count in its row.
    tone.seconds = 0.25;  // 11025 frames
    Tone stereo8 = tone;
    stereo8.channels = 2;
    stereo8.bits = 8;
    Tone deep = tone;
    deep.bits = 24;
    WavLayout list;
    list.extraTag = "LIST";
    list.extraSize = 26;
    // Keeps the 44-byte header and 10000 of the 22050 data bytes, so the header promises more than
    // the file holds. The next layout ends inside the header itself.
    WavLayout shortData;
    shortData.keepBytes = 44 + 10000;
    WavLayout cutHeader;
    cutHeader.keepBytes = 30;
    WavLayout negativeChunk;
    negativeChunk.extraTag = "junk";
    negativeChunk.extraSize = 4;
    // The chunk really holds 4 bytes. The declared size 0x80000000 turns negative in a signed
    // 32-bit integer; 0x7FFFFFF0 below stays positive, but adding a file position of 16 or more
    // would overflow one.
    negativeChunk.declaredExtraSize = 0x80000000L;
    WavLayout hugeChunk = negativeChunk;
    hugeChunk.declaredExtraSize = 0x7FFFFFF0L;
    WavLayout floatFormat;
    floatFormat.formatTag = 3;
    struct Row {
        const char* file;
        Tone tone;
        WavLayout layout;
        std::string logHas, logLacks;
        bool heard;
    } rows[] = {
        {"plain.wav", tone, WavLayout(), "     Load 22050 bytes\n", "Error", true},
        {"list.wav", tone, list, "     Load 22050 bytes\n", "Error", true},
        {"stereo8.wav", stereo8, WavLayout(), "     Load 22050 bytes\n", "Error", true},
        {"bits24.wav", deep, WavLayout(), "> Post Error 40962\n", "Error Opening", false},
        {"short.wav", tone, shortData, "> Load Wave short.wav to 4\n", "bytes", false},
        {"cut.wav", tone, cutHeader, "> Load Wave cut.wav to 4\n", "bytes", false},
        {"negative.wav", tone, negativeChunk, "> Load Wave negative.wav to 4\n", "bytes", false},
        {"huge.wav", tone, hugeChunk, "> Load Wave huge.wav to 4\n", "bytes", false},
        {"float.wav", tone, floatFormat, "> Load Wave float.wav to 4\n", "bytes", false},
        {"missing.wav", tone, WavLayout(), "> Error Opening Wave\n", "bytes", false},
    };
    for (const Row& r : rows) {
        // missing.wav is deliberately not written, so that opening it fails.
        if (std::string(r.file) != "missing.wav") WriteWav(AudioDir + "/" + r.file, r.tone, r.layout);
        std::string log;
        Mix mix = Record([&] {
            log = Load(4, r.file);
            // Played even after a failed load, which must leave number 4 silent.
            ThisGame.PlaySFX(4, 1.0f);
        });
        EXPECT_NE(log.find(r.logHas), std::string::npos) << r.file << " logged:\n" << log;
        EXPECT_EQ(log.find(r.logLacks), std::string::npos) << r.file << " logged:\n" << log;
        ASSERT_GT(mix.Frames(), 0u) << r.file;
        Heard h = Measure(mix);
        EXPECT_EQ(h.onset >= 0, r.heard) << r.file;
        if (r.heard) {
            EXPECT_NEAR(h.freq, 440, 4) << r.file;
        }
        EXPECT_EQ(ALbufferActive[4], 0) << r.file << ": closing audio frees the buffer";
    }
}

TEST_F(SoundTest, NamesOfSoundFiles)
{
    // Each file has its own length, so the "Load %i bytes" line tells which one was read.
    struct File {
        const char* path;
        double seconds;
    } files[] = {{"jump.wav", 0.1}, {"sub/jump.WAV", 0.2}, {"odd.Wav", 0.3}, {"05.wav", 0.4}, {"odd.Wav.wav", 0.5}};
    for (const File& f : files) {
        Tone t;
        t.seconds = f.seconds;
        WriteWav(AudioDir + "/" + f.path, t);
    }
    Open();
    // Bytes are seconds * 44100 * 2, so 0.1 s gives 8820. odd.Wav must log 26460: reading
    // odd.Wav.wav would give 44100, which shows that this ending is accepted as it stands. A
    // backslash in a name finds the file in the subfolder, though the log keeps the name as given,
    // and number 5 alone reads 05.wav.
    struct Row {
        std::function<void()> load;
        std::string log;
    } rows[] = {
        {[] { ThisGame.LoadSFX(3, "jump"); }, "> Load Wave jump to 3\n"},
        {[] { ThisGame.LoadSFX(3, "jump"); }, "     Load 8820 bytes\n"},
        {[] { ThisGame.LoadSFX(3, "sub\\jump.WAV"); }, "> Load Wave sub\\jump.WAV to 3\n"},
        {[] { ThisGame.LoadSFX(3, "sub\\jump.WAV"); }, "     Load 17640 bytes\n"},
        {[] { ThisGame.LoadSFX(3, "odd.Wav"); }, "     Load 26460 bytes\n"},
        {[] { ThisGame.LoadSFX(5); }, "> Load SFX   : 5\n"},
        {[] { ThisGame.LoadSFX(5); }, "     Load 35280 bytes\n"},
        {[] { ThisGame.LoadSFX(3, "jump.wAv"); }, "> Error Opening Wave\n"},  // becomes jump.wAv.wav
    };
    int i = 0;
    for (const Row& r : rows) {
        testing::internal::CaptureStdout();
        r.load();
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(r.log), std::string::npos) << "row " << i << " logged:\n" << log;
        i++;
    }
}

// The figure: where the sound lands in the mix relative to the mix position at the moment of the
// call (OpenAL Soft's device clock), and the update period that bounds the wait for the mixer.
TEST_F(SoundTest, LatencyFromPlayToMix)
{
    Tone click;
    click.seconds = 0.05;
    click.freq = 1000;
    WriteWav(AudioDir + "/click.wav", click);
    std::vector<double> delayMs;
    ALCint refresh = 0;
    for (int run = 0; run < 5; run++) {
        int64_t atPlay = -1;
        Mix mix = Record([&] {
            alcGetIntegerv(ALdev, ALC_REFRESH, 1, &refresh);
            Load(6, "click");
            usleep((50 + 7 * run) * 1000);  // land at different points of an update
            // Read after the load and the pause, right before the start, so that neither counts
            // towards the delay.
            atPlay = DeviceClockFrames(ALdev, 44100);
            ThisGame.PlaySFX(6, 1.0f);
        });
        // Uses the one-step threshold, not the eightfold one of Measure, to catch the very start
        // of the click.
        long onset = Onset(mix, Silence);
        ASSERT_GE(onset, 0) << "run " << run;
        if (atPlay < 0) GTEST_SKIP() << "OpenAL has no device clock";
        // 44.1 frames make a millisecond, so an onset 441 frames after the call counts as 10 ms.
        delayMs.push_back((onset - atPlay) / 44.1);
    }
    ASSERT_GT(refresh, 0);
    // ALC_REFRESH is the number of mixer updates a second; 50 would mean a period of 20 ms.
    double periodMs = 1000.0 / refresh;
    std::sort(delayMs.begin(), delayMs.end());
    printf("PlaySFX to mix: the sound starts %.1f ms (median; min %.1f, max %.1f) after the mix position "
           "at the call; the mixer runs every %.1f ms, so it is mixed within %.1f ms of the call\n",
           delayMs[delayMs.size() / 2], delayMs.front(), delayMs.back(), periodMs, periodMs + delayMs.back());
    // The sound starts in the first update mixed after the call: never before it, never later.
    EXPECT_GE(delayMs.front(), 0.0);
    EXPECT_LE(delayMs.back(), periodMs);
}

}  // namespace

// Streamed music through a real OpenAL Soft device mixing into a WAV file, fed by the real refill
// calls: Ogg Vorbis fixtures made with oggenc, a PCM WAVE stream, looping and ending, cutting one
// stream with another, pitch, pan and the two volumes, and the names that start nothing.
#include "AudioSupport.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace AudioSupport;
using namespace TestSupport;

namespace {

const float Threshold = 8.0f / 32768;

bool Shell(const std::string& cmd) { return system(cmd.c_str()) == 0; }

void MakeOgg(const std::string& name, const Tone& tone)
{
    const std::string& dir = AudioHomeTest::AudioDir;
    std::string wav = AudioHomeTest::Home + "/src_" + name + ".wav";
    WriteWav(wav, tone);
    ASSERT_TRUE(Shell("oggenc -Q -o '" + dir + "/" + name + "' '" + wav + "'")) << "oggenc failed for " << name;
}

ALint SourceState()
{
    ALint state = 0;
    alGetSourcei(ALsource[MusicSource], AL_SOURCE_STATE, &state);
    return state;
}

ALint Queued()
{
    ALint n = -1;
    alGetSourcei(ALsource[MusicSource], AL_BUFFERS_QUEUED, &n);
    return n;
}

// Calls MusicHandler as the main loop does (about every 5 ms) until `done` or the time is up.
bool Pump(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        ThisGame.MusicHandler();
        if (done()) return true;
        usleep(5 * 1000);
    }
    return done();
}

bool Ended() { return ASys.MusicPlaying == 0 && SourceState() != AL_PLAYING; }

class MusicTest : public AudioHomeTest {
protected:
    static void SetUpTestSuite()
    {
        MakeHome("music");
        Tone a440;
        a440.channels = 2;
        a440.seconds = 1.0;
        MakeOgg("a440.ogg", a440);
        Tone b880 = a440;
        b880.freq = 880;
        MakeOgg("b880.ogg", b880);
        Tone mono;
        mono.rate = 22050;
        mono.seconds = 1.0;
        MakeOgg("mono.ogg", mono);
        Tone shortTone = a440;
        shortTone.seconds = 0.5;
        MakeOgg("short.ogg", shortTone);
        Tone sweep = a440;
        sweep.freq = 200;
        sweep.sweepTo = 1000;
        sweep.seconds = 4.0;
        MakeOgg("sweep.ogg", sweep);
        Tone w660 = a440;
        w660.freq = 660;
        WriteWav(AudioDir + "/m660.wav", w660);
        WavLayout floatFormat;
        floatFormat.formatTag = 3;
        WriteWav(AudioDir + "/float.wav", w660, floatFormat);
        WriteWav(AudioDir + "/notogg.ogg", w660);
        const char* const copies[][2] = {
            {"short.ogg", "x.Ogg"}, {"short.ogg", "x.OGG"}, {"short.ogg", "sub/y.ogg"}, {"m660.wav", "m660.Wav"}};
        for (const auto& c : copies) {
            std::error_code failed;
            std::filesystem::copy_file(AudioDir + "/" + c[0], AudioDir + "/" + c[1], failed);
            ASSERT_FALSE(failed) << "could not copy " << c[0] << " to " << c[1];
        }
    }

    void SetUp() override
    {
        AudioHomeTest::SetUp();
        ThisGame.MusicVol = 1.0f;
    }
    // Opens the device, runs `play` (which pumps as it needs), closes the device, reads the mix.
    Mix Record(const std::function<void()>& play)
    {
        Open();
        play();
        usleep(60 * 1000);
        ASys.CloseAudio();
        return ReadMix(MixPath);
    }
};

// Pitch and levels over the middle three fifths of the sound, away from its edges.
Heard Measure(const Mix& mix) { return AudioSupport::Measure(mix, Threshold, 5); }

TEST_F(MusicTest, StreamsPlayOnceAtTheirTrueSpeed)
{
    struct Row {
        const char* name;
        int playing;      // MusicPlaying while it streams
        double freq, seconds;
    } rows[] = {
        {"a440.ogg", 2, 440, 1.0},
        {"mono.ogg", 2, 440, 1.0},  // 22050 Hz mono: every frame uploaded at its own rate
        {"x.OGG", 2, 440, 0.5},
        // Only whole 16384-byte blocks play: 10 of them, 40960 frames.
        {"m660.wav", 1, 660, 40960 / 44100.0},
    };
    for (const Row& r : rows) {
        int seen = -1;
        bool ended = false;
        Mix mix = Record([&] {
            ThisGame.PlayMusic(r.name, 0);
            seen = ASys.MusicPlaying;
            ended = Pump(Ended, 5000);
        });
        EXPECT_EQ(seen, r.playing) << r.name;
        EXPECT_TRUE(ended) << r.name << ": MusicPlaying stays " << ASys.MusicPlaying;
        Heard h = Measure(mix);
        ASSERT_GE(h.onset, 0) << r.name << ": nothing heard";
        EXPECT_NEAR(h.freq, r.freq, r.freq * 0.01) << r.name;
        EXPECT_NEAR(h.seconds, r.seconds, 0.03) << r.name;
    }
}

TEST_F(MusicTest, LoopingStreamsKeepGoing)
{
    for (const char* name : {"short.ogg", "m660.wav"}) {
        int playing = 0;
        Mix mix = Record([&] {
            ThisGame.PlayMusic(name);
            Pump([] { return false; }, 1600);
            playing = ASys.MusicPlaying;
        });
        EXPECT_GT(playing, 0) << name;
        Heard h = Measure(mix);
        ASSERT_GE(h.onset, 0) << name;
        EXPECT_GT(h.seconds, 1.3) << name << " should have looped";
        // No gap at the loop point: every 50 ms of the stretch carries the tone.
        for (long at = h.onset; at + 2205 < h.last; at += 2205)
            ASSERT_GT(Rms(mix.left, at, 2205), 0.05) << name << " is silent at " << at / 44100.0 << " s";
    }
}

TEST_F(MusicTest, SecondStreamCutsTheFirstAtOnce)
{
    int64_t atSwitch = -1;
    Mix mix = Record([&] {
        ThisGame.PlayMusic("a440.ogg");
        Pump([] { return false; }, 400);
        EXPECT_EQ(Queued(), 4);
        atSwitch = DeviceClockFrames(ALdev, 44100);
        ThisGame.PlayMusic("b880.ogg", 0);
        Pump(Ended, 5000);
    });
    if (atSwitch < 0) GTEST_SKIP() << "OpenAL has no device clock";
    Heard h = Measure(mix);
    ASSERT_GE(h.onset, 0);
    ASSERT_LT(h.onset, atSwitch) << "the first stream was heard before the switch";
    EXPECT_NEAR(Frequency(mix.left, h.onset, (size_t)(atSwitch - h.onset)), 440, 5);
    // From one update after the call, only the new stream is heard; a stale buffer of the old one
    // would put 186 ms of 440 Hz here.
    long from = (long)atSwitch + 2048;
    for (long at = from; at < from + 16384; at += 2048)
        EXPECT_NEAR(Frequency(mix.left, at, 2048), 880, 20) << "at " << (at - atSwitch) / 44.1 << " ms after the switch";
    EXPECT_NEAR((h.last - atSwitch) / 44100.0, 1.0, 0.05) << "the new stream plays whole";
}

// While MusicHandler is not called (no focus, or paused) the queue drains and the music stops; the
// first call afterwards restarts it where the stream stands, without replaying what was heard. The
// fixture glides from 200 to 1000 Hz, so the pitch on each side of the gap tells the position.
TEST_F(MusicTest, ResumesWhereItStoppedAfterTheQueueRanDry)
{
    int playing = -1, queued = -1;
    Mix mix = Record([&] {
        ThisGame.PlayMusic("sweep.ogg");
        Pump([] { return false; }, 600);
        // No refills: the 0.74 s queue runs out and the source stops; leave a clear gap after it.
        EXPECT_TRUE(WaitUntil([] { return SourceState() != AL_PLAYING; }, 3000));
        usleep(200 * 1000);
        Pump([] { return false; }, 800);
        playing = ASys.MusicPlaying;
        queued = Queued();
    });
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(queued, 4);
    Heard h = Measure(mix);
    ASSERT_GE(h.onset, 0);
    // The gap: the longest silent stretch inside the sound.
    long gapStart = -1, gapEnd = -1, run = 0;
    for (long i = h.onset; i <= h.last; i++) {
        bool quiet = std::fabs(mix.left[i]) <= Threshold && std::fabs(mix.right[i]) <= Threshold;
        run = quiet ? run + 1 : 0;
        if (run > 2205 && (gapEnd - gapStart) < run) gapStart = i - run + 1, gapEnd = i + 1;
    }
    ASSERT_GE(gapStart, 0) << "the music never stopped";
    while (gapEnd < h.last && std::fabs(mix.left[gapEnd]) <= Threshold) gapEnd++;
    double before = Frequency(mix.left, gapStart - 2048, 2048);
    double after = Frequency(mix.left, gapEnd + 64, 2048);
    // 0.56 s of replayed buffers would put the pitch about 110 Hz lower after the gap.
    EXPECT_NEAR(after, before, 20) << "before the gap " << before << " Hz, after it " << after << " Hz";
}

// Late refills on a loaded machine: the queue runs dry, the next refill takes back what was heard
// and primes afresh from the entry it had reached, and a stop or a new stream comes before that
// priming is done. The queue then holds one to three buffers that do not start at the first entry;
// each must return to the entry it was queued from, or two entries end up naming one buffer and a
// later upload lands in a buffer still queued ("Buffer Error 40964"). Starving is done by simply
// not calling MusicHandler until the source reports that it stopped.
TEST_F(MusicTest, StopOrNewStreamWhileRepriming)
{
    Open();
    struct Row {
        const char* what;
        int refillsAfterDrain;  // MusicHandler calls between the drain and the stop or new stream
        bool stopFirst;         // StopMusic before the new stream, as the end of a run does
    } rows[] = {
        {"new stream after one refill", 1, false},
        {"stop after one refill", 1, true},
        {"new stream after two refills", 2, false},
        {"stop after three refills", 3, true},
    };
    for (const Row& r : rows) {
        ThisGame.PlayMusic("sweep.ogg");
        // Prime, then one steady refill so the next entry is no longer the first.
        ASSERT_TRUE(Pump([] { return MusicBufferTick == 2; }, 2000)) << r.what;
        ASSERT_EQ(ASys.MusicBufferTo, 1) << r.what;
        ASSERT_TRUE(WaitUntil([] { return SourceState() == AL_STOPPED; }, 3000)) << r.what << ": never ran dry";
        testing::internal::CaptureStdout();
        for (int i = 0; i < r.refillsAfterDrain; i++) ThisGame.MusicHandler();
        int queuedBefore = Queued();
        if (r.stopFirst) ThisGame.StopMusic();
        ThisGame.PlayMusic("b880.ogg");
        Pump([] { return MusicBufferTick >= 3; }, 2000);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(queuedBefore, r.refillsAfterDrain) << r.what;
        EXPECT_EQ(log.find("Buffer Error"), std::string::npos) << r.what << " logged:\n" << log;
        EXPECT_EQ(Queued(), 4) << r.what;
        EXPECT_EQ(SourceState(), AL_PLAYING) << r.what;
        std::vector<ALuint> names(MusicBuffer, MusicBuffer + 4);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()) - names.begin(), 4) << r.what << ": four distinct buffers";
        ThisGame.StopMusic();
    }
}

// Reloading sound 0 frees the effect sources that hold it, never the music source.
TEST_F(MusicTest, ReloadingSoundZeroLeavesTheMusicPlaying)
{
    Open();
    WriteWav(AudioDir + "/00.wav", Tone());
    ThisGame.PlayMusic("a440.ogg");
    Pump([] { return Queued() == 4; }, 500);
    ASSERT_EQ(ALsourcebuffer[MusicSource], 0);
    testing::internal::CaptureStdout();
    ThisGame.LoadSFX(0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Freeing Buffer " + std::to_string(MusicSource)), std::string::npos) << log;
    EXPECT_EQ(SourceState(), AL_PLAYING);
    EXPECT_EQ(Queued(), 4);
    Pump([] { return false; }, 300);
    EXPECT_EQ(SourceState(), AL_PLAYING);
    EXPECT_EQ(ASys.MusicPlaying, 2);
}

TEST_F(MusicTest, PitchPanAndVolume)
{
    struct Row {
        const char* name;
        const char* file;
        std::function<void()> set;
        float musicVol;
        double freq;
        double gainVsPlain;  // level against the same file at volume 1; 0 for silence
        int side;            // -1 left, 1 right, 0 either
    } rows[] = {
        {"plain", "a440.ogg", [] {}, 1, 440, 1, 0},
        {"MusicVolume(0.5) halves the level", "a440.ogg", [] { ThisGame.MusicVolume(0.5f); }, 1, 440, 0.5, 0},
        {"music volume setting 0.5", "a440.ogg", [] {}, 0.5f, 440, 0.5, 0},
        {"music volume setting 0 is silence", "a440.ogg", [] { ThisGame.MusicVolume(1.0f); }, 0, 0, 0, 0},
        {"MusicVolume(0) is silence", "a440.ogg", [] { ThisGame.MusicVolume(0.0f); }, 1, 0, 0, 0},
        {"MusicPitch(2)", "a440.ogg", [] { ThisGame.MusicPitch(2.0f); }, 1, 880, -1, 0},
        {"MusicPitch(9) is clamped to 4", "a440.ogg", [] { ThisGame.MusicPitch(9.0f); }, 1, 1760, -1, 0},
        {"MusicPan(1) on a mono stream", "mono.ogg", [] { ThisGame.MusicPan(1.0f); }, 1, 440, -1, 1},
        {"MusicPan(-3) is clamped to the left", "mono.ogg", [] { ThisGame.MusicPan(-3.0f); }, 1, 440, -1, -1},
    };
    double plain = 0;
    for (const Row& r : rows) {
        ThisGame.MusicVol = r.musicVol;
        Mix mix = Record([&] {
            ThisGame.PlayMusic(r.file, 0);
            r.set();
            Pump(Ended, 5000);
        });
        Heard h = Measure(mix);
        if (r.gainVsPlain == 0) {
            EXPECT_EQ(h.peak, 0.0f) << r.name;
            continue;
        }
        ASSERT_GE(h.onset, 0) << r.name << ": nothing heard";
        EXPECT_NEAR(h.freq, r.freq, r.freq * 0.01) << r.name;
        double level = std::sqrt(h.left * h.left + h.right * h.right);
        if (std::string(r.name) == "plain") plain = level;
        if (r.gainVsPlain > 0) {
            EXPECT_NEAR(level / plain, r.gainVsPlain, 0.03) << r.name;
        }
        if (r.side > 0) {
            EXPECT_GT(h.right / h.left, 4) << r.name;
        }
        if (r.side < 0) {
            EXPECT_GT(h.left / h.right, 4) << r.name;
        }
    }
}

TEST_F(MusicTest, NamesAndFilesThatStartNothing)
{
    Open();
    struct Row {
        const char* name;
        bool startFirst;     // a stream is already playing
        int playing;         // MusicPlaying afterwards
        std::string log;     // exactly what PlayMusic logs ("" for nothing)
    } rows[] = {
        {"tune", false, 0, ""},
        {"tune", true, 2, ""},  // a name without an ending leaves the current stream alone
        {"tune.mp3", false, 0, ""},
        {"a440.og", false, 0, ""},
        {"x.Ogg", false, 2, ""},
        {"x.OGG", false, 2, ""},
        {"sub\\y.ogg", false, 2, ""},
        {"m660.Wav", false, 1, ""},
        {"missing.ogg", true, 0, "Error Opening Ogg"},
        {"notogg.ogg", false, 0, "Error Opening Ogg"},
        {"missing.WAV", false, 0, "Error Opening Wave - " + AudioDir + "/missing.WAV"},
        {"float.wav", true, 0, "Not a PCM Wave - " + AudioDir + "/float.wav"},
    };
    for (const Row& r : rows) {
        ThisGame.StopMusic();
        if (r.startFirst) ThisGame.PlayMusic("a440.ogg");
        testing::internal::CaptureStdout();
        ThisGame.PlayMusic(r.name);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ASys.MusicPlaying, r.playing) << r.name;
        std::string logged;
        size_t mark = out.find("> ");
        if (mark != std::string::npos) logged = out.substr(mark + 2);
        EXPECT_EQ(logged, r.log.empty() ? "" : r.log + "\n") << r.name << " printed:\n" << out;
        if (r.playing == 0 && !r.startFirst) {
            EXPECT_NE(SourceState(), AL_PLAYING) << r.name;
        }
    }
}

// Damaged copies of a real Ogg file. Their header sizes would carry the decoder's arithmetic past
// its arena (a vendor length near 2^32, a comment count of half a billion, a codebook of 2^24
// entries in 65535 dimensions); each is refused with the usual error and nothing plays, and a good
// stream afterwards still plays.
struct OggDamage {
    const char* what;
    std::function<void(std::string&)> apply;
};

void PutLe32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) bytes[at + i] = (char)(v >> (8 * i));
}

// Where a header packet starts: its type byte followed by "vorbis".
size_t PacketAt(const std::string& bytes, char type)
{
    return bytes.find(std::string(1, type) + "vorbis");
}

TEST_F(MusicTest, DamagedOggHeadersStartNothing)
{
    Open();
    std::string real = ReadFile(AudioDir + "/a440.ogg");
    ASSERT_NE(PacketAt(real, 3), std::string::npos);
    ASSERT_NE(PacketAt(real, 5), std::string::npos);
    const size_t vendorLength = 7, setupBooks = 7, firstBookShape = 11;  // after the packet type
    const OggDamage rows[] = {
        {"vendor length 0xfdfd0016", [&](std::string& b) { PutLe32(b, PacketAt(b, 3) + vendorLength, 0xfdfd0016u); }},
        {"vendor length -2", [&](std::string& b) { PutLe32(b, PacketAt(b, 3) + vendorLength, 0xfffffffeu); }},
        {"vendor length past the packet", [&](std::string& b) { PutLe32(b, PacketAt(b, 3) + vendorLength, 70000); }},
        {"comment count 0x20000001",
         [&](std::string& b) {
             size_t at = PacketAt(b, 3) + vendorLength;
             uint32_t vendor = (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16;
             PutLe32(b, at + 4 + vendor, 0x20000001u);
         }},
        {"codebook of 2^24 entries in 65535 dimensions",
         [&](std::string& b) {
             size_t at = PacketAt(b, 5) + firstBookShape;
             for (int i = 0; i < 5; i++) b[at + i] = '\xff';
         }},
        {"codebook count 256", [&](std::string& b) { b[PacketAt(b, 5) + setupBooks] = '\xff'; }},
        {"cut inside the setup header", [&](std::string& b) { b.resize(PacketAt(b, 5) + 40); }},
        {"second page marked as continuing", [&](std::string& b) { b[b.find("OggS", 4) + 5] |= 1; }},
    };
    for (const OggDamage& r : rows) {
        std::string bytes = real;
        r.apply(bytes);
        ASSERT_NE(bytes, real) << r.what;
        ASSERT_TRUE(WriteFile(AudioDir + "/damaged.ogg", bytes));
        ThisGame.PlayMusic("a440.ogg");
        testing::internal::CaptureStdout();
        ThisGame.PlayMusic("damaged.ogg");
        ThisGame.MusicHandler();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ASys.MusicPlaying, 0) << r.what;
        EXPECT_NE(out.find("> Error Opening Ogg\n"), std::string::npos) << r.what << " printed:\n" << out;
        EXPECT_EQ(Queued(), 0) << r.what;
        EXPECT_NE(SourceState(), AL_PLAYING) << r.what;
    }
    // The arena is whole: a good stream opens and fills its queue.
    ThisGame.PlayMusic("a440.ogg");
    Pump([] { return Queued() == 4; }, 500);
    EXPECT_EQ(ASys.MusicPlaying, 2);
    EXPECT_EQ(Queued(), 4);
}

// The header check on its own: real files pass with the arena we give the decoder, every file's
// codebooks are refused by an arena too small for them, and damage anywhere in the headers is
// refused rather than passed on.
TEST_F(MusicTest, OggHeaderCheckAgreesWithTheArena)
{
    auto fits = [](const std::string& bytes, size_t arena) {
        return OggHeadersFit((const unsigned char*)bytes.data(), bytes.size(), arena);
    };
    for (const char* name : {"a440.ogg", "mono.ogg", "sweep.ogg"}) {
        std::string real = ReadFile(AudioDir + "/" + name);
        EXPECT_TRUE(fits(real, OggArenaBytes)) << name;
        EXPECT_FALSE(fits(real, 64)) << name;
        EXPECT_FALSE(fits(real.substr(0, real.find("OggS", 4)), OggArenaBytes)) << name << " without its second page";
        EXPECT_FALSE(fits(std::string(), OggArenaBytes));
    }
}

TEST_F(MusicTest, StopMusicEmptiesTheQueue)
{
    Open();
    ThisGame.PlayMusic("a440.ogg");
    Pump([] { return false; }, 100);
    EXPECT_EQ(Queued(), 4);
    EXPECT_EQ(SourceState(), AL_PLAYING);
    ThisGame.StopMusic();
    EXPECT_EQ(ASys.MusicPlaying, 0);
    EXPECT_EQ(ASys.MusicBufferTo, 0);
    EXPECT_EQ(Queued(), 0);
    EXPECT_NE(SourceState(), AL_PLAYING);
    ThisGame.MusicHandler();  // nothing to refill
    EXPECT_EQ(Queued(), 0);
    // The four buffers came back: a new stream fills all of them again.
    ThisGame.PlayMusic("b880.ogg");
    Pump([] { return Queued() == 4; }, 500);
    EXPECT_EQ(Queued(), 4);
    std::vector<ALuint> names(MusicBuffer, MusicBuffer + 4);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()) - names.begin(), 4) << "four distinct buffers";
}

}  // namespace

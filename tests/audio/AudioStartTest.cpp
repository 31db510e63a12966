// Audio start-up inside the framework's start-up (between the first small window and the real
// one), the listener it sets, and shutdown in its order: sources and buffers, then the window.
#include "AudioSupport.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace AudioSupport;
using namespace TestSupport;

namespace {

// Keeps what follows the first "> " of each printed line and drops lines without that mark. A last
// line with no newline still counts, because its end is then taken as the end of the text.
std::vector<std::string> LogLines(const std::string& out)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        size_t mark = line.find("> ");
        if (mark != std::string::npos) lines.push_back(line.substr(mark + 2));
        at = end + 1;
    }
    return lines;
}

// Matches whole lines only, starting at `from` itself, and gives -1 when there is none. Callers
// check for -1 before comparing positions, since a missing line would otherwise seem to come
// before everything.
long IndexOf(const std::vector<std::string>& lines, const std::string& text, long from = 0)
{
    for (size_t i = (size_t)from; i < lines.size(); i++)
        if (lines[i] == text) return (long)i;
    return -1;
}

TEST(AudioStartTest, StartsBetweenTheTwoWindowsAndClosesBeforeTheWindow)
{
    std::string home = MakeTempDir("audiostart");
    // The output device and the home folder are set before Begin, because Begin already opens
    // audio.
    UseWaveDevice(home);
    snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", home.c_str());
    ASSERT_TRUE(std::filesystem::create_directories(home + "/Data/4127/audio"));
    WriteWav(home + "/Data/4127/audio/01.wav", Tone());

    testing::internal::CaptureStdout();
    ThisGame.Begin(4127, "Wumplet");
    std::vector<std::string> start = LogLines(testing::internal::GetCapturedStdout());
    long firstWindow = IndexOf(start, "Opened Window");
    long engaged = IndexOf(start, "OpenAL Audio Engaged!");
    ASSERT_GE(firstWindow, 0);
    ASSERT_GT(engaged, firstWindow) << "audio starts after the first window";
    EXPECT_GT(IndexOf(start, "Opened Window", engaged), engaged) << "and before the real one";
    ASSERT_NE(ALctx, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), ALctx);
    // MusicSource is itself a valid index, the last one checked here, so the loop includes it.
    for (int i = 0; i <= MusicSource; i++) EXPECT_TRUE(alIsSource(ALsource[i])) << "source " << i;
    for (int i = 0; i < 4; i++) EXPECT_TRUE(alIsBuffer(MusicBuffer[i])) << "music buffer " << i;

    ALfloat pos[3], vel[3], orient[6];
    alGetListenerfv(AL_POSITION, pos);
    alGetListenerfv(AL_VELOCITY, vel);
    alGetListenerfv(AL_ORIENTATION, orient);
    // The orientation holds the facing direction, then the up direction. OpenAL's own default is a
    // listener at the origin facing negative z, so these values show that start-up really set it.
    EXPECT_EQ(std::vector<float>(pos, pos + 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(std::vector<float>(vel, vel + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(orient, orient + 6), (std::vector<float>{0, 0, 1, 0, 1, 0}));

    testing::internal::CaptureStdout();
    ThisGame.LoadSFX(1);
    ThisGame.LoadSFX(7);  // missing: the slot still gets a buffer
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ALbufferActive[1], 1);
    EXPECT_EQ(ALbufferActive[7], 1);

    // Only one stdout capture can be open at a time, so each is collected before the next begins.
    testing::internal::CaptureStdout();
    ThisGame.Terminate();
    std::vector<std::string> stop = LogLines(testing::internal::GetCapturedStdout());
    long closingAudio = IndexOf(stop, "Closing OpenAL Audio");
    ASSERT_GE(closingAudio, 0);
    EXPECT_GT(IndexOf(stop, "Closing OpenGL Window"), closingAudio);
    // Shutdown has to clear the globals too: null device and context, no current context, and both
    // loaded slots marked free.
    EXPECT_EQ(ALdev, nullptr);
    EXPECT_EQ(ALctx, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(ALbufferActive[1], 0);
    EXPECT_EQ(ALbufferActive[7], 0);
    // A failed ASSERT returns early and leaves this folder behind.
    RemoveTree(home);
}

}  // namespace

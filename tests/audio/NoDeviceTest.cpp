// Without an audio device the framework runs on silently: start-up logs the failure and every
// sound and music call still works (loads, plays, refills, stops) without effect or fault.
#include "AudioSupport.h"
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace AudioSupport;
using namespace TestSupport;

namespace {

TEST(NoDeviceTest, EverythingRunsSilently)
{
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);  // before the first OpenAL call of this process
    std::string home = MakeTempDir("nodevice");
    UseHome(home);
    ThisGame.SFXVol = 1;
    ThisGame.MusicVol = 1;
    std::string audio = home + "/Data/4127/audio";
    ASSERT_TRUE(std::filesystem::create_directories(audio));
    Tone tone;
    tone.channels = 2;
    tone.seconds = 1.0;
    WriteWav(audio + "/01.wav", tone);
    WriteWav(audio + "/tune.wav", tone);

    testing::internal::CaptureStdout();
    ASys.SysInitAudio();
    ThisGame.LoadSFX(1);
    ThisGame.PlaySFX(1);
    ThisGame.PlaySFX(1, 1.0f, 1.0f, 1.0f, 1);
    ThisGame.PlayMusic("tune.wav", 0);
    int playing = ASys.MusicPlaying;
    for (int i = 0; i < 20; i++) ThisGame.MusicHandler();
    ThisGame.MusicVolume(0.5f);
    ThisGame.StopMusic();
    ASys.CloseAudio();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("> Audio Device Error\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("OpenAL Audio Engaged!"), std::string::npos) << out;
    EXPECT_NE(out.find("     Load 176400 bytes\n"), std::string::npos) << "the file is still read:\n" << out;
    EXPECT_EQ(out.find("Error", out.find("Audio Device Error") + 18), std::string::npos)
        << "no other error is logged:\n" << out;
    EXPECT_NE(out.find("> Closing OpenAL Audio\n"), std::string::npos) << out;
    EXPECT_EQ(playing, 1) << "the stream is still set up";
    EXPECT_EQ(ASys.MusicPlaying, 0);
    EXPECT_EQ(ALdev, nullptr);
    RemoveTree(home);
}

}  // namespace

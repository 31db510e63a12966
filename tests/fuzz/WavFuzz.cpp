// WavFuzz.cpp: RIFF WAVE files through both readers that take them: the sound-effect loader (the
// whole file into one buffer) and the music stream (the header, then blocks as the queue asks).
// OpenAL's null device gives a real context, so the uploads are checked as in the game.
#include "FuzzSupport.h"
#include "ZARN_glfw3.h"

#include <cstdlib>

namespace {
const int SoundSlot = 3;
const int RefillPasses = 6;  // four prime the queue; the rest find nothing finished yet
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    FuzzSupport::QuietLog();
    ASys.SysInitAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = FuzzSupport::WriteFile("input.wav", data, size);
    ASys.GetWAV(SoundSlot, path.c_str());
    ASys.PlayWAV(SoundSlot, 1.0f, 1.0f, 0.0f, 0);
    ASys.PlayMusic_Wav_Sys(path.c_str(), 1);
    for (int i = 0; i < RefillPasses; i++) ASys.HandleMusicSys();
    ASys.StopMusicSys();
    return 0;
}

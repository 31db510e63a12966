// WavFuzz.cpp: RIFF WAVE files through both readers that take them: the sound-effect loader (the
// whole file into one buffer) and the music stream (the header, then blocks as the queue asks).
#include "SilentAudio.h"

namespace {
const int SoundSlot = 3;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSilentAudio();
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

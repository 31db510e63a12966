// OggFuzz.cpp: Ogg Vorbis files through the music stream: opening, the first refills that prime the
// queue, and the seek back to the start of a looping piece that ends early.
#include "SilentAudio.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSilentAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = FuzzSupport::WriteFile("input.ogg", data, size);
    ASys.PlayMusic_Ogg_Sys(path.c_str(), 1);
    for (int i = 0; i < RefillPasses; i++) ASys.HandleMusicSys();
    ASys.StopMusicSys();
    return 0;
}

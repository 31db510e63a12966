// SilentAudio.h: the audio set-up the sound and music targets share: OpenAL's null device gives a
// real context, so uploads and queue calls are checked as in the game without making a sound.
#pragma once

#include "FuzzSupport.h"
#include "ZARN_glfw3.h"

#include <cstdlib>

inline void StartSilentAudio()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    FuzzSupport::QuietLog();
    ASys.SysInitAudio();
}

// Four refills prime the queue; the rest find nothing finished yet on a device that plays nothing.
const int RefillPasses = 6;

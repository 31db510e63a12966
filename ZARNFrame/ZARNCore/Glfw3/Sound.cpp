// Sound.cpp: OpenAL device, sources and sound-effect buffers.
#include "ZARN_glfw3.h"

void ZARNSys::SysInitAudio() {}

void ZARNSys::CloseAudio() { Debuglog("Closing OpenAL Audio"); }

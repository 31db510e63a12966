// Images.cpp: image slots on the platform side.
#include "ZARN_glfw3.h"

void ZARNSys::SysInitImages() {}

// Keys.cpp: virtual-key bindings and the key-name table.
#include "ZARN_glfw3.h"

void ZARNSys::SysInitKeyNames() {}

void ZARNSys::PollRedef() {}

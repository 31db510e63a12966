// Scramble.cpp: the keyword scrambler, run-length packing and checksums.
#include "ZARNCore.h"

void ZARNCore::Rescramble() {}

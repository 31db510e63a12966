// HandOver.cpp: the render side's copy of the command list.
//
// Updates keep appending to Draw while a render replays DrawR, so a frame is always drawn whole
// even when renders and updates fall out of step.
#include "Internals.h"

#include <algorithm>

double DrawR[1500000];
int DrawToRT = 0;

void ZARNSys::RenderBuffer()
{
    DrawToRT = DrawTo;
    std::copy(Draw, Draw + (size_t)DrawTo * RecordSlots, DrawR);
}

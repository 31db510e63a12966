// Grab.cpp: keeping a copy of the screen as image 102 and drawing it back over the canvas.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

void ZARNCore::CopyBuffer() { ASys.GrabBuffer(); }

void ZARNCore::TakeScreenshot() { ASys.Screenshot(); }

// Centred on the canvas with no image scale: the grab's drawing scale was divided by the window
// width, so at size 1 it covers the canvas one texel per window pixel.
void ZARNCore::DrawBuffer()
{
    if (ASys.iFrames[102] < 0) {
        Debuglog(fstr("Previous Buffer Missing"));
        return;
    }
    using namespace RecordSlot;
    int base = OpenRecord(KindImage);
    if (base < 0) return;
    double* r = ASys.Draw + base;
    r[X] = 0;
    r[Y] = 0;
    r[RecordSlot::Width] = ASys.DrawSet[DrawSlot::SizeX];
    r[RecordSlot::Height] = ASys.DrawSet[DrawSlot::SizeY];
    r[ImageNumber] = 102;
    r[Frame] = 0;
    CloseRecord(base);
}

// Buffers.cpp: pixel buffers painted on the processor; the painting itself is the platform's.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

void ZARNCore::CreateBuffer(int n, int size) { ASys.Buffer_Create(n, size); }
void ZARNCore::BufferCLS(int n) { ASys.Buffer_Fill(n, 0, 0, 0, 0); }
void ZARNCore::BufferFill(int n, int r, int g, int b, int a) { ASys.Buffer_Fill(n, r, g, b, a); }

// Plots and lines take colour 1 of the draw state.
void ZARNCore::BufferPlot(int n, float x, float y)
{
    const float* c = ASys.DrawSet + DrawSlot::Colour1;
    using namespace ColourPart;
    ASys.Buffer_Plot(n, x, y, c[Red], c[Green], c[Blue], c[ColourPart::Alpha]);
}

void ZARNCore::BufferLine(int n, float x1, float y1, float x2, float y2)
{
    const float* c = ASys.DrawSet + DrawSlot::Colour1;
    using namespace ColourPart;
    ASys.Buffer_Line(n, x1, y1, x2, y2, c[Red], c[Green], c[Blue], c[ColourPart::Alpha]);
}

void ZARNCore::BufferTile(int n, int src, float x, float y, int frame) { ASys.Buffer_Tile(n, src, x, y, frame); }

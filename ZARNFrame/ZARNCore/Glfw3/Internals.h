// Internals.h: what the GLFW back end's files share among themselves: the render-side list and
// batch state, the image store, and (below) OpenAL, the RIFF readers and the open file.
//
// The core never includes this (a test checks): it speaks to the platform only through
// ZARN_glfw3.h, so another back end can replace this folder. Tests of this back end may include it.
#pragma once

#include "ZARN_glfw3.h"

#include <vector>

// ---- Rendering (HandOver.cpp, Render.cpp, Images.cpp, Buffers.cpp, Grab.cpp) --------------------
extern double DrawR[1500000];           // render-side command list, 50,000 records
extern int DrawToRT;                    // records in DrawR to replay
extern std::vector<unsigned char> Image[105];      // RGBA texels, iSize x iSize, top row first
extern std::vector<unsigned char> ImageBlur[105];  // blurred companion, same size; empty until drawn
extern int iSize[105];                  // texture side
extern int iFramesW[105];               // frames per texture row
extern float iFramesWz[105];            // frame cell side / texture side
extern int TexUse;                      // texture of the open batch: -1 none, -2 white, n, 200 + n
extern int TriCount;                    // shapes in the open batch
extern int RenderMode;                  // GL_NEAREST or GL_LINEAR for this frame
extern long FramesCut, FramesWhole, UnblendedDraws;
extern long TextureUploads;             // glTexImage2D calls since start, for tests and figures

// Image n's pixels changed (load, painting, grab): its texture is uploaded again when next drawn.
void ImageChanged(int n);
// Only the blurred companion of image n changed (made or remade after load).
void BlurChanged(int n);
// Captures read the back buffer. Outside a render this first draws the frame last rendered into it
// again (same list, clear colour and transform); inside a render the frame is already there.
void RedrawLastFrame();
// A small separable blur of all four channels; empty when src is smaller than side x side.
std::vector<unsigned char> BlurPixels(const std::vector<unsigned char>& src, int side);
// Blurred companions, made only for images loaded from files and only once asked for:
// BlurWhenNeeded (ZARN_glfw3.h) starts one on a worker thread, FinishBlur waits for it (the
// render, before drawing a blurred record), ForgetBlur drops it and any pending one because the
// slot's pixels are being replaced.
void FinishBlur(int n);
void ForgetBlur(int n);
// Waits until the worker has decoded every file announced with PrefetchPNG.
void FinishPrefetch();
// A file image's pixels are dropped once its texture holds them and made again from the file's
// bytes when read: read them through ImagePixels (null when the slot has none), test for them with
// ImageHeld, report an upload with ImageUploaded. KeepPixels makes them stay (painting).
const unsigned char* ImagePixels(int n);
bool ImageHeld(int n);
void ImageUploaded(int n);
void KeepPixels(int n);

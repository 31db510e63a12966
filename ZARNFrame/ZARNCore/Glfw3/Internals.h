// Internals.h: what the GLFW back end's files share among themselves: the render-side list and
// batch state, the image store, GLFW's error hook, the HTTP reply reader, OpenAL, the RIFF readers
// and the open file.
//
// The core never includes this (a test checks): it speaks to the platform only through
// ZARN_glfw3.h and ZARNSeams.h, so another back end can replace this folder. Tests of this back
// end may include it.
#pragma once

#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#ifdef __APPLE__
#include <OpenAL/al.h>  // the system's OpenAL framework
#include <OpenAL/alc.h>
#else
#include <AL/al.h>
#include <AL/alc.h>
#endif

#include <cstdio>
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
extern long FramesCut, FramesWhole, UnblendedDraws;  // image frames cut, drawn whole; draws unblended
extern long FramesOnRectangles;  // of the frames cut, those drawn as quads on llvmpipe's rectangle path
extern long FramesRepeated;  // renders that left an unchanged picture on show
void WindowDamaged();        // the window must be drawn again: it lost what it showed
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

// ---- Window and HTTP (Window.cpp, Web.cpp) -------------------------------------------------------
void error_callback(int code, const char* description);  // GLFW's errors, as "Error: %s"

const int URLDeadlineMs = 5000;  // one score exchange, connect to last byte, never takes longer
const size_t PlainReplyMost = 256 * 1024;  // a plain exchange's whole reply, head included, at most

// Reads a reply from a connected socket until its end marker, the peer's close, the 10,000-byte
// bound of webBuffer or timeoutMs (what is left of it after a signal, not the whole again); true
// with the text between the markers (cut to 1,023) when the end marker arrived. ExtractReply does
// the same for bytes already held; ReadReplyPieces for bytes a peer delivers `piece` at a time (0:
// all at once), through the same loop as the socket, so fuzzing needs no socket.
bool ReadReply(int sock, int timeoutMs, std::string& data);
bool ExtractReply(const char* bytes, size_t n, std::string& data);
bool ReadReplyPieces(const char* bytes, size_t n, size_t piece, std::string& data);

// ---- Audio and files (Sound.cpp, Music.cpp, OggHeaders.cpp, Files.cpp) ---------------------------
extern ALCdevice* ALdev;                // null when no audio device could be opened
extern ALCcontext* ALctx;
// Starts opening the device and its context on a thread of their own, for SysInitAudio to take.
void OpenAudioAhead();
const int EffectSources = 31;           // sources 0..30 take effects in turn
const int MusicSource = EffectSources;  // and the one after them streams music
extern ALuint ALsource[EffectSources + 1];
extern int ALsourcebuffer[EffectSources + 1];  // sound number last started on each source
extern int ALChannel;                   // source of the last effect, 0..30
extern ALuint ALbuffer[105];
extern int ALbufferActive[105];
extern ALuint MusicBuffer[4];

struct stb_vorbis;
extern FILE* MusicFile;
extern stb_vorbis* OggFile;
extern long MusicFileBegin;             // offset of the first WAV sample: start and loop point
extern int MusicBufferTick;             // buffers queued since the stream started, from -3
extern int MusicBufferStats[10];        // 1 format, 4 sample rate, 5 channels

// The Ogg decoder works in one fixed arena sized for our streams, so no file can make it allocate
// more. OggHeadersFit refuses header packets whose sizes could carry the decoder outside it;
// OpenOggStream checks a file from its start and opens the decoder in the arena (null when the
// file is refused, not Ogg Vorbis, or needs more). One decoder at a time: close the last first.
const size_t OggArenaBytes = 512 * 1024;
bool OggHeadersFit(const unsigned char* bytes, size_t n, size_t arenaBytes);
stb_vorbis* OpenOggStream(FILE* file);

// The one file the _Sys functions have open, and the fill of OutBuf for bulk writes.
extern FILE* MyOpenFile;
extern int FileOpen;
extern int OutBufTo;

// RIFF readers shared by sound effects and music. readInt and readShort give -37171 when the
// file ends first, readTag an empty text.
const int RiffFail = -37171;
const char* readTag(FILE* file);
int readInt(FILE* file);
int readShort(FILE* file);
void skipBytes(int n, FILE* file);

// The header of a PCM WAVE file up to the end of its format chunk, read from the file's start.
// pcm is false when a tag does not match, the format is not integer PCM or the file ends first.
struct WavHeader {
    bool pcm = false;
    int channels = 0;
    int rate = 0;             // frames per second
    int bits = 0;             // per sample
};
WavHeader ReadWavHeader(FILE* file);
// The OpenAL format of 8- or 16-bit samples in one or two channels; 0 otherwise (uploads fail).
ALenum PcmFormat(int bytesPerSample, int channels);
// OpenAL's pending error. Without a context every call reports one; that is "no audio", not an
// error worth logging, so it reads as AL_NO_ERROR.
ALenum AlError();

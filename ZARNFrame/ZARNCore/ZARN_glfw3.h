// ZARN_glfw3.h: the platform layer ZARNSys (GLFW 3, fixed-function OpenGL, OpenAL) and its globals.
//
// Everything that touches a device goes through the Devices seam below, so tests can script the
// keyboard, pointer, controllers, focus and window sizes without a display.
//
// What a platform provides, so that another back end can be written against this class:
//   window    SysInit, SetScreen, FlipFull, Close; after each render the framebuffer size and aspect
//   render    RenderSys draws the records handed over by RenderBuffer, swaps, and pumps the events
//   images    GetPNG into the image slots (iFrames, iFramesSquare, iSizeScaled), the Buffer_ pixel
//             buffers, GrabBuffer, Screenshot and SavePNG
//   input     PollInputB fills Button, Touch and Joy; the binding table (redef, Keyv, vKey) and key
//             names; every device read through the Devices functions
//   audio     SysInitAudio, CloseAudio, GetWAV and PlayWAV, the WAV and Ogg music streams
//   files     the _Sys binary file functions, Debuglog, SystemUsername
//   network   URLData and URLDataOld, the reply in URLGrabbed
//   clock     Clock::Now and Clock::Sleep, read through Mills() and Rest()
#pragma once

#include "ZARNFixedKeys.h"
#include "ZARNInputRecords.h"
#include "ZARNVirtualKeys.h"

#include <sys/time.h>
#include <cstdint>
#include <string>
#include <vector>

#include "DrawRecord.h"
#include "DrawState.h"

struct GLFWwindow;

class ZARNSys {
public:
    // ==== Window, display modes, frame pacing =================================================
    float CanvasTargetWidth;
    float CanvasImageScale;
    int FramebufferWidth, FramebufferHeight;
    float FramebufferAspect;
    float HalfCanvasX, HalfCanvasY;
    int PolyCount;            // polygons drawn by the last render

    void SysInit(const char* title);
    void SetScreen(int w, int h);
    void FlipFull();
    void Force1920();
    void HiResRender();
    void Close();
    void LoadWindowIcon(const char* dataFolder);  // appicon_<size>.png of the data folder
    void ApplyWindowIcon();                       // gives the loaded icon to the current window

    // ==== Render back end =====================================================================
    void RenderSys(float overscan);
    void SysInitDrawState();  // start-up: draw state block and clear-colour easing
    void ContextCreated();    // SetScreen made a new GL context
    static const int RecordSlots = 30;
    static const int DrawCapacity = 16666;       // whole records in the update-side list
    double Draw[500000];      // update-side command list
    int DrawTo;               // records in Draw
    int CurBlend;             // blend mode of the last blend record in Draw
    int DrawDropped;          // records refused this frame because Draw was full
    float DrawSet[50];        // the draw state stamped into every record

    void RenderBuffer();
    void RenderRect(int base);
    void RenderQuad(int base);
    void RenderOval(int base);
    void RenderFan(int base);
    void RenderTri(int base);
    void RenderImage(int base);
    void RenderQuadImage(int base);
    void RenderImageBlur(int base);

    // ==== Images ==============================================================================
    void SysInitImages();     // start-up: every slot not loaded
    int iFrames[105];         // frames held; -1 not loaded
    int iFramesSquare[105];   // sprite side given to the loader
    float iSizeScaled[105];   // drawing scale: cell side / canvas width at load time
    int FontImage;

    void GetPNG(int n, const char* path, unsigned sprite);
    // Decodes the file on a worker thread now, so that a later GetPNG of the same path and sprite
    // side only installs it. Nothing is logged or changed until that GetPNG.
    void PrefetchPNG(const char* path, unsigned sprite);

    // ==== Pixel buffers =======================================================================
    void Buffer_Create(int n, int size);
    void Buffer_Fill(int n, int r, int g, int b, int a);
    void Buffer_Plot(int n, float x, float y, float r, float g, float b, float a);
    void Buffer_Line(int n, float x1, float y1, float x2, float y2, float r, float g, float b, float a);
    void Buffer_Tile(int n, int src, float x, float y, int frame);

    // ==== Screen grabs ========================================================================
    void GrabBuffer();
    void Screenshot();
    void SavePNG(const char* path, int n, unsigned w, unsigned h);

    // ==== Device polling ======================================================================
    int Button[KeySlotCount];               // by FixedKeySlot
    float Touch[TouchRecords][TouchFields]; // by PointerField; only record 0 (the mouse) is written here
    float Joy[PadCount][PadEntries];        // by PadEntry
    char ScreenshotName[128];

    void PollInputB(int invertY);
    void FlushKeys();
    void BumpCursorSys();

    // ==== Virtual keys and key names ==========================================================
    // redef is 64 rows of 16: entry row * 16 + v is binding slot `row` of virtual key v; rows 48..63
    // are live, row 63 the newest. Codes: 1..499 a GLFW key, 500 + 100 j + k entry k of Joy[j].
    int redef[1024];
    float Keyv[128];          // only 0..15 are computed

    void SysInitKeyNames();
    void PollRedef();
    void DefineKey(int vkey, int code);
    void ClearKeys();
    void LockAll();
    int AnyKey();
    float vKey(int vkey);
    float vKey(int vkey, int row);
    int IsBut(int slot);
    std::string ButtonName(int code);

    // ==== Sound effects =======================================================================
    void SysInitAudio();
    void CloseAudio();
    void GetWAV(int n, const char* path);
    void PlayWAV(int n, float pitch, float gain, float pan, int loop);

    // ==== Music ===============================================================================
    int MusicPlaying;         // 0 none, 1 WAV stream, 2 Ogg stream
    int MusicLoop;
    int MusicBufferTo;        // which of the four buffers the next refill fills
    float MusicSet[10];       // 1 pitch, 2 volume, 3 pan
    float MusicVolB;          // master music gain, from the core's MusicVol

    void PlayMusic_Ogg_Sys(const char* path, int loop);
    void PlayMusic_Wav_Sys(const char* path, int loop);
    void BufferMusic_Ogg_Sys();
    void BufferMusic_Wav_Sys();
    void HandleMusicSys();
    void StopMusicSys();

    // ==== Binary files ========================================================================
    int WriteFile_Sys(const char* path);
    int ReadFile_Sys(const char* path);
    void WriteInt_Sys(int v);
    void WriteByte_Sys(char c);
    void WriteBytes_Sys(const char* data, int len);
    void WriteString_Sys(const char* s);
    void WriteLine_Sys(const char* s);
    void BulkClear_Sys();
    void BulkInt_Sys(int v);
    void BulkWrite_Sys();
    int ReadInt_Sys();
    int ReadByte_Sys();
    char* ReadString_Sys();   // the line in TempstrSys, newline removed
    int FilePos_Sys();
    void FileSeek_Sys(int offset);
    void CloseFile_Sys();

    // ==== Logging =============================================================================
    void Debuglog(const char* msg);
    char* fstrSys(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string SystemUsername();

    // ==== HTTP ================================================================================
    std::string URLGrabbed;   // the extracted reply of the last exchange that got as far as sending

    void URLData(std::string host, std::string path);
    void URLDataOld(std::string host, std::string path);
};

extern ZARNSys ASys;

// ---- Platform globals ---------------------------------------------------------------------------
extern GLFWwindow* window;
extern int isFullscreen;
extern char GameTitleSys[1024];
extern std::vector<unsigned char> WhiteBlock;
extern unsigned char* OutBuf;
extern int rw2, rh2;
extern int iBump;
extern float ViewScale;
extern int RenderCountLive, UpdateCountLive;
extern int Wireframe;
extern int DebugToggle, ScreenshotToggle;
extern float OverscanScaleX, OverscanScaleY;
extern struct timeval starttick, curtick;
extern long GameStartTime;
extern int DebugMessages;
extern char TempstrSys[1024];
extern char webBuffer[10000];
extern std::string website_HTML;
extern int URLPort;  // 80; tests point it at a listener of their own
const int URLDeadlineMs = 5000;  // one score exchange, connect to last byte, never takes longer

// Reads a reply from a connected socket until its end marker, the peer's close, the 10,000-byte
// bound of webBuffer or timeoutMs; true with the text between the markers (cut to 1,023) when the
// end marker arrived. ExtractReply does the same for bytes already held.
bool ReadReply(int sock, int timeoutMs, std::string& data);
bool ExtractReply(const char* bytes, size_t n, std::string& data);

void error_callback(int code, const char* description);

// ---- Images the core asks for ------------------------------------------------------------------
// DrawBlur and BlurAhead ask for image n's blurred companion before it is drawn; a platform that
// blurs at load or on the GPU may do nothing here.
void BlurWhenNeeded(int n);

// ---- Clock seam ---------------------------------------------------------------------------------
// Mills() and Rest() read and sleep through here. A test may switch to a manual clock that only
// moves when told to (Rest then advances it instead of sleeping).
namespace Clock {
void UseManual(bool on);
bool IsManual();
void Set(int64_t wallMs);       // manual wall clock in milliseconds
void Advance(int64_t ms);
void Now(struct timeval* tv);   // wall clock, real or manual
void Sleep(int ms);
}

// ---- Devices seam -------------------------------------------------------------------------------
// Every physical device read of the platform layer. With Devices::Script(true) they read the
// scripted state instead of GLFW (tests, or a process without a display).
namespace Devices {
struct Pad {
    bool present = false;
    std::string name;
    int axisCount = 0;
    float axes[64] = {};
    int buttonCount = 0;
    unsigned char buttons[64] = {};
};
struct State {
    bool keys[512] = {};            // by GLFW key code
    bool mouse[8] = {};
    double cursorX = 0, cursorY = 0; // window pixels, origin top left
    bool focused = true;
    bool closeRequested = false;
    Pad pads[16];
    int monitorW = 1920, monitorH = 1080;
    int windowW = 800, windowH = 600;        // screen coordinates
    int framebufferW = 800, framebufferH = 600;
    bool followWindow = true;       // SetScreen sizes the scripted window and framebuffer
};
void Script(bool on);
bool Scripted();
State& Scripted_State();

int KeyHeld(int key);
int MouseButton(int button);
void Cursor(double* x, double* y);
int Focused();
int CloseRequested();
int JoyPresent(int j);
const char* JoyName(int j);
const float* JoyAxes(int j, int* count);
const unsigned char* JoyButtons(int j, int* count);
void MonitorMode(int* w, int* h);
void WindowSize(int* w, int* h);
void FramebufferSize(int* w, int* h);
void WindowCreated(int w, int h);  // tells the scripted state that SetScreen made a window
void SetCursor(double x, double y);
}

// ---- Virtual keys, audio and files (Keys.cpp, Sound.cpp, Music.cpp, Files.cpp) ------------------
#ifdef __APPLE__
#include <OpenAL/al.h>  // the system's OpenAL framework
#include <OpenAL/alc.h>
#else
#include <AL/al.h>
#include <AL/alc.h>
#endif
#include <cstdio>

extern int ignorePress[1024];           // by binding code: non-zero until seen released
extern std::string KeyName[350];        // by GLFW key code

extern ALCdevice* ALdev;                // null when no audio device could be opened
extern ALCcontext* ALctx;
extern ALuint ALsource[32];             // 0..30 effects, 31 music
extern int ALsourcebuffer[32];          // sound number last started on each source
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

// ZARN_glfw3.h: the platform layer ZARNSys and its globals: all the core and the game may know of
// the platform. This back end realises it with GLFW 3, fixed-function OpenGL and OpenAL (Glfw3/);
// what its files share beyond this stays in Glfw3/Internals.h, which the core never includes.
//
// What a platform provides, so that another back end can be written against this header:
//   window    SysInit, SetScreen, FlipFull, Force1920, HiResRender, Close, the window icon; after
//             each render the framebuffer size and aspect (the core derives the canvas fields)
//   render    RenderBuffer takes over the records the core wrote into Draw (DrawTo, CurBlend,
//             DrawDropped; stamped from DrawSet); RenderSys draws them, counts PolyCount, swaps and
//             pumps the events
//   images    GetPNG and PrefetchPNG into the image slots (iFrames, iFramesSquare, iSizeScaled,
//             FontImage), BlurWhenNeeded, the Buffer_ pixel buffers, GrabBuffer, Screenshot (named
//             in ScreenshotName), SavePNG
//   input     PollInputB fills Button, Touch and Joy; BumpCursorSys; the binding table (redef,
//             Keyv, vKey, IsBut, DefineKey, ClearKeys, LockAll, AnyKey) and ButtonName
//   audio     SysInitAudio, CloseAudio, GetWAV and PlayWAV; the music streams (PlayMusic_Ogg_Sys,
//             PlayMusic_Wav_Sys, HandleMusicSys, StopMusicSys) with MusicPlaying, MusicSet, MusicVolB
//   files     the _Sys binary file functions; Debuglog, fstrSys, SystemUsername
//   network   FetchURL (on any thread, within a deadline a quit may bring forward) and URLClockMs;
//             URLData, URLDataOld and TakeURL, the reply in URLGrabbed
//   globals   every variable declared below the class
//   seams     the Clock and Devices functions of ZARNSeams.h: every reading of time and of a device
// The Render<kind> members are this back end's own steps of RenderSys; the core never calls them.
#pragma once

#include "ZARNFixedKeys.h"
#include "ZARNInputRecords.h"
#include "ZARNVirtualKeys.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DrawRecord.h"
#include "DrawState.h"

struct GLFWwindow;

// How far one HTTP exchange got and what came back. FetchURL makes it on any thread and touches
// nothing shared; ZARNSys::TakeURL applies it (log line, URLGrabbed) on the main thread.
// URLUnsent: never tried (dropped at a quit for a newer submission, or no worker thread to be had).
enum URLStage { URLUnresolved = 0, URLUnconnected = 1, URLExchanged = 2, URLUnsent = 3 };
struct URLOutcome {
    int stage = URLUnresolved;  // a URLStage
    std::string text;           // the printable text received, for website_HTML
    std::string reply;          // the text between the markers; empty unless the end marker came
    int status = 0;             // a plain exchange's HTTP status; 0 unless its reply came whole
    std::string body;           // a plain exchange's reply body
};
// CLOCK_MONOTONIC milliseconds: the clock of every network deadline (never the game's clock).
int64_t URLClockMs();
// One GET of http://host:port/path, all of it (name resolution included) within URLDeadlineMs of
// the call, and sooner when `cutOff` (URLClockMs, read again at least every 50 ms while waiting) is
// sooner: a quit brings it forward while the exchange runs. Blocks only the calling thread.
URLOutcome FetchURL(const std::string& host, const std::string& path, int port,
                    const std::atomic<int64_t>* cutOff = nullptr);
// One plain request (a GET without a body, a POST with one) under the same deadline; the reply is
// taken whole (its Content-Length, or up to the peer's close) up to PlainReplyMost bytes.
URLOutcome FetchPlain(const std::string& host, const std::string& method, const std::string& path,
                      const std::string& body, int port, const std::atomic<int64_t>* cutOff = nullptr);
// The status and body of `bytes` read so far; false while it is not whole (`closed`: no more come).
bool ParsePlainReply(const std::string& bytes, bool closed, int& status, std::string& body);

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
    void SetWindowTitleSys(const char* caption);  // this window's caption and every later one's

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
    static const int BuiltInFontSheet = 103;  // the built-in font's slot, drawn like 0..99

    void GetPNG(int n, const char* path, unsigned sprite);
    // Decodes the file on a worker thread now, so that a later GetPNG of the same path and sprite
    // side only installs it. Nothing is logged or changed until that GetPNG.
    void PrefetchPNG(const char* path, unsigned sprite);
    // A sheet the program made itself (RGBA rows, w x h), cut and packed as GetPNG cuts a file's;
    // its pixels are kept, as there is no file to make them again from. Any slot 0..104.
    void InstallSheet(int n, const unsigned char* rgba, unsigned w, unsigned h, unsigned sprite);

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
    void DefineKeys(const KeyBinding* bindings, int n);  // as DefineKey for each in turn, in a few passes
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
    void ReadInts_Sys(int* out, int n);  // as n calls of ReadInt_Sys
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
    // The extracted reply of the last exchange that got as far as sending: an exchange that fails
    // before sending leaves the previous reply here (GetURL returns it again).
    std::string URLGrabbed;

    // One GET on the calling thread, which it blocks for up to 5 s (resolution, connect at most
    // 3 s, send and reply all within that); then TakeURL.
    void URLData(std::string host, std::string path);
    // The older variant: blocks the calling thread on a blocking connect, up to the kernel's own
    // limit (about 127 s for a host that never answers), then up to 5 s for the reply. Nothing in
    // the game or the example calls it.
    void URLDataOld(std::string host, std::string path);
    // Applies an exchange on the main thread: "-=Unable to Connect=-" when it could not connect;
    // website_HTML and URLGrabbed only when it got as far as sending.
    void TakeURL(const URLOutcome& outcome);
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
extern int ignorePress[1024];           // by binding code: non-zero until seen released
extern std::string KeyName[350];        // by GLFW key code
extern float OverscanScaleX, OverscanScaleY;
extern int DebugMessages;
extern char TempstrSys[1024];
extern char webBuffer[10000];
extern std::string website_HTML;
extern int URLPort;  // 80; tests point it at a listener of their own

// ---- Images the core asks for ------------------------------------------------------------------
// DrawBlur and BlurAhead ask for image n's blurred companion before it is drawn; a platform that
// blurs at load or on the GPU may do nothing here.
void BlurWhenNeeded(int n);

// ZARNCore.h: the portable interface the game is written against.
//
// Every field is public and fixed-size; the game class derives from ZARNCore and the one instance
// lives in static storage, so nothing here allocates per frame. Sections follow the subsystems.
#pragma once

#include "BlendModes.h"
#include "TextAlign.h"
#include "ZARNFixedKeys.h"
#include "ZARNInputRecords.h"
#include "ZARNVirtualKeys.h"

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <string>

class ZARNCore {
public:
    // ==== Start-up, clock, main loop ==========================================================
    char GameTitle[1024];
    int GameNum;
    int GameVersion;
    int RunState;             // 1 with input focus (fast cadence), -1 without (idle cadence)
    int NextUpdateTick;
    int NextRenderTick;
    int QuitRequested;
    int LoadStep;             // while above 0 the asset loader runs instead of the game
    int ShowStats;
    int HideHud;
    int JoystickAsKeys;
    char HomeDir[4098];
    float SFXVol;
    float MusicVol;
    float OverscanAmount;

    void Begin(int gameNumber, std::string title);
    void Terminate();
    int Mills();
    int StartTick();
    void Rest(int ms);
    void SetTitle(std::string title);
    std::string GetTitle();
    void SetNum(int n);
    int GetNum();
    std::string SaveDir();    // where the settings and score files live (created when missing)
    const char* ShotDir();    // where screenshots go
    // The path Launch takes HomeDir from: argv[0], or for an installed game a name inside its
    // shared data folder.
    std::string LaunchPath(const char* argv0);
    // ${XDG_DATA_HOME:-$HOME/.local/share}/wumplet; "" when neither names an absolute folder.
    static std::string PlayerDataFolder(const char* xdgDataHome, const char* home);
    // mkdir -p with owner-only rights for the folders it makes; true when the folder is there.
    static bool MakeFolders(const std::string& path);

    // ==== Window, canvas and frame hand-over ==================================================
    int StatsUpdateMark;
    int UpdatesPerSecond;
    int StatsRenderMark;
    int RendersPerSecond;
    int PolysLastFrame;
    int WindowWidth, WindowHeight;
    int ViewWidth, ViewHeight;

    void SetWindow(int w, int h);
    void FlipFullscreen();
    void RenderGame(float& w, float& h);
    void DeriveCanvas(float& w, float& h);
    void SettleCanvas(int windowW, int windowH, float& w, float& h);
    void BufferGame();

    // ==== Draw state and command list =========================================================
    // The state lives in ASys.DrawSet; every drawing call stamps a copy of it into its record.
    void ResetDraw();
    void SetSize(float s);
    void SetSize(float sx, float sy);
    void SetRot(float a);
    void SetLineThickness(float t);
    void Width(float t);
    void Thick(float t);
    void SetLineWidth(float t);
    void SetLineThick(float t);
    void SetCol(float r, float g, float b);
    void SetCol(float r, float g, float b, float a);
    void SetGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2);
    void SetAlpha(float a);
    void Alpha(float a);
    void Ink(int n);
    void InkRot(float h);
    void InkRot(float h, float s);
    void InkRot(float h, float s, float v);
    void HSV2RGB(double h, double s, double v);
    void SetDepth(float d);
    void Depth(float d);
    void SetDepth(float a, float b);
    void Depth(float a, float b);
    void Smooth(int n);
    void SetSmooth(int n);
    void SetBlend(int mode);
    float GetCol(int i);
    void CLS(float r, float g, float b);
    void SetCLS(float r, float g, float b);
    void FadeCLS(float r, float g, float b, float f);
    void SetCLSRot(float angle, float lo, float hi);
    void CLSGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2);


    // ==== Shapes ==============================================================================
    void Rect(float x, float y, float w, float h);
    void Rect(float x, float y, float s);
    void Plot(float x, float y);
    void Oval(float x, float y, float w, float h);
    void Oval(float x, float y, float r);
    void Circle(float x, float y, float r);
    void Circle(float x, float y, float w, float h);
    void Fan(float x, float y, float r);
    void Tri(float x, float y, float w, float h);
    void Tri_Fix(float x, float y, float w, float h, float e);
    void Rect_UL(float x, float y, float s);
    void Rect_UL(float x, float y, float w, float h);
    void Oval_UL(float x, float y, float w, float h);
    void Oval_UL(float x, float y, float r);
    void Circle_UL(float x, float y, float r);
    void Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    void FullTri(float x1, float y1, float x2, float y2, float x3, float y3);
    void Line(float x1, float y1, float x2, float y2);


    // ==== Images and sprite sheets ============================================================
    void LoadImg(int n, std::string name, int sprite);
    void LoadImgFull(int n, std::string name, int sprite);
    void PrefetchImg(std::string name, int sprite);  // decode ahead for a later LoadImg
    void DrawImg(int n, float x, float y);
    void DrawImg(int n, float x, float y, int frame);
    void DrawImg(int n, float x, float y, int frame, float z);
    void DrawBlur(int n, float x, float y);
    void DrawBlur(int n, float x, float y, int frame);
    void BlurAhead(int n);  // makes n's blurred companion on a worker now, before its first DrawBlur
    void QuadImg(int n, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int frame);


    // ==== Font and text =======================================================================
    void LoadFont(int n, std::string name);
    void SetFont(int n);
    void Text(float x, float y, std::string t, float a, float z);
    void Text(float x, float y, std::string t, float a);
    void Text(float x, float y, std::string t);
    void Text(float x, float y, int i);
    void Text(float x, float y, int i, float a);
    void Text(float x, float y, int i, float a, float z);
    void Text(float x, float y, float f);
    void Text(float x, float y, float f, float a);
    void Text(float x, float y, float f, float a, float z);
    void Text(float x, float y, char c, float a, float z);
    void Text(float x, float y, char c, float a);
    void Text(float x, float y, char c);
    float StringWidth(std::string t);
    float StringWidth(char c);
    float CharWidth(char ch);


    // ==== Pixel buffers =======================================================================
    void CreateBuffer(int n, int size);
    void BufferCLS(int n);
    void BufferFill(int n, int r, int g, int b, int a);
    void BufferPlot(int n, float x, float y);
    void BufferLine(int n, float x1, float y1, float x2, float y2);
    void BufferTile(int n, int src, float x, float y, int frame);


    // ==== Screen grabs ========================================================================
    void CopyBuffer();
    void DrawBuffer();
    void TakeScreenshot();


    // ==== Device polling and input queries ====================================================
    void PollInput(int invertY);
    float MouseX();
    float MouseY();
    float MouseX(int r);
    float MouseY(int r);
    float TouchX();
    float TouchY();
    float TouchX(int r);
    float TouchY(int r);
    int MouseDown();
    int MouseDown(int r);
    int TouchDown();
    int TouchDown(int r);
    int MouseDown_Alt();
    int MouseDown_Alt(int r);
    int TouchDown_Alt();
    int TouchDown_Alt(int r);
    int MouseHeld();
    int MouseHeld(int r);
    int TouchHeld();
    int TouchHeld(int r);
    int mdall();
    int MouseIn(float x, float y, float w, float h);
    int MouseIn_Centered(float cx, float cy, float w, float h);
    int MouseIn_Radius(float cx, float cy, float r);
    int Button(int image, float x, float y, int frame);
    void BumpCursor();
    int JoyDown(int b);
    int JoyDown(int b, int j);
    float JoyAxis(int a);
    float JoyAxis(int a, int j);
    float StickX();
    float StickY();

    // ==== Virtual keys ========================================================================
    // Bindings live in the platform table ASys.redef; these forward to it. A virtual key outside
    // 0..15 or a slot outside 0..126 reads 0 and is never written.
    void SetKey(int vkey, int code);
    int KeyValue(int vkey, int row);
    void FlushKeys();                 // removes every binding (the platform's FlushKeys clears slots)
    void LockForGet();
    int GetKey();
    std::string KeyName(int code);
    float Joy(int vkey);
    int PlayKey(int slot);
    int PlayKeyAll(int slot);

    // ==== Sound effects =======================================================================
    void LoadSFX(int n);
    void LoadSFX(int n, std::string name);
    void PlaySFX(int n);
    void PlaySFX(int n, float pitch);
    void PlaySFX(int n, float pitch, float volume);
    void PlaySFX(int n, float pitch, float volume, float pan);
    void PlaySFX(int n, float pitch, float volume, float pan, int loop);

    // ==== Music ===============================================================================
    void PlayMusic(std::string name);
    void PlayMusic(std::string name, int loop);
    void StopMusic();
    void MusicHandler();
    void MusicPitch(float p);
    void MusicPan(float p);
    void MusicVolume(float v);

    // ==== Binary files ========================================================================
    // One file at a time under HomeDir; integers are four bytes, least significant first.
    int WriteFile(std::string name);
    int ReadFile(std::string name);
    void WriteInt(int v);
    void WriteByte(char c);
    void WriteBytes(const char* data, int len);
    void WriteString(std::string s);
    void WriteLine(std::string s);
    void BulkClear();
    void BulkInt(int v);
    void BulkWrite();
    int ReadInt();
    int ReadByte();
    std::string ReadLine();
    int ReadString();                 // index of the temporary-string slot holding the line
    int FilePos();
    void FileSeek(int offset);
    void CloseFile();

    // ==== Random numbers ======================================================================
    // State lives in program-wide jRand_* variables (Random.cpp), shared by every caller.
    void SeedRnd();
    void SeedRnd(int seed);
    float Rnd(float a, float b);
    float Rnd(float x);
    int Rand(float a, float b);
    int Rand(float x);
    float tRnd(float a, float b);
    float tRnd(float x);
    int tRand(float a, float b);
    int tRand(float x);

    // ==== Geometry ============================================================================
    float CollidePointX;      // meeting point of the last successful Collide_Line_Line;
    float CollidePointY;      // -3717.0 in both when there is none

    float Sin(float degrees);
    float Cos(float degrees);
    float Mod(float a, float b);
    float Abs(float x);
    int Abs(int x);
    float Atan2(float y, float x);
    float aTan2(float y, float x);
    float Atan2(float x1, float y1, float x2, float y2);
    float aTan2(float x1, float y1, float x2, float y2);
    float WhichWayDoIGo(float from, float to);
    float WhichWayDoIGo(float from, float to, float lo, float hi);
    float Dist(float x1, float y1, float x2, float y2);
    float Pyth(float a, float b);
    int SpiralAt(int x, int y, int w, int h);
    int Collide_Point_Circle(float px, float py, float cx, float cy, float r);
    int Collide_Circle_Circle(float x1, float y1, float r1, float x2, float y2, float r2);
    int Collide_Line_Line(float x1, float y1, float x2, float y2,
                          float x3, float y3, float x4, float y4);
    int Collide_Rect_Rect(float x1, float y1, float w1, float h1,
                          float x2, float y2, float w2, float h2);
    int Collide_Rect_Rect_Complex(float x1, float y1, float w1, float h1,
                                  float x2, float y2, float w2, float h2);

    // ==== Strings and the temporary-string pool ===============================================
    // Thirty rotating slots; the cursor is the program-wide TempstrUse (Strings.cpp). A slot's
    // text lives until thirty more slots have been handed out.
    static const int TempstrSlots = 30;
    static const int TempstrSize = 16384;
    char Tempstr[TempstrSlots][TempstrSize];

    char* fstr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tstr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string Hex(int v);
    int HexToInt(std::string text);
    std::string Bin(int v);
    int BinToInt(std::string text);
    int StrToInt(std::string text);
    int ToInt(std::string text);
    char Char64(int v);
    char Char64b(int v);
    int Int64(char ch);
    std::string Char64x4(int v);
    int Int64x4(const char* p);
    std::string Mid(std::string text, int start, int count);
    std::string Left(std::string text, int count);
    std::string Right(std::string text, int count);
    std::string LeftPad(std::string text, unsigned int width, char pad);
    std::string RightPad(std::string text, unsigned int width, char pad);
    std::string Trim(std::string text);
    std::string Strip(std::string text);
    std::string Split(std::string text, char sep, int field);
    int SplitCount(std::string text, char sep);
    std::string iniLeft(std::string text);
    std::string iniRight(std::string text);
    int SixDigitString(std::string text);
    std::string SixDigitString(int a);
    std::string SixDigitString(int a, int b);
    std::string SixDigitString(int a, int b, int c);
    char* nth(int n);

    // ==== Scrambling, packing, checksums ======================================================
    char GameKey[1024];
    signed char GameScramble[64];  // each entry 0..91 once built; all zero before

    void SetKeyword(std::string keyword);
    void Rescramble();
    std::string ScrambleTxt(std::string text);
    std::string UnscrambleTxt(std::string text);
    std::string QVBrunch(std::string text);
    std::string QuVBrunch(std::string packed);
    uint32_t Checksum(std::string text, int salt);
    uint32_t Checksum(std::string text);

    // ==== Date, time, logging =================================================================
    int Date_Day();
    int Date_Month();
    int Date_Year();
    int Time_Hour();
    int Time_Minute();
    int Time_Second();
    std::string Date_str();
    std::string Time_str();
    std::string DateTime_str();
    std::string DateTime_file();
    std::string DateTime_fileb();
    int Print(const char* msg);
    int Debuglog(const char* msg);
    int DebugLog(const char* msg);
    int Debug(const char* msg);
    std::string MyName();

    // ==== HTTP ================================================================================
    // One GET per call, blocking the caller; returns the text between the reply's markers.
    std::string GetURL(std::string host, std::string path, std::string data);
    // The same GET on a worker thread, one at a time in the order asked (Exchanges.cpp). A request
    // still waiting with the same non-empty key is replaced by the newer one; an empty host asks
    // for no exchange, only for `arrived` in its turn. `arrived` runs on the main thread in
    // ServiceURLs; calling its `take` applies the exchange (log line, URLGrabbed) and gives the reply.
    using URLArrived = std::function<void(const std::function<std::string()>& take)>;
    void GetURLLater(std::string host, std::string path, std::string data, std::string key, URLArrived arrived);
    void ServiceURLs();   // runs `arrived` of every finished exchange, in order; never waits
    void FinishURLs();    // waits for every asked exchange, each within its own deadline, then services them
    int URLsPending();    // exchanges asked and not yet serviced
    int URLsArrived();    // of those, the ones whose exchange has ended, waiting for ServiceURLs
    static std::string EscapeURLData(const std::string& data);  // marker words for URL characters
    int OpenBrowser(std::string url);
};

// ---- Kept by the core (Start.cpp, Input.cpp) ----------------------------------------------------
extern struct timeval starttick, curtick;  // the clock at Begin and at the last Mills()
extern long GameStartTime;                 // clock() at Begin or the last SetNum
extern int DebugToggle, ScreenshotToggle;  // latches of the statistics and hide-HUD hot keys

// ZARNCore.h: the portable interface the game is written against.
//
// Every field is public and fixed-size; the game class derives from ZARNCore and the one instance
// lives in static storage, so nothing here allocates per frame. Sections follow the subsystems.
#pragma once

#include <cstdint>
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
    void BufferGame();

    // ==== Draw state and command list =========================================================

    // ==== Shapes ==============================================================================

    // ==== Images and sprite sheets ============================================================

    // ==== Font and text =======================================================================

    // ==== Pixel buffers =======================================================================

    // ==== Screen grabs ========================================================================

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

    // ==== Sound effects =======================================================================

    // ==== Music ===============================================================================

    // ==== Binary files ========================================================================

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
    void Rescramble();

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
};

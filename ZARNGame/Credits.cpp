// Credits.cpp: the credits list and the screen that scrolls it through a curved, fading band.
//
// A line's distance b from the band's centre sets everything about it: within 50 units it moves
// with the scroll, farther out it spreads quadratically, and it fades out between 89 and 133 units.
#include "MyGame.h"

namespace {

const int kMaxLine = 1023;      // the list holds lines 0..1023
const float kLineStep = 36;     // band distance between two lines
const char* const kSeparator = "-=-=-";

// Seven blocks, each closed by a separator; empty lines space the groups.
const char* const kDefaultCredits[] = {
    "Another game by",
    "",
    "the Wumplet team",
    "Wumplet and ZARNFrame",
    kSeparator,

    "Coded In",
    "",
    "C++17",
    "on ZARNFrame",
    "",
    "Windows and input,",
    "drawing and sound,",
    "images and music",
    "through ZARNFrame",
    "by the Wumplet team",
    "",
    "Built, tested and played",
    "by the Wumplet team",
    kSeparator,

    "Graphics",
    "",
    "the Wumplet team",
    "for Wumplet and ZARNFrame",
    "",
    "Sprites, logo and backdrops",
    "drawn in code by",
    "the Wumplet asset maker",
    "",
    "PNG files written and read",
    "by ZARNFrame",
    kSeparator,

    "Font",
    "",
    "The game's bitmap font",
    "in two weights",
    "",
    "Glyphs rasterised",
    "by the Wumplet asset maker",
    "",
    "Laid out for ZARNFrame",
    "by the Wumplet team",
    kSeparator,

    "Audio",
    "",
    "the Wumplet team",
    "",
    "Jumps, kicks and blasts,",
    "stomps, shields and jingles",
    "synthesised in code by",
    "the Wumplet asset maker",
    "",
    "Played through ZARNFrame",
    kSeparator,

    "Music",
    "",
    "the Wumplet team",
    "",
    "\"Overworld\" composed",
    "in code by",
    "the Wumplet asset maker",
    "One loop for every run",
    "",
    "Encoded by the asset maker",
    "Streamed by ZARNFrame",
    kSeparator,

    "Special Thanks",
    "",
    "Everyone who tried",
    "the early builds",
    "Everyone who reported",
    "a bug or an idea",
    "",
    "Everyone who chased",
    "a best five",
    "Everyone who shared",
    "an online score",
    "Our families and friends",
    "",
    "And you, for playing Wumplet!",
    kSeparator,
};

}  // namespace

// CreditLast is the index of the last line, not a count. Once index 1023 is filled further lines
// are dropped silently, but every call still rewinds the scroll and the background.
void MyGame::AddCredits(std::string line)
{
    if (CreditLast < kMaxLine) {
        CreditLast++;
        CreditLines[CreditLast] = line;
    }
    CreditScroll = 0;
    CreditPhase = 0;
}

void MyGame::AddDefaultCredits()
{
    // AddCredits increments before it stores, so starting from -1 puts the first line at index 0.
    CreditLast = -1;
    for (const char* line : kDefaultCredits) AddCredits(line);
}

static void CloseCredits(MyGame& g)
{
    g.Overlay = OverlayNone;
    g.LockKeys();
    g.PlaySFX(SoundConfirm);
}

void MyGame::Credits()
{
    AddPlatBG();

    // Closing: any confirm or back input, once the one that opened the screen has been let go.
    bool allReleased = IsReleased(Joy(VKeyStart)) && IsReleased(Joy(VKeyButton1)) && IsReleased(Joy(VKeyBack)) &&
                       IsReleased(Joy(VKeyButton2));
    // The latch clears only in an update where all four inputs are up together; until then it also
    // holds back Escape and Enter.
    if (allReleased) KeyLatch[LatchClose] = 0;
    bool close = IsPressed(Joy(VKeyStart)) || IsPressed(Joy(VKeyButton1)) || IsPressed(Joy(VKeyBack)) || IsPressed(Joy(VKeyButton2)) ||
                 PlayKey(KeySlotEscape) || PlayKey(KeySlotEnter);
    if (close && KeyLatch[LatchClose] == 0) CloseCredits(*this);
    // Each of the ten pointers has its own latch, so one finger still down from before does not
    // stop another from closing the screen. Closing does not return: the rest of this update is
    // still drawn.
    for (int p = 0; p < 10; p++) {
        if (!TouchDown(p)) KeyLatch2[PointerLatchFirst + p] = 0;
        else if (KeyLatch2[PointerLatchFirst + p] == 0) CloseCredits(*this);
    }

    CreditScroll -= 0.75f;
    // Any direction speeds the scroll from 0.75 to 2.25 units per update and none turns it back; a
    // line step of 36 then takes 16 updates instead of 48.
    if (IsPressed(Joy(VKeyUp)) || IsPressed(Joy(VKeyRight)) || IsPressed(Joy(VKeyDown)) || IsPressed(Joy(VKeyLeft)))
        CreditScroll -= 1.5f;
    // The restart is unseen. At the limit the last line has b = 4 * 36 - 288 = -144, and after it
    // the first line has b = 144; both lie beyond the 133 units where the fade ends.
    if (CreditScroll < -kLineStep * CreditLast - 288) CreditScroll = 0;

    // Forty lines weaving on Lissajous paths behind the text.
    ResetDraw();
    SetSize(1.4f);
    const float k = 0.025f;
    CreditPhase += 10;
    SetLineThickness(2);
    // The extra 64 lets the paths swing 32 units past each screen edge, so line ends can leave the
    // view.
    float hw = (ScrW + 64) / 2, hh = (ScrH + 64) / 2;
    for (int p = 0; p < 80; p += 2) {
        // p ends at 78, so these depths stop at 0.65, short of the text's 0.8.
        SetDepth(p / 120.0f);
        InkRot(5 * p);
        Line(ScrW / 2 + Sin((30 * p + CreditPhase) * k) * hw,
             ScrH / 2 + Cos((30 * p + CreditPhase) * 1.6f * k) * hh,
             ScrW / 2 + Sin((60 * p + CreditPhase) * 2 * k) * hw,
             ScrH / 2 + Cos((60 * p + CreditPhase) * 1.3f * k) * hh);
    }

    SetDepth(0.8f);
    // Keeps the loop inside the list whatever CreditLast holds; at -1, an empty list, nothing is
    // drawn.
    int last = CreditLast < kMaxLine ? CreditLast : kMaxLine;
    for (int p = 0; p <= last; p++) {
        float b = (p + 4) * kLineStep + CreditScroll;
        // The value passes 1 inside about 89 units and is capped below. At b = 100 it is 0.75;
        // from about 133 it is zero or less and the line is skipped.
        float a = 3 - 0.0225f * Abs(b);
        if (a <= 0) continue;
        if (a > 1) a = 1;
        // The floor of 0.5 makes the offset 2 * b * f equal b near the centre. At b = 100, f is 1
        // and the offset 200; at b = -120 it is -288, as f is never negative and b keeps the sign.
        float f = Abs(0.01f * b);
        if (f < 0.5f) f = 0.5f;
        float y = ScrH / 2 + 2 * b * f;
        // The three channels run 120 degrees apart, so neighbouring lines differ in hue; steps of
        // 20 and 30 degrees repeat after 18 and 12 lines.
        SetGradient(Sin(20 * p) * 150 + 190, Sin(20 * p + 120) * 150 + 190, Sin(20 * p + 240) * 150 + 190, a,
                    Sin(30 * p) * 150 + 255, Sin(30 * p + 120) * 150 + 255, Sin(30 * p + 240) * 150 + 255, a);
        Text(ScrW / 2, y, CreditLines[p], AlignCentre);
    }

    // Drops the gradient and size left from the credit lines, so the corner texts do not inherit
    // the last line's fade.
    ResetDraw();
    SetDepth(0.9f);
    SetSize(0.75f);
    Text(ScrW - 24, 24, fstr("Plays %i", Settings[SettingRunsStarted]), AlignRight);
    Text(ScrW - 24, ScrH - 48, fstr("Real %ix%i", WindowWidth, WindowHeight), AlignRight);
    // The casts are needed because %i reads an int from the variable arguments, while the canvas
    // size is not held as one.
    Text(ScrW - 24, ScrH - 24, fstr("Virtual %ix%i", (int)ScrW, (int)ScrH), AlignRight);
}

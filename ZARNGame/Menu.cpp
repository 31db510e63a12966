// Menu.cpp: the title page with its four round entries and the difficulty page with its list.
//
// Immediate mode: each update reads input, reacts and draws. One press acts once: whatever acts
// calls LockKeys, and each latch is cleared here only after its own input has been let go.
#include "MyGame.h"

namespace {

const char* const SupportLine = "Support: the Wumplet team";

void DrawSupportLine(MyGame& g)
{
    g.ResetDraw();
    g.SetSize(0.5f);
    g.SetCol(255, 255, 255, 0.6f);
    g.Text(g.ScrW - 8, g.ScrH - 16, SupportLine, AlignRight);
}


// ---- Title page ---------------------------------------------------------------------------------

// One round entry of the title page.
struct TitleSpot {
    int id;
    float x;
    float radius[2];          // pointer radius: normal, highlighted
    float labelDrop[2];
    const char* label;
    int frame;
};

// Confirm and back as the title page reads them; a setting swaps the two.
struct TitleKeys {
    bool confirm;
    bool back;
};

TitleKeys ReadTitleKeys(MyGame& g)
{
    TitleKeys k{g.Joy(VKeyStart) > InputPressed || g.Joy(VKeyButton1) > InputPressed, g.Joy(VKeyButton2) > InputPressed};
    if (g.Settings[SettingSwapConfirm] == 1) {
        bool was = k.confirm;
        k.confirm = k.back;
        k.back = was;
    }
    return k;
}

// The quit key leaves the game from the title page, once it has been let go since the last lock.
void TitleQuitKey(MyGame& g)
{
    if (!g.PlayKey(KeySlotEscape)) g.KeyLatch[LatchQuit] = 0;
    else if (g.KeyLatch[LatchQuit] == 0) g.QuitRequested = 1;
}

void DrawTitleSpot(MyGame& g, const TitleSpot& e, float y, int hl)
{
    g.ResetDraw();
    if (e.id == EntryStart) {
        float r = hl ? 80 : 64;
        float alpha = hl ? 0.75f : 0.5f;
        g.SetGradient(100, 255, 100, alpha, 0, 150, 0, alpha);
        g.Depth(0.25f);
        g.Circle(e.x, y, r);
        g.SetRot(90);
        g.SetGradient(120, 255, 120, alpha, 80, 180, 80, alpha);
        g.Depth(0.5f);
        g.Tri_Fix(e.x, y, 0.85f * r, 0.85f * r, 0.25f);
    } else if (e.id == EntryOptions) {
        g.SetSize(hl ? 1.5f : 1.0f);
        g.SetRot(-g.GearAngle);
        g.Depth(0.25f);
        g.DrawImg(ImageIcons, e.x, y, IconGearRing);
        g.SetRot(g.GearAngle);
        g.Depth(0.5f);
        g.DrawImg(ImageIcons, e.x, y, IconGearCog);
        if (hl) g.GearAngle = (g.GearAngle + 1) % 360;
    } else {
        g.SetSize(hl ? 1.5f : 1.0f);
        g.Depth(0.25f);
        g.DrawImg(ImageIcons, e.x, y, e.frame);
    }
    if (e.label) {
        g.ResetDraw();
        g.Depth(0.75f);
        g.SetSize(hl ? 1.0f : 0.75f);
        g.Text(e.x, y + e.labelDrop[hl], e.label, AlignCentre);
    }
}

// Keys act on the highlighted entry only: left and right move the highlight, confirm reports true.
bool TitleSpotKeys(MyGame& g, const TitleSpot& e, bool confirm)
{
    int moveTo = g.TitleCursor;
    if (g.Joy(VKeyLeft) > InputPressed && g.KeyLatch[LatchRepeat] == 0)
        moveTo = e.id == EntryCredits ? EntryOptions : e.id - 1;
    else if (g.Joy(VKeyRight) > InputPressed && g.KeyLatch[LatchRepeat] == 0)
        moveTo = e.id == EntryOptions ? EntryQuit : e.id + 1;
    if (moveTo != g.TitleCursor) {
        g.TitleCursor = moveTo;
        g.LockKeys();
        g.PlaySFX(SoundMove, 1);
    }
    return confirm && g.KeyLatch[LatchConfirm] == 0;
}

// A first press on an entry highlights it; a press on the highlighted entry reports true.
bool TitleSpotPointer(MyGame& g, const TitleSpot& e, float y, int hl)
{
    int pointer = g.MouseIn_Radius(e.x, y, e.radius[hl]);
    if (pointer <= 0 || !g.MouseDown(pointer - 1) || g.KeyLatch2[pointer] != 0) return false;
    if (hl) return true;
    g.TitleCursor = e.id;
    g.LockKeys();
    g.PlaySFX(SoundMove, 1);
    return false;
}

void ActOnTitleSpot(MyGame& g, int id)
{
    if (id == EntryQuit) {
        g.QuitRequested = 1;
        return;
    }
    if (id == EntryStart) {
        g.MenuPage = MenuDifficultyPage;
    } else if (id == EntryOptions) {
        g.Overlay = OverlayOptions;
        g.OptionCursor = 0;
        g.OptionScroll = 0;
        g.Settings[SettingDebugStats] = g.ShowStats;
    } else {
        g.Overlay = OverlayCredits;
    }
    g.LockKeys();
    g.PlaySFX(SoundConfirm);
}

void ReleaseTitleLatches(MyGame& g, const TitleKeys& keys)
{
    if (!keys.confirm) g.KeyLatch[LatchConfirm] = 0;
    if (!keys.back) g.KeyLatch[LatchBack] = 0;
    if (g.Joy(VKeyLeft) < InputReleased && g.Joy(VKeyRight) < InputReleased) g.KeyLatch[LatchRepeat] = 0;
    for (int p = 0; p < 10; p++)
        if (!g.MouseDown(p)) g.KeyLatch2[PointerLatchFirst + p] = 0;
}

// ---- Difficulty list ----------------------------------------------------------------------------

// Where the rows of the list sit: the row spacing, the y of the chosen row and the text size.
struct ListLayout {
    float spacing;
    float focusY;
    float textSize;
};

// Lays the list out for the canvas and eases its scroll toward the chosen row.
ListLayout LayOutList(MyGame& g)
{
    ListLayout lay{46, g.ScrH - 128, 1.0f};
    float t = lay.focusY - (g.Settings[SettingDifficulty] - DifficultyEasy) * 46;
    if (g.ScrH > g.ScrW) {
        lay.focusY = g.ScrH - 180;
        lay.spacing = 58;
        lay.textSize = 1.2f;
        t -= 64;
    }
    g.MenuScroll = g.MenuScroll - (g.MenuScroll - t) / 4;
    return lay;
}

// A row's look: its hue, and the fade of rows away from the chosen one (below 0: not drawn).
float RowHue(int i) { return i == 0 ? 220 : i == 1 ? 120 : i == 2 ? 0 : (i + 4) * 50; }

float RowFade(const ListLayout& lay, float y)
{
    float d = lay.spacing;
    float distance = lay.focusY - y < 0 ? y - lay.focusY : lay.focusY - y;
    if (distance >= 2.4f * d) return -1;
    if (distance > 1.2f * d) return 1 - (distance - 1.2f * d) / (1.2f * d);
    return 1;
}

// A press on a row that is not chosen chooses it; a press on the chosen row reports true.
bool RowPointer(MyGame& g, int i, float y, bool selected)
{
    bool hit = g.MouseIn_Centered(228, y, 256, 32) && g.AnyPointerDown && g.KeyLatch2[PointerLatchList] == 0;
    if (!hit) return false;
    g.KeyLatch2[PointerLatchList] = 1;
    if (selected) return true;
    g.Settings[SettingDifficulty] = DifficultyEasy + i;
    g.PlaySFX(SoundConfirm);
    g.ScorePanelPage = PanelTopFive;
    g.ScorePanelTimer = 0;
    return false;
}

void DrawRowLabel(MyGame& g, const std::string& choices, const std::string& descriptions, int i, float y,
                  float fade, bool selected, float z)
{
    float hue = RowHue(i);
    g.SetRot(90);
    g.InkRot(hue, 0.5f, 1);
    g.SetAlpha(0.3f * fade);
    g.Tri(116, y, 32, 16);

    g.SetRot(0);
    g.InkRot(hue, 0.8f, 1.5f);
    g.SetAlpha(fade);
    g.SetSize(selected ? 1.3f * z : z);
    g.Text(selected ? 132 : 100, y, g.Trim(g.Split(choices, '|', i + 1)), AlignLeft);

    // The one-line description sits just under the chosen row.
    if (selected) {
        std::string line = g.Split(descriptions, '|', i + 1);
        if (line != "-=+=-") {
            g.SetCol(255, 255, 255, 0.8f * fade);
            g.SetSize(0.45f * z);
            g.Text(134, y + 24 * z, g.Trim(line), AlignLeft);
        }
    }
}

// Draws row i and reacts to a press on it; true when the press confirms the chosen row.
bool ListRow(MyGame& g, const std::string& choices, const std::string& descriptions, int i,
             const ListLayout& lay)
{
    float y = (float)(int)(g.MenuScroll + i * lay.spacing);
    float fade = RowFade(lay, y);
    if (fade < 0) return false;
    bool selected = g.Settings[SettingDifficulty] == DifficultyEasy + i;

    g.ResetDraw();
    g.InkRot(RowHue(i), 0.5f, 0.5f);
    g.SetAlpha((selected ? 0.7f : 0.3f) * fade);
    g.Rect(228, y, 256, 32);
    bool confirm = RowPointer(g, i, y, selected);
    DrawRowLabel(g, choices, descriptions, i, y, fade, selected, lay.textSize);
    return confirm;
}

bool ListConfirmKey(MyGame& g)
{
    if (g.Joy(VKeyButton1) < InputReleased && g.Joy(VKeyStart) < InputReleased) g.KeyLatch[LatchConfirm] = 0;
    bool held = g.Joy(VKeyButton1) > InputPressed || g.Joy(VKeyStart) > InputPressed;
    if (held && !g.PlayKey(KeySlotEscape) && g.KeyLatch[LatchConfirm] == 0) {
        g.LockKeys();
        return true;
    }
    return false;
}

// Moves the choice by step with its sound; held directions speed up.
void StepChoice(MyGame& g, int step, float pitch)
{
    g.KeyLatch[LatchRepeat] = g.KeyLatch[LatchRepeatDelay];
    g.KeyLatch[LatchRepeatDelay] -= 6;
    g.Settings[SettingDifficulty] += step;
    g.PlaySFX(SoundMove, pitch);
    g.ScorePanelPage = PanelTopFive;
    g.ScorePanelTimer = 0;
}

// Held directions repeat after 24, 18, 12, 6 and then every 3 updates; the choice wraps around.
void NavigateList(MyGame& g, int n)
{
    g.KeyLatch[LatchRepeat]--;
    if (g.KeyLatch[LatchRepeat] < 0) g.KeyLatch[LatchRepeat] = 0;
    if (g.KeyLatch[LatchRepeatDelay] <= 2) g.KeyLatch[LatchRepeatDelay] = 3;
    if (g.Joy(VKeyUp) < 0.25f && g.Joy(VKeyRight) < 0.25f && g.Joy(VKeyDown) < 0.25f && g.Joy(VKeyLeft) < 0.25f) {
        g.KeyLatch[LatchRepeat] = 0;
        g.KeyLatch[LatchRepeatDelay] = 24;
    }
    bool back = g.Joy(VKeyUp) > InputPressed || g.Joy(VKeyLeft) > InputPressed;
    if (back && g.KeyLatch[LatchRepeat] == 0) StepChoice(g, -1, 1.2f);
    bool on = g.Joy(VKeyDown) > InputPressed || g.Joy(VKeyRight) > InputPressed;
    if (on && g.KeyLatch[LatchRepeat] == 0) StepChoice(g, 1, 0.8f);
    if (g.Settings[SettingDifficulty] < DifficultyEasy) g.Settings[SettingDifficulty] = n;
    if (g.Settings[SettingDifficulty] > n) g.Settings[SettingDifficulty] = DifficultyEasy;
}

// A run started by a key hides the on-screen pause button and moves the cursor out of the way.
void StartChosenRun(MyGame& g)
{
    g.PlaySFX(SoundConfirm);
    g.GameMode = ModeStartRun;
    g.Difficulty = g.Settings[SettingDifficulty];
    g.ShowPauseButton = 1;
    if (g.Joy(VKeyButton1) > InputPressed || g.Joy(VKeyStart) > InputPressed) {
        g.ShowPauseButton = 0;
        g.BumpCursor();
    }
}

// The back arrow in the corner, by pointer or by key, returns to the title page.
void ListBackButton(MyGame& g)
{
    g.ResetDraw();
    g.SetSize(2);
    g.SetCol(255, 200, 200, 0.75f);
    g.DrawImg(ImageOptionIcons, 32, 32, OptionIconBack);
    bool byPointer = g.AnyPointerDown && g.MouseIn_Centered(32, 32, 64, 64) && g.KeyLatch2[PointerLatchList] == 0;
    bool byKey = (g.Joy(VKeyButton2) > InputPressed || g.Joy(VKeyStart) > InputPressed) && g.KeyLatch[LatchBack] == 0;
    if (byPointer || byKey) {
        g.MenuPage = MenuTitlePage;
        g.LockKeys();
        g.PlaySFX(SoundConfirm);
    }
    if (g.Joy(VKeyButton2) < InputReleased && g.Joy(VKeyStart) < InputReleased) g.KeyLatch[LatchBack] = 0;
}

}  // namespace

void MyGame::DoMenu()
{
    Menu_Background();
    if (MenuPage == MenuTitlePage) {
        MenuZoom -= 0.1f;
        if (Settings[SettingMotionReduction] == 1) MenuZoom -= 5;
        Menu_Start();
        ScorePanelTimer = 0;
        ScorePanelSlide = 0;
        ScorePanelPage = PanelTopFive;
    }
    if (MenuPage == MenuDifficultyPage) {
        MenuZoom += 0.1f;
        if (Settings[SettingMotionReduction] == 1) MenuZoom += 5;
        Menu_Default("Easy|Normal|Hard",
                     "For learning the ropes|Just right|When you feel like a challenge");
        DisplayScoreboard();
    }
}

void MyGame::Menu_Background()
{
    FadeCLS(0, 0, 140, 8);
    ResetDraw();
    SetSize(2.25f);
    DrawImg(ImageMenuBack, ScrW / 2, ScrH / 2, 0);

    if (MenuZoom < 1) MenuZoom = 1;
    if (MenuZoom > 2) MenuZoom = 2;
    // The logo fits a 1024 x 512 box inside the canvas less 32 across and 196 down.
    float k = (ScrW - 32) / 1024;
    if (512 * k > ScrH - 196) k = (ScrH - 196) / 512;
    k = k / MenuZoom;
    SetSize(k);
    SetRot(0);
    DrawImg(ImageLogo, ScrW / 2, 256 * k + 16, 0);
}

void MyGame::Menu_Start()
{
    TitleQuitKey(*this);
    TitleKeys keys = ReadTitleKeys(*this);

    float y = ScrH - 96;
    float quitX = ScrW / 2 - 160;
    if (quitX < 128) quitX = 128;
    const TitleSpot spots[4] = {
        {EntryStart, ScrW / 2, {80, 96}, {64, 80}, "Start", -1},  // drawn as shapes
        {EntryQuit, quitX, {88, 64}, {0, 0}, nullptr, IconQuit},
        {EntryOptions, ScrW - 52, {48, 64}, {32, 48}, "Options", IconGearRing},
        {EntryCredits, 52, {48, 64}, {32, 48}, "Credits", IconCredits},
    };

    for (const TitleSpot& e : spots) {
        int hl = e.id == TitleCursor ? 1 : 0;
        DrawTitleSpot(*this, e, y, hl);
        bool activate = hl && TitleSpotKeys(*this, e, keys.confirm);
        if (TitleSpotPointer(*this, e, y, hl)) activate = true;
        if (activate) ActOnTitleSpot(*this, e.id);
    }

    ReleaseTitleLatches(*this, keys);
    DrawSupportLine(*this);
}

void MyGame::Menu_Default(std::string choices, std::string descriptions)
{
    int n = SplitCount(choices, '|');
    if (!AnyPointerDown) KeyLatch2[PointerLatchList] = 0;
    ListLayout lay = LayOutList(*this);

    bool confirm = false;
    for (int i = 0; i < n; i++)
        if (ListRow(*this, choices, descriptions, i, lay)) confirm = true;
    if (ListConfirmKey(*this)) confirm = true;
    NavigateList(*this, n);
    if (confirm) StartChosenRun(*this);

    ListBackButton(*this);
    DrawSupportLine(*this);
}

// Menu.cpp: the title page with its four round entries and the difficulty page with its list.
//
// Immediate mode: each update reads input, reacts and draws. One press acts once: whatever acts
// calls LockKeys, and each latch is cleared here only after its own input has been let go.
#include "MyGame.h"

namespace {

// A direction or button counts as pressed above this and as released below the other.
const float Pressed = 0.5f;
const float Released = 0.3f;

const char* const SupportLine = "Support: the Wumplet team";

enum TitleEntry { EntryCredits = -2, EntryQuit = -1, EntryStart = 0, EntryOptions = 1 };

void DrawSupportLine(MyGame& g)
{
    g.ResetDraw();
    g.SetSize(0.5f);
    g.SetCol(255, 255, 255, 0.6f);
    g.Text(g.ScrW - 8, g.ScrH - 16, SupportLine, 2);
}

}  // namespace

void MyGame::DoMenu()
{
    Menu_Background();
    if (MenuPage == 0) {
        MenuZoom -= 0.1f;
        if (Settings[SettingMotionReduction] == 1) MenuZoom -= 5;
        Menu_Start();
        ScorePanelTimer = 0;
        ScorePanelSlide = 0;
        ScorePanelPage = 0;
    }
    if (MenuPage == 1) {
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
    DrawImg(53, ScrW / 2, ScrH / 2, 0);

    if (MenuZoom < 1) MenuZoom = 1;
    if (MenuZoom > 2) MenuZoom = 2;
    // The logo fits a 1024 x 512 box inside the canvas less 32 across and 196 down.
    float k = (ScrW - 32) / 1024;
    if (512 * k > ScrH - 196) k = (ScrH - 196) / 512;
    k = k / MenuZoom;
    SetSize(k);
    SetRot(0);
    DrawImg(54, ScrW / 2, 256 * k + 16, 0);
}

void MyGame::Menu_Start()
{
    if (!PlayKey(99)) KeyLatch[99] = 0;
    else if (KeyLatch[99] == 0) QuitRequested = 1;

    bool confirm = Joy(8) > Pressed || Joy(10) > Pressed;
    bool back = Joy(11) > Pressed;
    if (Settings[SettingSwapConfirm] == 1) {
        bool was = confirm;
        confirm = back;
        back = was;
    }

    float y = ScrH - 96;
    float quitX = ScrW / 2 - 160;
    if (quitX < 128) quitX = 128;

    struct Entry {
        int id;
        float x;
        float radius[2];      // pointer radius: normal, highlighted
        float labelDrop[2];
        const char* label;
        int frame;
    } entries[4] = {
        {EntryStart, ScrW / 2, {80, 96}, {64, 80}, "Start", -1},
        {EntryQuit, quitX, {88, 64}, {0, 0}, nullptr, 1},
        {EntryOptions, ScrW - 52, {48, 64}, {32, 48}, "Options", 3},
        {EntryCredits, 52, {48, 64}, {32, 48}, "Credits", 5},
    };

    for (const Entry& e : entries) {
        int hl = e.id == TitleCursor ? 1 : 0;

        // Draw.
        ResetDraw();
        if (e.id == EntryStart) {
            float r = hl ? 80 : 64;
            float alpha = hl ? 0.75f : 0.5f;
            SetGradient(100, 255, 100, alpha, 0, 150, 0, alpha);
            Depth(0.25f);
            Circle(e.x, y, r);
            SetRot(90);
            SetGradient(120, 255, 120, alpha, 80, 180, 80, alpha);
            Depth(0.5f);
            Tri_Fix(e.x, y, 0.85f * r, 0.85f * r, 0.25f);
        } else if (e.id == EntryOptions) {
            SetSize(hl ? 1.5f : 1.0f);
            SetRot(-GearAngle);
            Depth(0.25f);
            DrawImg(50, e.x, y, 3);
            SetRot(GearAngle);
            Depth(0.5f);
            DrawImg(50, e.x, y, 4);
            if (hl) GearAngle = (GearAngle + 1) % 360;
        } else {
            SetSize(hl ? 1.5f : 1.0f);
            Depth(0.25f);
            DrawImg(50, e.x, y, e.frame);
        }
        if (e.label) {
            ResetDraw();
            Depth(0.75f);
            SetSize(hl ? 1.0f : 0.75f);
            Text(e.x, y + e.labelDrop[hl], e.label, 1);
        }

        // Hit test.
        int pointer = MouseIn_Radius(e.x, y, e.radius[hl]);

        // React: keys act on the highlighted entry only.
        bool activate = false;
        if (hl) {
            int moveTo = TitleCursor;
            if (Joy(3) > Pressed && KeyLatch[5] == 0) moveTo = e.id == EntryCredits ? EntryOptions : e.id - 1;
            else if (Joy(1) > Pressed && KeyLatch[5] == 0) moveTo = e.id == EntryOptions ? EntryQuit : e.id + 1;
            if (moveTo != TitleCursor) {
                TitleCursor = moveTo;
                LockKeys();
                PlaySFX(99, 1);
            }
            if (confirm && KeyLatch[10] == 0) activate = true;
        }
        if (pointer > 0 && MouseDown(pointer - 1) && KeyLatch2[pointer] == 0) {
            if (hl) {
                activate = true;
            } else {
                TitleCursor = e.id;
                LockKeys();
                PlaySFX(99, 1);
            }
        }
        if (activate) {
            if (e.id == EntryQuit) {
                QuitRequested = 1;
                continue;
            }
            if (e.id == EntryStart) {
                MenuPage = 1;
            } else if (e.id == EntryOptions) {
                Overlay = OverlayOptions;
                OptionCursor = 0;
                OptionScroll = 0;
                Settings[SettingDebugStats] = ShowStats;
            } else {
                Overlay = OverlayCredits;
            }
            LockKeys();
            PlaySFX(98);
        }
    }

    if (!confirm) KeyLatch[10] = 0;
    if (!back) KeyLatch[11] = 0;
    if (Joy(3) < Released && Joy(1) < Released) KeyLatch[5] = 0;
    for (int p = 0; p < 10; p++)
        if (!MouseDown(p)) KeyLatch2[p + 1] = 0;

    DrawSupportLine(*this);
}

void MyGame::Menu_Default(std::string choices, std::string descriptions)
{
    int n = SplitCount(choices, '|');
    float d = 46, b = ScrH - 128, z = 1.0f;
    if (!AnyPointerDown) KeyLatch2[0] = 0;

    float t = b - (Settings[SettingDifficulty] - 1) * 46;
    if (ScrH > ScrW) {
        b = ScrH - 180;
        d = 58;
        z = 1.2f;
        t -= 64;
    }
    MenuScroll = MenuScroll - (MenuScroll - t) / 4;

    bool confirm = false;
    for (int i = 0; i < n; i++) {
        float y = (float)(int)(MenuScroll + i * d);
        float distance = b - y < 0 ? y - b : b - y;
        if (distance >= 2.4f * d) continue;
        float fade = 1;
        if (distance > 1.2f * d) fade = 1 - (distance - 1.2f * d) / (1.2f * d);
        float hue = i == 0 ? 220 : i == 1 ? 120 : i == 2 ? 0 : (i + 4) * 50;
        bool selected = Settings[SettingDifficulty] == i + 1;

        ResetDraw();
        InkRot(hue, 0.5f, 0.5f);
        SetAlpha((selected ? 0.7f : 0.3f) * fade);
        Rect(228, y, 256, 32);

        if (MouseIn_Centered(228, y, 256, 32) && AnyPointerDown && KeyLatch2[0] == 0) {
            KeyLatch2[0] = 1;
            if (!selected) {
                Settings[SettingDifficulty] = i + 1;
                PlaySFX(98);
                ScorePanelPage = 0;
                ScorePanelTimer = 0;
            } else {
                confirm = true;
            }
        }

        SetRot(90);
        InkRot(hue, 0.5f, 1);
        SetAlpha(0.3f * fade);
        Tri(116, y, 32, 16);

        SetRot(0);
        InkRot(hue, 0.8f, 1.5f);
        SetAlpha(fade);
        SetSize(selected ? 1.3f * z : z);
        Text(selected ? 132 : 100, y, Trim(Split(choices, '|', i + 1)), 0);

        // The one-line description sits just under the chosen row.
        if (selected) {
            std::string line = Split(descriptions, '|', i + 1);
            if (line != "-=+=-") {
                SetCol(255, 255, 255, 0.8f * fade);
                SetSize(0.45f * z);
                Text(134, y + 24 * z, Trim(line), 0);
            }
        }
    }

    if (Joy(10) < Released && Joy(8) < Released) KeyLatch[10] = 0;
    if ((Joy(10) > Pressed || Joy(8) > Pressed) && !PlayKey(99) && KeyLatch[10] == 0) {
        LockKeys();
        confirm = true;
    }

    // Held directions repeat after 24, 18, 12, 6 and then every 3 updates.
    KeyLatch[5]--;
    if (KeyLatch[5] < 0) KeyLatch[5] = 0;
    if (KeyLatch[6] <= 2) KeyLatch[6] = 3;
    if (Joy(0) < 0.25f && Joy(1) < 0.25f && Joy(2) < 0.25f && Joy(3) < 0.25f) {
        KeyLatch[5] = 0;
        KeyLatch[6] = 24;
    }
    if ((Joy(0) > Pressed || Joy(3) > Pressed) && KeyLatch[5] == 0) {
        KeyLatch[5] = KeyLatch[6];
        KeyLatch[6] -= 6;
        Settings[SettingDifficulty]--;
        PlaySFX(99, 1.2f);
        ScorePanelPage = 0;
        ScorePanelTimer = 0;
    }
    if ((Joy(2) > Pressed || Joy(1) > Pressed) && KeyLatch[5] == 0) {
        KeyLatch[5] = KeyLatch[6];
        KeyLatch[6] -= 6;
        Settings[SettingDifficulty]++;
        PlaySFX(99, 0.8f);
        ScorePanelPage = 0;
        ScorePanelTimer = 0;
    }
    if (Settings[SettingDifficulty] < 1) Settings[SettingDifficulty] = n;
    if (Settings[SettingDifficulty] > n) Settings[SettingDifficulty] = 1;

    if (confirm) {
        PlaySFX(98);
        GameMode = ModeStartRun;
        Difficulty = Settings[SettingDifficulty];
        ShowPauseButton = 1;
        if (Joy(10) > Pressed || Joy(8) > Pressed) {
            ShowPauseButton = 0;
            BumpCursor();
        }
    }

    ResetDraw();
    SetSize(2);
    SetCol(255, 200, 200, 0.75f);
    DrawImg(52, 32, 32, 0);
    bool backByPointer = AnyPointerDown && MouseIn_Centered(32, 32, 64, 64) && KeyLatch2[0] == 0;
    bool backByKey = (Joy(11) > Pressed || Joy(8) > Pressed) && KeyLatch[11] == 0;
    if (backByPointer || backByKey) {
        MenuPage = 0;
        LockKeys();
        PlaySFX(98);
    }
    if (Joy(11) < Released && Joy(8) < Released) KeyLatch[11] = 0;

    DrawSupportLine(*this);
}

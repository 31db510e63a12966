// Modes.cpp: the mode and overlay dispatcher, the asset loader, the pause trigger, the end-of-run
// banner and the two resets (FlushGame, LockKeys).
//
// Two small numbers drive every update: GameMode picks the screen and Overlay covers it. While an
// overlay is open the mode underneath stands still; particles keep moving in every mode.
#include "MyGame.h"

#include <cstring>

// ---- Dispatcher --------------------------------------------------------------------------------

void MyGame::LoopTarget()
{
    if (Overlay == OverlayNone) {
        switch (GameMode) {
        case ModeMenu:
            // The title menu draws first; the attribution line goes over it.
            DoMenu();
            ResetDraw();
            SetSize(1);
            Text(ScrW / 2, 16, std::string("Wumplet, a ZARNFrame game by the Wumplet team"), AlignCentre);
            break;
        case ModeBackToMenu:
            LoadMenu();
            break;
        case ModePlay:
            if (Paused == 0) {
                DoGame();
                Ingame();
            }
            // Tested again so the pause menu already shows in the update that asked for it.
            if (Paused == 1) PauseMenu();
            break;
        case ModeStartRun:
            LoadGame();
            break;
        default:
            break;
        }
    }
    switch (Overlay) {
    case OverlayOptions:
        Options();
        break;
    case OverlayCredits:
        Credits();
        break;
    case OverlayRedefineKeys:
        RedefineKeys();
        break;
    case OverlayNameEntry:
        EnterYourName();
        break;
    default:
        break;
    }
    DoParticles();
}

// Back to the menu after a run: the score is filed, the music stops and the jingle plays.
void MyGame::LoadMenu()
{
    // The finished run is filed in the scoreboards and saved before the music stops.
    HandleDefaultScoreboards();
    Save();
    StopMusic();
    PlaySFX(SoundJingle, 1.0f);
    EndReason = EndNone;
    GameMode = ModeMenu;
}

// ---- Asset loader ------------------------------------------------------------------------------

// The loader's image files, by step: the one list both the steps and the decode-ahead read.
struct LoaderImage {
    int step;
    int slot;
    const char* name;
    int sprite;  // a font's is the font loader's own 32
    bool font;
};
static const LoaderImage LoaderImages[] = {
    {1, ImageFont, "entplain", 32, true},
    {2, ImageFrameworkLogo, "ZARNLogo", 32, false},
    {43, ImageIcons, "icons", 64, false},
    {44, ImageParticles, "particles", 32, false},
    {46, ImageOptionIcons, "options", 32, false},
    {49, ImageMenuBack, "menu_back", 512, false},
    {50, ImageMenuFront, "menu_front", 512, false},
    {51, ImageLogo, "logo", 1024, false},
    {60, ImageSprites, "gfx", 32, false},
    {65, ImageTrees, "trees", 64, false},
    {67, ImageShieldGlow, "gfxb", 32, false},
};

// The loader's sound files, by step.
struct LoaderSound {
    int step;
    int sound;
};
static const LoaderSound LoaderSounds[] = {
    {3, SoundJingle},  {45, SoundMenuPop},      {47, SoundMove},       {48, SoundConfirm},
    {61, SoundKick},   {62, SoundJump},         {63, SoundStomp},      {64, SoundDeath},
    {66, SoundBlast},  {68, SoundShieldGained}, {69, SoundShieldLost},
};

void MyGame::PrefetchLoaderImages()
{
    for (const LoaderImage& im : LoaderImages) PrefetchImg(im.name, im.sprite);
}

bool MyGame::LoaderAction(int step)
{
    for (const LoaderImage& im : LoaderImages) {
        if (im.step != step) continue;
        if (im.font)
            LoadFont(im.slot, im.name);
        else
            LoadImg(im.slot, im.name, im.sprite);  // LoadImgFull is the same call
        return true;
    }
    for (const LoaderSound& s : LoaderSounds) {
        if (s.step != step) continue;
        LoadSFX(s.sound);
        return true;
    }
    switch (step) {
    case 4: PlaySFX(SoundJingle, 1.0f); return true;
    case 52: CreateBuffer(ImagePlatformBack, 1024); return true;
    case 53: MakePlatBG(); return true;
    case 54: SendScores(0); return true;
    default: return false;
    }
}

// One step per update. Steps 5 to 42 only keep the loading screen up; the first idle step past 60
// ends loading, so the loader always takes exactly 70 updates.
void MyGame::Loader()
{
    bool acted = LoaderAction(LoadStep);
    LoadStep += 1;
    LoadingScreen();
    if (LoadStep - 40 > 20 && !acted) LoadStep = 0;
}

// ---- Pause trigger ----------------------------------------------------------------------------

void MyGame::Ingame()
{
    ResetDraw();
    SetSize(1);
    SetCol(255, 255, 255, ShowPauseButton == 0 ? 0.0f : 0.4f);  // invisible, yet still pressable
    if (Button(ImageIcons, 32, 32, IconResume)) {
        Paused = 1;
        LockKeys();
        PauseCursor = PauseResume;
    }
    // After any LockKeys a new pause needs Enter and the pause key released first.
    if (PlayKey(KeySlotEnter) == 0 && IsReleased(Joy(VKeyStart))) KeyLatch[LatchPause] = 0;
    if ((PlayKey(KeySlotEscape) != 0 || IsPressed(Joy(VKeyStart))) && KeyLatch[LatchPause] == 0) {
        Paused = 1;
        PauseCursor = PauseResume;
        LockKeys();
    }
}

// ---- End of a run ------------------------------------------------------------------------------

void MyGame::EndGame(int code)
{
    if (EndReason != EndNone) return;  // the first ending wins; its words and timer stay
    EndReason = code;
    EndWords = code;
    EndTimer = 0;
}

void MyGame::BannerWords(int code, const char*& first, const char*& second)
{
    static const struct {
        int code;
        const char* first;
        const char* second;
    } words[] = {
        {EndQuit, "Quit", "Game"},          {EndLevelComplete, "Level", "Complete"},
        {EndWellDone, "Well", "Done"},      {EndTimeUp, "Time", "Up"},
        {EndWorldComplete, "World", "Complete"}, {EndBirdieSaved, "Birdie", "Saved"},
    };
    first = "Game";
    second = "Over";
    for (const auto& w : words)
        if (w.code == code) {
            first = w.first;
            second = w.second;
        }
}

// Runs after the mode in every update: counts the banner up while a run is ending, fades it out
// three times as fast over the menu, and keeps the keys locked while it shows.
void MyGame::EndBanner()
{
    if (EndReason != EndNone) {
        EndTimer += FrameFactor;
        if (EndTimer > 120) GameMode = ModeBackToMenu;
    }
    if (EndReason == EndNone && EndTimer > 0) {
        EndTimer -= 3 * FrameFactor;
        if (EndTimer < 0) EndTimer = 0;
    }
    if (EndTimer <= 0) return;

    bool still = Settings[SettingMotionReduction] == 1;  // motion reduction: full size at once, no slide
    ResetDraw();
    float r = 2 * EndTimer;
    if (r > 120) r = 120;
    float a = 3 * EndTimer;
    float alpha = EndTimer / 80 + 0.1f;
    if (alpha > 0.4f) alpha = 0.4f;
    if (still) {
        r = 240;
        a = 360;
        alpha = 0.4f;
    }

    LockKeys();
    KeyLatch[LatchRepeat] = 50;  // the menu's direction keys wait a little longer after the banner
    const char* first;
    const char* second;
    BannerWords(EndWords, first, second);

    float turn = EndReason != EndNone ? a : 360 - a;
    float cx = ScrW / 2, cy = ScrH / 2;
    SetCol(128, 128, 0, alpha);
    SetRot(turn);
    Rect(cx, cy, r * 12);
    SetCol(128, 64, 0);
    SetRot(-turn);
    Rect(cx, cy, r * 10);
    SetCol(0, 0, 0);
    SetRot(0);
    Rect(cx, cy, r * 8);

    ResetDraw();
    SetSize(1.5f);
    float s = (EndTimer - 20) * 32;
    if (s > 0 || still) s = 0;
    Text(ScrW * 0.4f - s, ScrH / 2 - 24, std::string(first), AlignCentre);
    Text(ScrW * 0.6f + s, ScrH / 2 + 24, std::string(second), AlignCentre);
}

// ---- Resets ------------------------------------------------------------------------------------

void MyGame::FlushGame()
{
    Paused = 0;
    EndReason = EndNone;
    EndTimer = 0;
    memset(Enemies, 0, sizeof Enemies);
    memset(World, 0, WorldUsed * sizeof World[0]);
    memset(Trail, 0, sizeof Trail);
    memset(Particles, 0, sizeof Particles);

    // The player block: position, motion, timers and the run's scoring.
    PlayerX = PlayerY = PlayerVX = PlayerVY = 0;
    Facing = AnimPhase = GroundTimer = 0;
    PlayerScreenX = PlayerScreenY = 0;
    DeathTimer = Spin = Invulnerable = 0;
    CamLead = CamLeadTarget = 0;
    Score = Combo = Lives = Shield = ShieldStep = ShieldNext = 0;
    SpawnCounter = BlastCursor = PopupCursor = 0;
    PlayerHurt = 0;

    CamX = CamY = CamTargetX = CamTargetY = 0;
    // The trees of a run's first step move by the last delta; one left from the run before would
    // make the run depend on it.
    CamPrevX = CamPrevY = CamDeltaX = CamDeltaY = 0;
}

void MyGame::LockKeys()
{
    for (int i = 0; i < LatchCount; i++) {
        KeyLatch[i] = 1;
        KeyLatch2[i] = 1;
    }
}

// Level.cpp: the start of a run, the ring of 36 ground columns, the camera easing and the tiled
// background of the overlay screens.
//
// The ring wraps: column 35 is followed by column 0, so positions are stored unwrapped and every
// drawing pass takes them modulo the ring's 4608 units.
#include "MyGame.h"

void MyGame::LoadGame()
{
    Settings[SettingRunsStarted] += 1;
    PlayMusic("overworld.ogg");
    StartRun();
}

void MyGame::StartRun()
{
    FlushGame();
    PlayerX = 0;
    PlayerY = 0;
    Facing = 1;
    Lives = 3;
    CamLead = ScrW * 0.5f;
    CamLeadTarget = ScrW * 0.5f;

    ShieldStep = 1000;
    if (Difficulty == DifficultyNormal) ShieldStep = 2500;
    if (Difficulty == DifficultyHard) ShieldStep = 5000;
    ShieldNext = ShieldStep;
    Shield = Difficulty == DifficultyHard ? 0 : 1;  // Hard starts bare
    GetLev();
    for (int q = 0; q < TreeCount; q++) {
        float* tree = &World[TreeBase + WorldRecordFields * q];
        tree[TreeFrame] = (float)Rand(0, TreeFrameLast);
        tree[TreeX] = Rnd(-256, ScrW + 256);
    }
    GameMode = ModePlay;
}

// Solid runs of 6 to 9 columns (the first 6 to 10) alternate with two-column gaps. The ends of the
// ring stay solid so no gap straddles the seam; a gap reaching column 33 is cut to column 32.
void MyGame::GetLev()
{
    EnemyCount = 20;
    int n = Rand(6, 10);
    int a = 2;
    for (int i = 0; i < RingColumns; i++) {
        World[i] = ColumnSolid;
        n = n - 1;
        if (n < 0) a = a - 1;
        if (a < 0) {
            n = Rand(5, 8);
            a = 2;
        }
        if (n < 0 && 3 < i && i <= 32) World[i] = ColumnGap;
    }
    for (int k = 0; k < EnemyRecords && k < EnemyCount; k++) Enemies[k * EnemyFields + EType] = EnemyFree;
}

void MyGame::Scroll(float d)
{
    CamPrevX = CamX;
    CamPrevY = CamY;
    CamX = CamX - (CamX - CamTargetX) / d;
    CamY = CamY - (CamY - CamTargetY) / d;
    CamDeltaX = CamPrevX - CamX;
    CamDeltaY = CamPrevY - CamY;
    if (Abs(CamX - CamTargetX) < 0.6f) CamX = CamTargetX;
    if (Abs(CamY - CamTargetY) < 0.6f) CamY = CamTargetY;
}

// The backdrop tile of the icons sheet, 16 by 16 times over the 1024-unit buffer.
void MyGame::MakePlatBG()
{
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) BufferTile(ImagePlatformBack, ImageIcons, i * 64, j * 64, IconBackdropTile);
}

// Two copies of the tile buffer creep upward and jump back by exactly one tile, so the motion
// never shows a seam.
void MyGame::AddPlatBG()
{
    SetCLSRot(Mills() / 64, 0, 50);
    ResetDraw();
    Alpha(0.3f);
    int s = (Mills() / 32) % 64;
    if (s < 0) s += 64;
    DrawImg(ImagePlatformBack, ScrW / 2, ScrH / 2 - s - 512, 0);
    DrawImg(ImagePlatformBack, ScrW / 2, ScrH / 2 - s + 512, 0);
}

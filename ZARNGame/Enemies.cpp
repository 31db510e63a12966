// Enemies.cpp: walkers, shells and bombs, their spawning and ground support, the bomb blasts, the
// hurt resolution and the shield award.
//
// Enemies live in columns (0 up to 36) and heights of 8 screen units; the player in world units.
// Every contact is tested in screen space, where both have just been drawn.
#include "MyGame.h"

#include <cmath>

namespace {
const int BlastFuse = 180, BlastLife = 60, BlastsLive = 30;

// Truncation toward zero that stays defined for any float the state may hold.
long long Trunc(float v)
{
    if (!(v == v)) return 0;
    if (v > 1e9f) return 1000000000LL;
    if (v < -1e9f) return -1000000000LL;
    return (long long)v;
}
}  // namespace

// The records a run uses, kept inside the table whatever EnemyCount holds.
int MyGame::EnemyLimit()
{
    if (!(EnemyCount > 0)) return 0;
    if (EnemyCount >= EnemyRecords) return EnemyRecords;
    return (int)EnemyCount;
}

// A kicked shell knocks out every live walker it overlaps on screen, 50 points each.
static void KnockWalkers(MyGame& g, int k, float sx)
{
    float* e = &g.Enemies[k * EnemyFields];
    int count = g.EnemyLimit();
    for (int j = 0; j < count; j++) {
        if (j == k) continue;
        float* o = &g.Enemies[j * EnemyFields];
        if (o[EType] < EnemyWalker || o[EType] > EnemyLiveLast) continue;
        if (g.Abs(e[EScreenX] - o[EScreenX]) >= 16 || g.Abs(o[EHeight] - e[EHeight]) >= 3.25f) continue;
        o[EFall] = -g.Rnd(0.5f, 0.9f);
        o[ESpin] = g.Rnd(3, 7);
        if (g.Rnd(0, 2) < 1) o[ESpin] = -g.Rnd(3, 7);
        o[EType] += EnemyKnockedOut;
        g.Gimme_Sizzly(50, g.CamX + sx, g.BaseY - 128);
        g.PlaySFX(SoundKick);
    }
}

// Walks the enemy along the ring and returns its screen x; a kicked shell knocks over walkers
// on the way.
static float MoveEnemy(MyGame& g, int k)
{
    float* e = &g.Enemies[k * EnemyFields];
    if (e[EGround] > 0 || e[EType] == EnemyShell) e[ECol] += e[ESpeed] * 0.5f * g.FrameFactor;
    e[EGround] -= 1;

    float sx = g.Mod(e[ECol] * MyGame::ColumnWidth - g.CamX, MyGame::RingWidth);
    if (sx > g.ScrW + 512) sx -= MyGame::RingWidth;
    if (sx < -128) sx += MyGame::RingWidth;
    if (e[EType] == EnemyShell) KnockWalkers(g, k, sx);

    if (e[ECol] < 0) e[ECol] += MyGame::RingColumns;
    else if (e[ECol] > MyGame::RingColumns) e[ECol] -= MyGame::RingColumns;
    sx = g.Mod(e[ECol] * MyGame::ColumnWidth - g.CamX, MyGame::RingWidth);
    if (sx < -128) sx += MyGame::RingWidth;
    return sx;
}

static bool MeetsPlayer(MyGame& g, const float* e, float sx)
{
    return g.Abs(g.PlayerY - e[EHeight]) < 5.25f && g.Abs(g.PlayerScreenX - sx) < 32 && e[EType] <= EnemyLiveLast &&
           g.DeathTimer == 0;
}

// The player touches a live enemy: walking into it hurts; only a falling player meeting a
// standing enemy stomps it, which this reports.
static bool Contact(MyGame& g, float* e, float sx)
{
    if (g.GroundTimer > 0) g.PlayerHurt = 1;
    if (!(g.PlayerVY > 0 && g.GroundTimer < 1 && e[EGround] > 0)) return false;
    e[ESpeed] = 0;
    if (e[EType] == EnemyShellWalker) {
        g.PlaySFX(SoundKick);
        e[ESpeed] = g.PlayerScreenX > sx ? -0.2f : 0.2f;  // kicked away from the player
        e[EType] = EnemyShell;
    }
    g.Combo += 1;
    g.PlaySFX(SoundStomp, 1 + g.Combo * 0.1f);
    g.Gimme_Sizzly((int)Trunc(g.Combo * g.Combo * 5), g.CamX + g.PlayerScreenX, g.BaseY - 96);
    if (e[EType] == EnemyWalker) {
        e[EType] = EnemyKnockedOut + EnemyWalker;
        e[EFall] = 0;
    }
    if (e[EType] == EnemyBombWalker) {
        e[EType] = EnemyLitBomb;
        e[EFall] = 0;
        e[ERot] = BlastFuse;
    }
    return true;
}

// Advances the walk cycle and picks the sprite frame of the enemy's kind.
static int AnimationFrame(MyGame& g, float* e)
{
    e[EAnim] += g.Rnd(0.1f, 0.3f);
    if (e[EAnim] >= EnemyWalkSteps) e[EAnim] -= EnemyWalkSteps;
    int step = (int)std::floor(e[EAnim]);
    int frame = FrameWalker + step;
    int type = (int)e[EType];
    if (type == EnemyShellWalker) frame = FrameShellWalker + step;
    if (type == EnemyBombWalker) frame = FrameBombWalker + step;
    if (type == EnemyShell) frame = FrameShell;
    const int knockedFirst = EnemyKnockedOut + EnemyWalker, knockedLast = EnemyKnockedOut + EnemyBombWalker;
    if (type >= knockedFirst && type <= knockedLast) frame = FrameKnockedOut + (type - knockedFirst);
    return frame;
}

// A lit bomb burns its fuse, blinks, and at the end hands its column to a blast slot.
static int BurnFuse(MyGame& g, float* e)
{
    e[ERot] -= 1;
    g.SetRot(0);
    if (e[ERot] < 1) {
        e[EType] = EnemyFree;
        g.BlastCursor += 1;
        g.PlaySFX(SoundBlast);
        if (g.BlastCursor > MyGame::BlastSlots - 1 || g.BlastCursor < 0) g.BlastCursor = 0;
        long long b = Trunc(g.BlastCursor);
        if (b < 0 || b >= MyGame::BlastSlots) b = 0;
        float* blast = &g.World[MyGame::BlastBase + WorldRecordFields * b];
        blast[BlastTimer] = BlastLife;
        blast[BlastColumn] = e[ECol];
    }
    return g.Mod(e[ERot], 30) < 15 ? FrameLitBombFlash : FrameLitBomb;  // blinks every 15 updates
}

static void DrawEnemy(MyGame& g, float* e, float sx)
{
    g.SetSize(e[ESpeed] < 0 ? -2 : 2, 2);
    e[EScreenX] = sx;
    int frame = AnimationFrame(g, e);
    if ((int)e[EType] == EnemyLitBomb) {
        frame = BurnFuse(g, e);
    } else {
        g.SetRot(e[ERot]);
        e[ERot] += e[ESpin];
    }
    g.DrawImg(ImageSprites, sx, g.BaseY + 8 * e[EHeight], frame);
}

// Gravity, up to a falling speed; an enemy fallen far below the ground is gone.
static void FallEnemy(float* e)
{
    e[EHeight] += e[EFall];
    if (e[EFall] < 0.8f) e[EFall] += 0.025f;
    if (e[EHeight] > 128) e[EType] = EnemyFree;
}

bool MyGame::EnemyPass(int& freeSlot)
{
    bool stomped = false;
    freeSlot = -1;
    ResetDraw();
    Depth(0.6f);
    int count = EnemyLimit();
    for (int k = 0; k < count; k++) {
        float* e = &Enemies[k * EnemyFields];
        if (e[EType] == EnemyFree) {
            freeSlot = k;  // the last free record wins
            continue;
        }
        float sx = MoveEnemy(*this, k);
        if (!stomped && MeetsPlayer(*this, e, sx) && Contact(*this, e, sx)) stomped = true;
        DrawEnemy(*this, e, sx);
        FallEnemy(e);
    }
    return stomped;
}

// At most one new enemy per update, dropped in from above on a column neither close to the player
// nor on the far side of the ring. A bomb comes after a quota of other spawns.
void MyGame::SpawnEnemy(int freeSlot)
{
    if (freeSlot < 0 || freeSlot >= EnemyLimit()) return;
    if (!(Rnd(0, 60) < 40)) return;
    int c = (int)Rnd(0, RingColumns);
    float d = Abs(WhichWayDoIGo(c * ColumnWidth, PlayerX, 0, RingWidth));
    if (!(d > 400 && d < 1600)) return;

    int type = Rand(-4, 2);
    SpawnCounter += 1;
    if ((Difficulty == DifficultyEasy && SpawnCounter > 40) ||
        (Difficulty == DifficultyNormal && SpawnCounter > 20) ||
        (Difficulty == DifficultyHard && SpawnCounter > 8) || SpawnCounter < 0) {
        type = EnemyBombWalker;
        SpawnCounter = 0;
    }
    if (type < EnemyWalker) type = EnemyWalker;

    float* e = &Enemies[freeSlot * EnemyFields];
    e[EType] = (float)type;
    e[ECol] = (float)c;
    e[EHeight] = -128;
    float speed;
    do speed = Rnd(-0.04f, 0.04f);
    while (Abs(speed) < 0.015f);
    e[ESpeed] = speed;
    e[EFall] = 0.8f;
    e[EAnim] = 0;
    e[ESpin] = 0;
    e[ERot] = 0;
}

// Part of the ground pass: a solid column carries the walkers over it; knocked-out enemies get no
// support and fall through.
void MyGame::SupportEnemies(int column)
{
    int count = EnemyLimit();
    for (int j = 0; j < count; j++) {
        float* e = &Enemies[j * EnemyFields];
        if (e[EType] < EnemyWalker || e[EType] > EnemyCarriedLast) continue;
        // The distance only matters at ground height; skipping it elsewhere saves most of the pass.
        if (e[EHeight] >= 0 && e[EHeight] < 4 &&
            Abs(WhichWayDoIGo((e[ECol] + 1) * ColumnWidth, column * ColumnWidth, 0, RingWidth)) < 76) {
            e[EHeight] = 0;
            e[EGround] = 2;
        }
        if (e[EHeight] > 64) e[EType] = EnemyFree;
    }
}

// Slot 30 is written by the bombs but never processed: every 31st bomb goes off quietly.
void MyGame::BlastPass()
{
    for (int b = 0; b < BlastsLive; b++) {
        float* blast = &World[BlastBase + WorldRecordFields * b];
        if (!(blast[BlastTimer] > 0)) continue;
        float sx = Mod(blast[BlastColumn] * ColumnWidth - CamX, RingWidth);
        if (sx < -512) sx += RingWidth;
        if (sx > ScrW + 512) sx -= RingWidth;
        blast[BlastTimer] -= 1;
        if (blast[BlastTimer] < 0) blast[BlastTimer] = 0;

        ResetDraw();
        int g = Rand(20, 25) * 10;
        SetGradient(255, g, 0, 0.75f, 255, 0, 0, 0.75f);
        long long r = Trunc(blast[BlastTimer] * 8 + Rnd(-6, 6));
        long long dx = Trunc(sx - PlayerScreenX), dy = Trunc(PlayerY * 8);
        if (dx * dx + dy * dy < r * r) PlayerHurt = 1;
        Circle(sx, BaseY, (float)r);
    }
}

void MyGame::ResolveHurt()
{
    if (PlayerHurt == 0 || DeathTimer != 0 || Invulnerable >= 1) return;
    float x = CamX + PlayerScreenX, y = PlayerScreenY;
    if (Shield == 0 || PlayerY > 16) {  // a fall is fatal, shield or not
        DeathTimer = 1;
        Shield = 0;
        StopMusic();
        PlaySFX(SoundDeath);
        HurtBurst(x, y, 0, 30, 9);  // red-orange, fast
    }
    if (Shield == 1) {
        Invulnerable = 120;
        Shield = 0;
        PlaySFX(SoundShieldLost);
        HurtBurst(x, y, 140, 180, 5);  // the shield's cyan, slower
    }
}

// One threshold per update; passing it while shielded only moves it on.
void MyGame::ShieldAward()
{
    if (Score > ShieldNext) {
        ShieldNext += ShieldStep;
        if (Shield == 0) {
            Shield = 1;
            PlaySFX(SoundShieldGained);
        }
    }
}

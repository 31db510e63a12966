// Particles.cpp: the award of points with its popup and burst, and the fixed pool of 256 sprite
// particles that every mode moves and draws.
//
// The pool is searched first-free and never grows: a burst that finds it full is dropped, the
// points it celebrates are not.
#include "MyGame.h"

#include <cmath>

void MyGame::Gimme_Sizzly(int points, float x, float y)
{
    PopupCursor += WorldRecordFields;
    Score += points;
    if (!(PopupCursor >= PopupFirst && PopupCursor <= PopupLast)) PopupCursor = PopupFirst;
    int r = (int)PopupCursor;
    float* p = &World[r];
    p[PopupPoints] = (float)points;
    p[PopupX] = x;
    p[PopupY] = y + 32 * Sin(r * 9);  // consecutive popups sit at different heights
    p[PopupRot] = Rnd(-4, 4);
    p[PopupSpin] = Rnd(-3, 3);
    p[PopupAlpha] = 3;

    // A ring of 2n particles, hues once round the wheel: row 2 slowly one way, row 1 faster the
    // other. Longer combos give fuller rings.
    float f = Rnd(0, 360);
    int n = 3;
    if (Combo + 2 > 3) n = Combo + 2 > 1000 ? 1000 : (int)(Combo + 2);
    int step = 360 / n;
    for (int i = 0; i < n; i++) {
        ThrowParticle(x, y, i * step, ParticleRowSlow, ParticleDrifting, i * step + f, 1.5f);
        ThrowParticle(x, y, i * step, ParticleRowFast, ParticleDrifting, i * step + f + 180, 2.5f);
    }
}

// 32 particles of row 0 thrown upwards, falling or bouncing, when the player is hit: hues and
// top speed tell a death from a lost shield.
void MyGame::HurtBurst(float x, float y, float hueLow, float hueHigh, float speedHigh)
{
    for (int i = 0; i < 32; i++) {
        float hue = Rnd(hueLow, hueHigh);
        int kind = Rand(ParticleFalling, ParticleBouncing);
        float angle = Rnd(-90, 90);
        float speed = Rnd(2, speedHigh);
        ThrowParticle(x, y, hue, ParticleRowHurt, kind, angle, speed);
    }
}

void MyGame::ThrowParticle(float x, float y, float hue, int row, int kind, float angle, float speed)
{
    row %= ParticleSheetRows;
    if (row < 0) row += ParticleSheetRows;
    int slot = -1;
    for (int i = 0; i < ParticlePool; i++)
        if (Particles[i * ParticleFields + PKind] == ParticleFree) {
            slot = i;
            break;
        }
    if (slot < 0) return;

    float* p = &Particles[slot * ParticleFields];
    p[PKind] = (float)kind;
    p[PX] = x;
    p[PY] = y;
    p[PHue] = hue;
    p[PVX] = Sin(angle) * speed;
    p[PVY] = -(Cos(angle) * speed);
    p[PRot] = Rnd(0, 360);
    // A bouncing particle keeps the floor it bounces on where the others keep their spin.
    p[PSpin] = kind == ParticleBouncing ? y + Rnd(12, 20) : Rnd(-2, 2);
    p[PAlpha] = 1.5f;
    p[PFrame] = (float)(row * ParticleRowShapes + Rand(0, ParticleRowShapes - 1));
}

// A fixed amount per update, not scaled by FrameFactor: with the 0.02 fade a particle lives 75
// updates, at full strength for the first 25.
void MyGame::DoParticles()
{
    ResetDraw();
    SetSize(0.5f);
    const float fade = 0.02f;
    for (int i = 0; i < ParticlePool; i++) {
        float* p = &Particles[i * ParticleFields];
        if (!(p[PKind] > 0)) continue;
        p[PX] += p[PVX];
        p[PY] += p[PVY];
        int kind = (int)p[PKind];
        if (kind != ParticleBouncing) p[PRot] = Mod(p[PRot] + p[PSpin], 360);
        if (kind == ParticleFalling) p[PVY] += 0.25f;
        if (kind == ParticleBouncing) {  // rolls with its horizontal speed
            p[PRot] = Mod(p[PRot] + p[PVX], 360);
            p[PVY] += 0.25f;
            if (p[PY] > p[PSpin]) p[PVY] = -Rnd(2, 5);
        }
        if (kind == ParticleDrifting) {
            p[PVX] *= 0.98f;
            p[PVY] *= 0.98f;
        }
        InkRot(p[PHue]);
        Alpha(p[PAlpha]);
        SetRot(p[PRot]);
        DrawImg(ImageParticles, p[PX] - CamX, p[PY] - CamY, (int)p[PFrame]);
        p[PAlpha] -= fade;
        if (p[PAlpha] < 0) p[PKind] = ParticleFree;
    }
}

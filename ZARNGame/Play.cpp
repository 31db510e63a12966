// Play.cpp: the play step and the player: controls, motion, trail, sprite, camera and landing.
//
// Positions move by FrameFactor (60 Hz frames of elapsed time); accelerations, animation and all
// timers advance by a fixed amount per update, so a slow machine plays a little differently but
// never jumps further than 128 ms of motion in one step.
#include "MyGame.h"

#include <cmath>

// One update of a run, in the order that lets each stage see the previous stage's results.
void MyGame::DoGame()
{
    BaseY = ScrH - 160;
    PlayerHurt = 0;

    DrawSky();
    DrawTrees();
    DrawPopups();

    PlayerMove();
    PlayerDraw();
    CameraFollow();

    int freeSlot = -1;
    if (EnemyPass(freeSlot)) PlayerVY = -1.5f;  // the stomp bounce
    SpawnEnemy(freeSlot);

    GroundPass();
    BlastPass();
    if (PlayerY > 16 && DeathTimer == 0) PlayerHurt = 1;  // fell into a gap
    ResolveHurt();
    ShieldAward();
    ShieldText();
    DefaultScoreDisplay(0);  // the score line closes the step
}

void MyGame::PlayerMove()
{
    const float dead = 0.3f;  // dead zone of the analogue keys
    float right = Joy(VKeyRight), left = Joy(VKeyLeft), jump = Joy(VKeyButton1);

    if (right < dead && PlayerVX > 0) PlayerVX -= 0.6f;
    if (left < dead && PlayerVX < 0) PlayerVX += 0.6f;
    if (left > dead) {
        PlayerVX -= left;
        Facing = -1;
    }
    if (right > dead) {
        PlayerVX += right;
        Facing = 1;
    }
    if (right < dead && left < dead && PlayerVX > -0.6f && PlayerVX < 0.6f) PlayerVX = 0;
    if (PlayerVX > 8) PlayerVX = 8;
    if (PlayerVX < -8) PlayerVX = -8;

    if (DeathTimer == 0) PlayerX += PlayerVX * 2 * 0.4f * FrameFactor;
    if (Joy(VKeyButton2) > 0.25f) PlayerX += PlayerVX * 2 * 0.2f * FrameFactor;  // running: half as fast again

    AnimPhase += PlayerVX * 0.05f;
    if (PlayerVX > -0.5f && PlayerVX < 0.5f) AnimPhase = 0;
    if (PlayerVX != 0) {
        if (AnimPhase < 0) AnimPhase = 4.99f;  // just inside the last step
        if (AnimPhase >= FramePlayerWalkSteps) AnimPhase = 0;
    }

    if (jump != 0 && GroundTimer > 0 && PlayerVY > -0.5f) {
        PlayerVY = -1;
        PlaySFX(SoundJump);
    }
    if (DeathTimer == 0) PlayerY += PlayerVY * FrameFactor;

    if (DeathTimer > 0) {
        DeathTimer += 4;
        Spin += 12;
        if (DeathTimer > 180) {
            DeathTimer = 180;
            EndGame(EndDied);
        }
        PlayerY -= 2 * Cos(DeathTimer);  // the body rises, then drops off the screen
    }

    // Letting go of jump early adds gravity, which makes the short hop.
    PlayerVY += FrameFactor * 0.04f;
    if (jump < dead) PlayerVY += 0.06f;
    GroundTimer -= 1;

    CamLeadTarget = ScrW * 0.5f;
    CamLead -= (CamLead - CamLeadTarget) / 32;
}

static int PlayerFrame(float groundTimer, float animPhase)
{
    return groundTimer < 1 ? FramePlayerAir : FramePlayerWalk + (int)std::floor(animPhase);
}

void MyGame::PlayerDraw()
{
    ResetDraw();
    Depth(0.4f);
    float* newest = &Trail[(TrailRecords - 1) * TrailFields];
    newest[TrailX] = PlayerX;
    newest[TrailY] = BaseY + 8 * PlayerY;
    newest[TrailFacing] = Facing;
    newest[TrailFrame] = (float)PlayerFrame(GroundTimer, AnimPhase);
    newest[TrailSpin] = Spin;
    // Ghosts keep their world x, so they stay behind as the camera moves on.
    for (int k = 0; k < TrailRecords - 1; k++) {
        float* t = &Trail[k * TrailFields];
        SetSize(t[TrailFacing] * 2, 2);
        Alpha(k * 0.02f);
        SetRot(t[TrailSpin]);
        if (k % 2 == 0) DrawImg(ImageSprites, t[TrailX] - CamX, t[TrailY], (int)t[TrailFrame]);
        for (int f = 0; f < TrailFields; f++) t[f] = t[f + TrailFields];
    }

    ResetDraw();
    SetSize(Facing * 2, 2);  // a negative width mirrors the sprite
    Depth(0.55f);
    int frame = PlayerFrame(GroundTimer, AnimPhase);
    PlayerScreenX = PlayerX - CamX;
    PlayerScreenY = BaseY + 8 * PlayerY;
    SetRot(Spin);
    if (Invulnerable > 0) {
        Invulnerable -= 1;
        if (Invulnerable < 1) Invulnerable = 0;
    }
    if (Mod(Invulnerable, 25) < 12) DrawImg(ImageSprites, PlayerScreenX, PlayerScreenY, frame);

    if (Shield > 0) {
        SetRot(0);
        Alpha(0.5f);
        Depth(0.65f);
        SetSize(1.5f, 3.0f);
        DrawImg(ImageShieldGlow, PlayerScreenX, PlayerScreenY, (int)Mod((float)(Mills() / 30), FrameShieldGlows));
        DrawImg(ImageShieldGlow, PlayerScreenX, PlayerScreenY, (int)Mod((float)(Mills() / 50 + 2), FrameShieldGlows));
    }
}

// With the lead at half the canvas the camera keeps the player centred, closing an eighth of the
// distance per update.
void MyGame::CameraFollow()
{
    ResetDraw();
    CamTargetX = PlayerX - CamLead;
    Scroll(8);
}

// Called for each solid column by the ground pass; below a height of 4 there is no landing, so a
// player who has sunk that far keeps falling.
void MyGame::LandPlayer(float sx)
{
    if (PlayerY >= 0 && PlayerY < 4 && Abs(PlayerScreenX - sx) < 72 && DeathTimer == 0) {
        PlayerY = 0;
        GroundTimer = 2;
        PlayerVY = 0;
        Combo = 0;
    }
}

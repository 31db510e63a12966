// Scenery.cpp: the play field's backdrop and texts: the sky that follows the combo, the parallax
// tree line, the floating score numbers, the ground columns and the shield reminder.
#include "MyGame.h"

#include <cmath>

// Each stomp of a combo turns the sky's hue by 15 degrees; landing brings it back.
void MyGame::DrawSky()
{
    InkRot(Combo * 15 + 160, 0.8f, 0.5f);
    FadeCLS(GetCol(1), GetCol(2), GetCol(3), 8);
    CLSGradient(128, 128, 128, 0.7f, 0, 0, 0, 0.7f);
}

// Nearer trees move faster (0.15 to 0.42 of the camera); one leaving a side comes back on the
// other as a new random tree.
void MyGame::DrawTrees()
{
    ResetDraw();
    SetSize(8);
    float y = (float)(int)(ScrH - 256);
    for (int q = 0; q < TreeCount; q++) {
        float* tree = &World[TreeBase + WorldRecordFields * q];
        Depth(q * 0.025f);
        tree[TreeX] += CamDeltaX * (q + 5) * 0.03f;
        if (tree[TreeX] < -256) {
            tree[TreeX] += ScrW + 512;
            tree[TreeFrame] = (float)Rand(0, TreeFrameLast);
        }
        if (tree[TreeX] > ScrW + 256) {
            tree[TreeX] -= ScrW + 512;
            tree[TreeFrame] = (float)Rand(0, TreeFrameLast);
        }
        DrawImg(ImageTrees, tree[TreeX], y, (int)std::floor(tree[TreeFrame]));
    }
}

// Records 100 to 590 only: the one at 600 is written by awards but never shown.
void MyGame::DrawPopups()
{
    ResetDraw();
    SetSize(1.5f);
    for (int r = PopupFirst; r < PopupLast; r += WorldRecordFields) {
        float* p = &World[r];
        if (!(p[PopupAlpha] > 0)) continue;
        SetRot(p[PopupRot]);
        p[PopupY] -= 0.25f;
        p[PopupRot] += p[PopupSpin];
        p[PopupSpin] *= 0.97f;
        InkRot(p[PopupPoints], 0.75f, 1.5f);  // the hue is the number of points itself
        Alpha(p[PopupAlpha]);
        Text(p[PopupX] - CamX, p[PopupY] - CamY, (int)p[PopupPoints], AlignCentre);
        p[PopupAlpha] -= 0.05f;
    }
}

// Column c stands at world x (c - 1) x 128. Each solid column lands the player, carries the
// enemies and is drawn; gaps draw nothing.
void MyGame::GroundPass()
{
    ResetDraw();
    SetSize(4);
    SetCol(80, 255, 80);
    Depth(0.75f);
    for (int c = 0; c < RingColumns; c++) {
        float sx = std::floor(Mod(c * ColumnWidth - CamX, RingWidth) - ColumnWidth);
        if (sx < -ColumnWidth) sx += RingWidth;
        if (World[c] != ColumnSolid) continue;
        LandPlayer(sx);
        SupportEnemies(c);
        DrawImg(ImageSprites, sx, ScrH - 64, FrameGround + c % FrameGroundTiles);
    }
}

void MyGame::ShieldText()
{
    if (HideHud != 0 || Shield != 0) return;
    ResetDraw();
    SetSize(1);
    Depth(0.9f);
    Text(16, ScrH - 16, std::string(fstr("Shield at %i points", (int)ShieldNext)), AlignLeft);
}

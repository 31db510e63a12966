// PlayFieldHarness.h: a run set up in ThisGame on the manual clock with scripted devices, stepped
// one play step at a time, with the controls held through the virtual-key values and the frame
// read back from the command list.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PlayFieldHarness {

// Slots that tests fill with blank buffers so that drawing them leaves records behind.
const int kFont = 51;

// An image record read back from the update-side list.
struct Sprite {
    int image = -1, frame = -1;
    float x = 0, y = 0, w = 0, h = 0, rot = 0, alpha = 0, depth = 0;
};

class PlayFieldTest : public ::testing::Test {
protected:
    MyGame& g = ThisGame;
    Devices::State* dev = nullptr;

    void SetUp() override
    {
        TestSupport::UseManualClock();
        dev = &TestSupport::ScriptDevices();
        g.SeedRnd(4127);
        g.ScrW = 800;
        g.ScrH = 600;
        rw2 = 400;
        rh2 = 300;
        ViewScale = 2.0f / 800;
        ASys.CanvasTargetWidth = 800;
        ASys.CanvasImageScale = 1;
        for (float& k : ASys.Keyv) k = 0;
        for (int& s : g.Settings) s = 0;
        g.Settings[SettingDifficulty] = DifficultyNormal;
        g.HideHud = 0;
        g.Overlay = OverlayNone;
        g.LoadStep = 0;
        g.SaveStep = 0;
        g.FrameFactor = 1;
        // Blank sheets in the sprite, glow, particle, tree and font slots: records name the
        // image and frame that were drawn.
        for (int slot : {0, 1, 5, 55, kFont}) g.CreateBuffer(slot, 32);
        g.SetFont(kFont);
        ASys.DrawTo = 0;
        StartRun(2);
    }
    void TearDown() override
    {
        for (float& k : ASys.Keyv) k = 0;
        g.SaveStep = 0;  // a return to the menu schedules a save; no later test should write it
        TestSupport::StopScripting();
        TestSupport::UseRealClock();
    }

    // A run as the menu starts it: difficulty, mode 11, one dispatch.
    void StartRun(int difficulty)
    {
        g.Difficulty = difficulty;
        g.GameMode = ModeStartRun;
        g.Paused = 0;
        g.LoopTarget();
        ASys.DrawTo = 0;
    }

    // A ring without gaps and a run without enemies: the player alone on solid ground.
    void SolidRing()
    {
        for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = 1;
    }
    void NoEnemies() { g.EnemyCount = 0; }

    // The camera pinned so that the player at world x `playerX` is drawn at `screenX`, with the
    // lead keeping the target where the camera already is.
    void PinCamera(float playerX, float screenX = 400)
    {
        g.PlayerX = playerX;
        g.CamX = g.CamTargetX = playerX - screenX;
        g.CamLead = g.CamLeadTarget = screenX;
        g.ScrW = 2 * screenX;  // CamLeadTarget = ScrW / 2 keeps the lead where it is
    }

    void Hold(int vkey, float value) { ASys.Keyv[vkey] = value; }

    // One play step on an empty command list.
    void Step()
    {
        ASys.DrawTo = 0;
        ASys.CurBlend = 1;
        g.DoGame();
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; i++) Step();
    }

    // Enemy record k, written whole.
    void PutEnemy(int k, float type, float column, float height, float groundTimer, float speed = 0,
                  float fall = 0.8f)
    {
        float* e = &g.Enemies[k * 10];
        for (int f = 0; f < 10; f++) e[f] = 0;
        e[0] = type;
        e[1] = column;
        e[2] = height;
        e[3] = speed;
        e[4] = fall;
        e[7] = groundTimer;
    }

    std::vector<Sprite> Sprites(int image) const
    {
        std::vector<Sprite> out;
        for (int i = 0; i < ASys.DrawTo; i++) {
            const double* r = &ASys.Draw[i * ZARNSys::RecordSlots];
            if (r[RecordSlot::Kind] != KindImage || (int)r[RecordSlot::ImageNumber] != image) continue;
            Sprite s;
            s.image = image;
            s.frame = (int)r[RecordSlot::Frame];
            s.x = (float)(r[RecordSlot::X] + rw2);
            s.y = (float)(r[RecordSlot::Y] + rh2);
            s.w = (float)r[RecordSlot::Width];
            s.h = (float)r[RecordSlot::Height];
            s.rot = (float)r[RecordSlot::Rotation];
            s.alpha = (float)r[RecordSlot::Colour1];
            s.depth = (float)r[RecordSlot::Depth];
            out.push_back(s);
        }
        return out;
    }

    // The characters spelled by the glyph records, in drawing order.
    std::string DrawnText() const
    {
        std::string t;
        for (const Sprite& s : Sprites(kFont)) t += (char)(s.frame + 32);
        return t;
    }
};

}  // namespace PlayFieldHarness

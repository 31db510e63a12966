// ScreenHarness.h: drives one overlay screen update by update on the manual clock with scripted
// devices, and reads back what it drew from the command list (glyph records spell the texts).
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ScreenHarness {

const int kFont = 51;

// A glyph record found in the update-side list.
struct Glyph {
    int record = -1;
    float x = 0, y = 0, alpha = 0, depth = 0;
};

class ScreenTest : public ::testing::Test {
protected:
    Devices::State* dev = nullptr;

    void SetUp() override
    {
        TestSupport::UseManualClock();
        dev = &TestSupport::ScriptDevices();
        ThisGame.ScrW = 800;
        ThisGame.ScrH = 600;
        rw2 = 400;
        rh2 = 300;
        ViewScale = 2.0f / 800;
        ASys.CanvasTargetWidth = 800;
        ASys.CanvasImageScale = 1;
        ASys.FramebufferWidth = 800;
        ASys.FramebufferHeight = 600;
        ASys.HalfCanvasX = 400;
        ASys.HalfCanvasY = 300;
        OverscanScaleX = OverscanScaleY = 1;
        memset(ASys.Touch, 0, sizeof ASys.Touch);
        memset(ASys.Joy, 0, sizeof ASys.Joy);
        // Any loaded slot serves as the font: glyph records name their character by frame.
        ThisGame.CreateBuffer(kFont, 32);
        ThisGame.SetFont(kFont);
        for (int& s : ThisGame.Settings) s = 0;
        ThisGame.Settings[SettingSfxVolume] = 7;
        ThisGame.Settings[SettingMusicVolume] = 7;
        ThisGame.Settings[SettingDifficulty] = DifficultyNormal;
        ThisGame.ShowStats = 0;
        ThisGame.SaveStep = 0;
        ThisGame.GameMode = ModeMenu;
        ThisGame.Paused = 0;
        ASys.SysInitKeyNames();  // what the window start-up does
        ThisGame.FlushKeys();
        ThisGame.KeyDefaults();
        for (int& l : ignorePress) l = 0;
        ThisGame.LockKeys();
        Poll();
    }
    void TearDown() override
    {
        TestSupport::StopScripting();
        TestSupport::UseRealClock();
    }

    void Poll() { ThisGame.PollInput(0); }

    // One update of a screen: poll, an empty list, the screen, as the main loop does it.
    template <class F> void Step(F screen)
    {
        Clock::Advance(16);
        Poll();
        ASys.DrawTo = 0;
        ASys.CurBlend = 1;
        screen();
    }

    // Holds or releases a keyboard key (GLFW code) for the next poll.
    void Key(int code, bool down) { dev->keys[code] = down; }
    void Pointer(float x, float y, bool down)
    {
        dev->cursorX = x;
        dev->cursorY = y;
        dev->mouse[0] = down;
    }

    // The glyph records that spell `text` in one run; empty when it was not drawn.
    static std::vector<Glyph> FindText(const std::string& text)
    {
        std::vector<Glyph> found;
        if (text.empty()) return found;
        for (int r = 0; r + (int)text.size() <= ASys.DrawTo; r++) {
            bool all = true;
            for (size_t i = 0; i < text.size() && all; i++) {
                const double* rec = &ASys.Draw[(r + i) * ZARNSys::RecordSlots];
                all = rec[RecordSlot::Kind] == KindImage && rec[RecordSlot::ImageNumber] == kFont && (int)rec[RecordSlot::Frame] == (signed char)text[i] - 32;
            }
            if (!all) continue;
            for (size_t i = 0; i < text.size(); i++) {
                const double* rec = &ASys.Draw[(r + i) * ZARNSys::RecordSlots];
                Glyph g;
                g.record = r + (int)i;
                g.x = (float)rec[RecordSlot::X] + rw2;
                g.y = (float)rec[RecordSlot::Y] + rh2;
                g.alpha = (float)rec[RecordSlot::Colour1];
                g.depth = (float)rec[RecordSlot::Depth];
                found.push_back(g);
            }
            return found;
        }
        return found;
    }
    static bool Drew(const std::string& text) { return !FindText(text).empty(); }
};

}  // namespace ScreenHarness

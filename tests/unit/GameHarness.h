// GameHarness.h: one harness for the game's screens and its play field: the canvas the game derives,
// scripted devices on the manual clock, and one reader of the update-side command list (image
// records as sprites, glyph records of the font slot as runs of text).
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace GameHarness {

// The slot every harness uses as the font: glyph records name their character by frame.
const int FontSlot = ImageFont;

// ==== Reading the command list ==================================================================

inline int Records() { return ASys.DrawTo; }
inline const double* Record(int i) { return ASys.Draw + ZARNSys::RecordSlots * i; }
inline void ClearFrame()
{
    ASys.DrawTo = 0;
    ASys.CurBlend = BlendNormal;
}
// The size factor a record was drawn with (undoing the canvas scaling of image records).
inline double SizeOf(const double* r) { return r[RecordSlot::Width] * ViewScale / ASys.CanvasImageScale; }

// Image records of one slot, in order.
inline std::vector<const double*> Images(int slot)
{
    std::vector<const double*> out;
    for (int i = 0; i < Records(); i++)
        if (Record(i)[RecordSlot::Kind] == KindImage && (int)Record(i)[RecordSlot::ImageNumber] == slot)
            out.push_back(Record(i));
    return out;
}

// An image record, in canvas coordinates.
struct Sprite {
    int record = -1, image = -1, frame = -1;
    float x = 0, y = 0, w = 0, h = 0, rot = 0, alpha = 0, depth = 0;
};

inline std::vector<Sprite> Sprites(int image)
{
    std::vector<Sprite> out;
    for (const double* r : Images(image)) {
        Sprite s;
        s.record = (int)((r - ASys.Draw) / ZARNSys::RecordSlots);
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

// One text as drawn: consecutive glyph records whose pen walks right on one line.
struct TextRun {
    std::string text;
    double x = 0, y = 0;  // canvas position of the first glyph
    double alpha = 0;     // colour 1 alpha of the first glyph, 0..255
    double size = 0;      // size factor of the first glyph
    std::vector<Sprite> glyphs;
};

inline std::vector<TextRun> Texts()
{
    std::vector<TextRun> out;
    bool open = false;
    double lastX = 0, lastY = 0;
    for (const Sprite& s : Sprites(FontSlot)) {
        // A glyph that does not directly follow the last one, or whose pen left the line or moved
        // back or further than a glyph's advance, starts a new text.
        const double* r = Record(s.record);
        double size = SizeOf(r);
        if (open && (out.back().glyphs.back().record != s.record - 1 || std::fabs(s.y - lastY) > 1e-3 ||
                     s.x < lastX || s.x - lastX > 26 * size + 1e-3))
            open = false;
        if (!open) out.push_back({"", s.x, s.y, s.alpha, size, {}});
        out.back().text += (char)(s.frame + 32);
        out.back().glyphs.push_back(s);
        open = true;
        lastX = s.x;
        lastY = s.y;
    }
    return out;
}

// Every character drawn, in drawing order.
inline std::string DrawnText()
{
    std::string all;
    for (const TextRun& t : Texts()) all += t.text;
    return all;
}

inline bool HasText(const std::string& t)
{
    for (const TextRun& d : Texts())
        if (d.text == t) return true;
    return false;
}

inline std::string AllTexts()
{
    std::string all;
    for (const TextRun& d : Texts()) all += "[" + d.text + "]";
    return all;
}

// The glyphs that spell `text` within one drawn text; empty when it was not drawn.
inline std::vector<Sprite> FindText(const std::string& text)
{
    if (text.empty()) return {};
    for (const TextRun& t : Texts()) {
        size_t at = t.text.find(text);
        if (at != std::string::npos) return {t.glyphs.begin() + at, t.glyphs.begin() + at + text.size()};
    }
    return {};
}
inline bool Drew(const std::string& text) { return !FindText(text).empty(); }

// ==== Screens with images marked as loaded ======================================================

// The image table as it was before SetScreenCanvas marked slots loaded; RestoreImages puts it back
// so that later tests in this process see the slots as they really are.
struct ImageSlots {
    bool saved = false;
    int frames[105], square[105], font;
};
inline ImageSlots& Saved()
{
    static ImageSlots s;
    return s;
}
inline void RestoreImages()
{
    ImageSlots& s = Saved();
    if (!s.saved) return;
    memcpy(ASys.iFrames, s.frames, sizeof s.frames);
    memcpy(ASys.iFramesSquare, s.square, sizeof s.square);
    ASys.FontImage = s.font;
    s.saved = false;
}

// The canvas of a w x h window, and the images the screens draw marked as loaded (without pixels)
// so that their records appear.
inline void SetScreenCanvas(int w = 800, int h = 600)
{
    ImageSlots& saved = Saved();
    if (!saved.saved) {
        memcpy(saved.frames, ASys.iFrames, sizeof saved.frames);
        memcpy(saved.square, ASys.iFramesSquare, sizeof saved.square);
        saved.font = ASys.FontImage;
        saved.saved = true;
    }
    TestSupport::SetCanvas(w, h);
    for (int n : {ImageSprites, ImageShieldGlow, ImageTrees, ImageIcons, ImageOptionIcons, ImageMenuBack, ImageLogo,
                  ImageParticles, ImageMenuFront, ImageFrameworkLogo}) {
        ASys.iFrames[n] = 625;
        ASys.iFramesSquare[n] = n == ImageIcons ? 64 : 32;
    }
    ASys.iFrames[FontSlot] = 256;
    ASys.iFramesSquare[FontSlot] = 32;
    ASys.FontImage = FontSlot;
}

// Fresh bindings, released devices, latches open: the state of a screen that has seen no input.
inline Devices::State& FreshInput()
{
    Devices::State& dev = TestSupport::ScriptDevices();
    ThisGame.FlushKeys();
    ThisGame.KeyDefaults();
    for (int i = 0; i < LatchCount; i++) ThisGame.KeyLatch[i] = ThisGame.KeyLatch2[i] = 0;
    return dev;
}

// The start of an update as the main loop does it: the pointer flag (from the previous poll),
// the poll, a fresh draw state.
inline void BeginUpdate()
{
    ClearFrame();
    ThisGame.AnyPointerDown = ThisGame.mdall();
    ThisGame.PollInput(0);
    ThisGame.ResetDraw();
}

// ==== Scripted devices on the manual clock ======================================================

// The base of every fixture that drives the game by hand: scripted devices, all released, and the
// manual clock, both handed back to the real ones after the test.
class ScriptedTest : public ::testing::Test {
protected:
    MyGame& g = ThisGame;
    Devices::State* dev = nullptr;

    void SetUp() override
    {
        TestSupport::UseManualClock();
        dev = &TestSupport::ScriptDevices();
    }
    void TearDown() override
    {
        TestSupport::StopScripting();
        TestSupport::UseRealClock();
    }
};

// ==== A screen of the front end with its images marked loaded ===================================

// Scripted devices with fresh bindings on the manual clock, the canvas of an 800 x 600 window with
// the screens' images marked loaded, and the settings of a fresh installation. Each test puts the
// rest of the state its screen reads in place.
class LoadedScreenTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        FreshInput();
        SetScreenCanvas();
        g.DefaultSettings();
    }
    void TearDown() override
    {
        RestoreImages();
        ScriptedTest::TearDown();
    }
};

// ==== One overlay screen, update by update ======================================================

class ScreenTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        TestSupport::SetCanvas(800, 600);
        memset(ASys.Touch, 0, sizeof ASys.Touch);
        memset(ASys.Joy, 0, sizeof ASys.Joy);
        ThisGame.CreateBuffer(FontSlot, 32);
        ThisGame.SetFont(FontSlot);
        ThisGame.DefaultSettings();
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

    void Poll() { ThisGame.PollInput(0); }

    // One update of a screen: poll, an empty list, the screen, as the main loop does it.
    template <class F> void Step(F screen)
    {
        Clock::Advance(16);
        Poll();
        ClearFrame();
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
};

// ==== A run, one play step at a time ============================================================

// The play field's records, read and written by field name.
inline float* Enemy(int k) { return &ThisGame.Enemies[k * EnemyFields]; }                         // by EnemyField
inline float* Tree(int q) { return &ThisGame.World[MyGame::TreeBase + WorldRecordFields * q]; }     // by TreeField
inline float* Popup(int at) { return &ThisGame.World[at]; }  // the record from entry `at`, by PopupField
inline float* Blast(int b) { return &ThisGame.World[MyGame::BlastBase + WorldRecordFields * b]; }   // by BlastField
inline float* Particle(int i) { return &ThisGame.Particles[i * ParticleFields]; }                   // by ParticleField
inline float* TrailRecord(int k) { return &ThisGame.Trail[k * TrailFields]; }                      // by TrailField
inline int LiveParticles()
{
    int n = 0;
    for (int i = 0; i < MyGame::ParticlePool; i++) n += Particle(i)[PKind] > ParticleFree;
    return n;
}

class PlayFieldTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        g.SeedRnd(4127);
        TestSupport::SetCanvas(800, 600);
        for (float& k : ASys.Keyv) k = 0;
        g.DefaultSettings();
        g.HideHud = 0;
        g.Overlay = OverlayNone;
        g.LoadStep = 0;
        g.SaveStep = 0;
        g.FrameFactor = 1;
        // Blank sheets in the sprite, glow, particle, tree and font slots: records name the
        // image and frame that were drawn.
        const int sheets[] = {ImageSprites, ImageShieldGlow, ImageTrees, ImageParticles, FontSlot};
        for (int slot : sheets) g.CreateBuffer(slot, 32);
        g.SetFont(FontSlot);
        ASys.DrawTo = 0;
        StartRun(DifficultyNormal);
    }
    void TearDown() override
    {
        for (float& k : ASys.Keyv) k = 0;
        g.SaveStep = 0;  // a return to the menu schedules a save; no later test should write it
        ScriptedTest::TearDown();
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
        for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = ColumnSolid;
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
        ClearFrame();
        g.DoGame();
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; i++) Step();
    }

    // Enemy record k written whole.
    void PutEnemy(int k, float type, float column, float height, float groundTimer, float speed = 0,
                  float fall = 0.8f)
    {
        float* e = Enemy(k);
        for (int f = 0; f < EnemyFields; f++) e[f] = 0;
        e[EType] = type;
        e[ECol] = column;
        e[EHeight] = height;
        e[ESpeed] = speed;
        e[EFall] = fall;
        e[EGround] = groundTimer;
    }
};

}  // namespace GameHarness

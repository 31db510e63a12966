// Game modes and screen flow: the end-of-run banner (words, timing, motion reduction, a second
// ending), the asset loader's steps and end rule, the pause trigger and its latch, overlays
// freezing the run, and the flush.
#include "GameHarness.h"

#include <GLFW/glfw3.h>

#include <cmath>

using namespace GameHarness;

namespace {

class ModesTest : public PlayFieldTest {
protected:
    // Float copies of the record's values, so they compare with EXPECT_FLOAT_EQ. The alpha runs on
    // the 0 to 255 scale.
    struct Square {
        float side, rot, alpha;
    };
    // The banner's squares: rectangle records in drawing order.
    std::vector<Square> Squares() const
    {
        std::vector<Square> out;
        // The records lie end to end in one flat array, RecordSlots values apiece, and DrawTo says
        // how many are in use.
        for (int i = 0; i < ASys.DrawTo; i++) {
            const double* r = &ASys.Draw[i * ZARNSys::RecordSlots];
            if (r[RecordSlot::Kind] == KindRect) out.push_back({(float)r[RecordSlot::Width], (float)r[RecordSlot::Rotation], (float)r[RecordSlot::Colour1]});
        }
        return out;
    }
    // One frame of the banner alone. Rewinding DrawTo first means the readers see this frame's
    // records and not those of earlier calls. Each call also moves EndTimer on by FrameFactor
    // while the run is ending.
    void Banner()
    {
        ASys.DrawTo = 0;
        g.EndBanner();
    }
    // One whole update of the program, 16 ms after the previous one.
    void Update()
    {
        Clock::Advance(16);
        g.Update();
    }
};

TEST_F(ModesTest, BannerWordsForEveryCode)
{
    // The banner's two words are drawn apart, so they read back joined without a space. Codes with
    // no words of their own, here 7, -2 and 100, fall back to those of code 1.
    struct Row {
        int code;
        const char* words;
    } rows[] = {
        {-1, "QuitGame"}, {1, "GameOver"},       {2, "LevelComplete"}, {3, "WellDone"},
        {4, "TimeUp"},    {5, "WorldComplete"},  {6, "BirdieSaved"},   {7, "GameOver"},
        {-2, "GameOver"}, {100, "GameOver"},
    };
    for (const Row& r : rows) {
        // An ending already under way ignores a second EndGame, so each row has to clear the last
        // one first.
        g.FlushGame();
        g.EndGame(r.code);
        Banner();
        EXPECT_EQ(DrawnText(), r.words) << "code " << r.code;
        EXPECT_EQ(g.KeyLatch[LatchRepeat], 50) << "code " << r.code;
        EXPECT_EQ(g.KeyLatch[LatchPause], 1) << "keys stay locked while the banner shows";
    }
}

TEST_F(ModesTest, BannerReturnsToTheMenuAfter120FramesAndFadesThreeTimesFaster)
{
    // The banner ends on the first call that takes the timer past 120, not on reaching it. At
    // factor 1 that is call 121, at 2 call 61 (60 calls give exactly 120), at 7.68 call 16 (15
    // give 115.2, 16 give 122.88).
    struct Row {
        float frameFactor;
        int updates;
    } rows[] = {{1, 121}, {2, 61}, {7.68f, 16}};
    for (const Row& r : rows) {
        g.FlushGame();
        g.GameMode = ModePlay;
        g.FrameFactor = r.frameFactor;
        g.EndGame(EndDied);
        int n = 0;
        // The limit of 1000 turns a banner that does not end into a failed check instead of a
        // hang.
        while (g.GameMode == ModePlay && n < 1000) {
            Banner();
            n++;
        }
        EXPECT_EQ(n, r.updates) << "frame factor " << r.frameFactor;
        EXPECT_EQ(g.GameMode, ModeBackToMenu);
    }
    // The next dispatch goes back to the menu and the banner fades out over it.
    g.FrameFactor = 1;
    // The last row leaves the timer at about 122.88. The fade takes 3 a call at factor 1, so it
    // lasts 41 calls, and the last one stops at 0 although only 2.88 was left.
    float timer = g.EndTimer;
    // The dispatch clears the reason but must leave the words and the timer alone, as the banner
    // still needs both to fade.
    g.LoopTarget();
    EXPECT_EQ(g.GameMode, ModeMenu);
    EXPECT_EQ(g.EndReason, EndNone);
    EXPECT_EQ(g.EndWords, EndDied) << "the words stay for the fade";
    Banner();
    EXPECT_FLOAT_EQ(g.EndTimer, timer - 3);
    int fade = 1;
    while (g.EndTimer > 0 && fade < 1000) {
        Banner();
        fade++;
    }
    EXPECT_EQ(fade, (int)std::ceil(timer / 3));
    EXPECT_EQ(g.EndTimer, 0);
    ASys.DrawTo = 0;
    g.EndBanner();
    EXPECT_EQ(ASys.DrawTo, 0) << "nothing drawn once faded";
}

TEST_F(ModesTest, BannerGrowsTurnsAndSlides)
{
    g.FrameFactor = 1;
    g.EndGame(EndDied);
    Banner();  // EndTimer 1
    auto sq = Squares();
    ASSERT_EQ(sq.size(), 3u);
    // The squares' sides keep the proportion 6 : 5 : 4, the first two turn in opposite directions
    // and the third does not turn.
    float sides[] = {24, 20, 16}, rots[] = {3, -3, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(sq[i].side, sides[i]) << "square " << i;
        EXPECT_FLOAT_EQ(sq[i].rot, rots[i]) << "square " << i;
        // The alpha starts at 0.1 and gains 1/80 a frame, so it reaches its cap of 0.4 at timer
        // 24.
        EXPECT_NEAR(sq[i].alpha, (1 / 80.0f + 0.1f) * 255, 0.01f) << "square " << i;
    }
    auto early = Sprites(FontSlot);
    // Takes the timer to 71. At the first frame's 24 a call the side would be 1704, so 1440 shows
    // that the growth has stopped.
    for (int i = 0; i < 70; i++) Banner();
    auto late = Sprites(FontSlot);
    ASSERT_EQ(early.size(), late.size());
    EXPECT_GT(early[0].x, late[0].x + 500) << "the first word slides in from the right";
    EXPECT_LT(early.back().x, late.back().x - 500) << "the second from the left";
    sq = Squares();
    EXPECT_FLOAT_EQ(sq[0].side, 1440) << "the size stops at 120";
    EXPECT_NEAR(sq[0].alpha, 0.4f * 255, 0.01f);

    // Motion reduction: the final picture from the first frame.
    g.FlushGame();
    g.Settings[SettingMotionReduction] = 1;
    g.EndGame(EndDied);
    Banner();
    sq = Squares();
    ASSERT_EQ(sq.size(), 3u);
    // These are the first frame's values times 120: a side of 24 gives 2880 and a turn of 3 gives
    // 360.
    float reducedSides[] = {2880, 2400, 1920}, reducedRots[] = {360, -360, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(sq[i].side, reducedSides[i]) << "square " << i;
        EXPECT_FLOAT_EQ(sq[i].rot, reducedRots[i]) << "square " << i;
        EXPECT_NEAR(sq[i].alpha, 0.4f * 255, 0.01f) << "square " << i;
    }
    // The glyphs stand where they stood at timer 71, so by then the slide was over, and with
    // motion reduction it is skipped.
    auto still = Sprites(FontSlot);
    ASSERT_EQ(still.size(), late.size());
    for (size_t i = 0; i < still.size(); i++) EXPECT_FLOAT_EQ(still[i].x, late[i].x) << "glyph " << i;
}

TEST_F(ModesTest, SecondEndGameChangesNothing)
{
    g.FrameFactor = 1;
    g.EndGame(EndDied);
    for (int i = 0; i < 10; i++) Banner();
    g.EndGame(EndQuit);
    EXPECT_EQ(g.EndReason, EndDied);
    EXPECT_EQ(g.EndWords, EndDied);
    // Ten calls at factor 1. The second EndGame must not restart the count either.
    EXPECT_FLOAT_EQ(g.EndTimer, 10);
    Banner();
    EXPECT_EQ(DrawnText(), "GameOver");
}

TEST_F(ModesTest, LoaderActsOnItsStepsAndEndsAfter70Updates)
{
    std::string acting;
    for (int step = 1; step <= 72; step++) acting += g.LoaderAction(step) ? 'x' : '.';
    // The loader acts on steps 1 to 4, 43 to 54 and 60 to 69, and the steps between only pass
    // time.
    std::string expected = std::string(4, 'x') + std::string(38, '.') + std::string(12, 'x') +
                           std::string(5, '.') + std::string(10, 'x') + std::string(3, '.');
    EXPECT_EQ(acting, expected);

    // Loading ends in the call that handles step 70, so starting at s takes 71 - s calls: from 55
    // that is 16. A start at 71 also ends in one call, so the rule is 70 or later.
    struct Row {
        int start, updates;
    } rows[] = {{1, 70}, {55, 16}, {61, 10}, {70, 1}, {71, 1}};
    for (const Row& r : rows) {
        g.LoadStep = r.start;
        int n = 0;
        while (g.LoadStep > 0 && n < 200) {
            // Clears the draw list each time, so up to 70 loader frames do not pile up in it.
            ASys.DrawTo = 0;
            g.Loader();
            n++;
        }
        EXPECT_EQ(n, r.updates) << "loading from step " << r.start;
    }
}

TEST_F(ModesTest, PauseLatchWaitsForEscapeAndEnterToBeReleased)
{
    g.FlushKeys();
    g.KeyDefaults();
    StartRun(DifficultyNormal);
    SolidRing();
    // One update with no key down, so the latch is known to be open before Escape is pressed.
    Update();
    ASSERT_EQ(g.Paused, 0);
    ASSERT_EQ(g.KeyLatch[LatchPause], 0);

    dev->keys[GLFW_KEY_ESCAPE] = true;
    Update();
    EXPECT_EQ(g.Paused, 1);
    EXPECT_EQ(g.PauseCursor, PauseResume);

    // Resumed while Escape is still held: no new pause, however long it is held.
    g.Paused = 0;
    // The test clears Paused by hand, so it has to set the latch itself. The latch then holds
    // until an update finds both Escape and Enter up.
    g.LockKeys();
    for (int i = 0; i < 5; i++) Update();
    EXPECT_EQ(g.Paused, 0);

    // Enter held keeps the latch even after Escape is let go.
    dev->keys[GLFW_KEY_ESCAPE] = false;
    dev->keys[GLFW_KEY_ENTER] = true;
    Update();
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Update();
    EXPECT_EQ(g.Paused, 0);

    dev->keys[GLFW_KEY_ESCAPE] = dev->keys[GLFW_KEY_ENTER] = false;
    Update();
    EXPECT_EQ(g.KeyLatch[LatchPause], 0);
    dev->keys[GLFW_KEY_ESCAPE] = true;
    Update();
    EXPECT_EQ(g.Paused, 1);
    dev->keys[GLFW_KEY_ESCAPE] = false;
}

TEST_F(ModesTest, OverlayFreezesTheRunButNotTheParticles)
{
    SolidRing();
    NoEnemies();
    g.Overlay = OverlayOptions;
    g.Paused = 1;
    // The player is told to go right, so a play step that did run would show in PlayerX.
    Hold(VKeyRight, 1);
    float x = g.PlayerX;
    g.ThrowParticle(100, 100, 0, ParticleRowHurt, ParticleDrifting, 90, 2);
    g.LoopTarget();
    EXPECT_EQ(g.PlayerX, x) << "the play step stands still under an overlay";
    EXPECT_NEAR(Particle(0)[PX], 102, 1e-3) << "the particle moved";
    g.Overlay = OverlayNone;
    g.Paused = 0;
    // The same dispatch without the overlay moves the player, which proves that the key worked and
    // the overlay was what held him.
    g.LoopTarget();
    EXPECT_GT(g.PlayerX, x);
}

TEST_F(ModesTest, MenuShowsTheAttributionLine)
{
    g.GameMode = ModeMenu;
    g.LoopTarget();
    EXPECT_NE(DrawnText().find("Wumplet, a ZARNFrame game by the Wumplet team"), std::string::npos);
}

TEST_F(ModesTest, FlushClearsThePlayState)
{
    g.Paused = 1;
    g.EndReason = EndDied;
    g.EndTimer = 40;
    g.Score = 123;
    g.Combo = 4;
    g.PopupCursor = 300;
    g.DeathTimer = 50;
    g.CamX = g.CamTargetX = 77;
    // The last enemy record and high indexes of the other arrays are marked, because a clear that
    // stops short would leave those behind.
    const int lastEnemy = (MyGame::EnemyRecords - 1) * EnemyFields;
    g.Enemies[lastEnemy + EType] = EnemyBombWalker;
    g.World[5309] = 5;
    g.Trail[209] = 1;
    g.Particles[2599] = 1;
    g.FlushGame();
    EXPECT_EQ(g.Paused, 0);
    EXPECT_EQ(g.EndReason, EndNone);
    float rest[] = {g.EndTimer,  g.Score,          g.Combo,       g.PopupCursor, g.DeathTimer,
                    g.CamX,      g.CamTargetX,     g.Enemies[lastEnemy], g.World[5309], g.Trail[209],
                    g.Particles[2599]};
    for (float v : rest) EXPECT_EQ(v, 0);
}

}  // namespace

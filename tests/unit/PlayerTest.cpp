// The player: speed and motion, the jump and its grace, the sprite frames, falling into a gap and
// the death animation.
#include "GameHarness.h"

#include <cmath>

using namespace GameHarness;

namespace {

// Drives the player through held keys and single play steps, then reads the result from the game's
// fields and the last step's image records. Each test starts from a settled player on a gapless
// ring without enemies; tests that need another start call StartRun again and rebuild the ring.
// Heights grow downward: PlayerY is 0 on the ground, negative in a jump and positive in a gap.
// Held keys stay down until released, also across StartRun.
class PlayerTest : public PlayFieldTest {
protected:
    void SetUp() override
    {
        PlayFieldTest::SetUp();
        SolidRing();
        NoEnemies();
        PinCamera(400);
        Steps(3);  // settle on the ground
        ASSERT_EQ(g.PlayerY, 0);
        ASSERT_GT(g.GroundTimer, 0);
    }

    // Height reached by a jump with the key held for `holdFor` updates.
    float JumpPeak(int holdFor)
    {
        // Up is negative, so the peak is the smallest PlayerY seen, and a higher jump returns a
        // lower number.
        float peak = 0;
        Hold(VKeyButton1, 1);
        for (int i = 0; i < 200; i++) {
            if (i == holdFor) Hold(VKeyButton1, 0);
            Step();
            peak = std::min(peak, g.PlayerY);
            // The first three updates cannot end the loop, since ground time left from before the
            // take-off would pass for a landing.
            if (i > 2 && g.GroundTimer > 0) break;
        }
        Hold(VKeyButton1, 0);
        return peak;
    }
};

TEST_F(PlayerTest, SpeedBuildsToEightAndMoves6_4PerFrame)
{
    Hold(VKeyRight, 1);
    for (int i = 1; i <= 12; i++) {
        float x = g.PlayerX;
        Step();
        // Speed grows by 1 per update up to 8 and a step moves 0.8 of it: update 3 has speed 3 and
        // moves 2.4.
        float expect = std::min(i, 8);
        EXPECT_FLOAT_EQ(g.PlayerVX, expect) << "update " << i;
        EXPECT_NEAR(g.PlayerX - x, expect * 0.8f, 1e-3) << "update " << i;
    }
    EXPECT_EQ(g.Facing, 1);
    Hold(VKeyButton2, 1);  // runs
    float x = g.PlayerX;
    Step();
    // Running multiplies the step by 1.5: 6.4 becomes 9.6.
    EXPECT_NEAR(g.PlayerX - x, 9.6f, 1e-3);

    // The move scales with the elapsed time; the speed does not.
    Hold(VKeyButton2, 0);
    g.FrameFactor = 2;
    x = g.PlayerX;
    Step();
    EXPECT_NEAR(g.PlayerX - x, 12.8f, 1e-3);
    EXPECT_FLOAT_EQ(g.PlayerVX, 8);
}

TEST_F(PlayerTest, ReleasingSlowsBy0_6AndStopsBelow0_6)
{
    Hold(VKeyLeft, 1);  // to check the mirror case too
    Steps(10);
    EXPECT_FLOAT_EQ(g.PlayerVX, -8);
    EXPECT_EQ(g.Facing, -1);
    Hold(VKeyLeft, 0);
    float v = -8;
    for (int i = 1; i <= 13; i++) {
        Step();
        v += 0.6f;
        // Twelve updates bring -8 to -0.8; the thirteenth would give -0.2, which is within 0.6 of
        // rest and becomes 0.
        float expect = v > -0.6f ? 0 : v;
        EXPECT_NEAR(g.PlayerVX, expect, 1e-4) << "update " << i;
    }
    EXPECT_EQ(g.PlayerVX, 0);
    EXPECT_EQ(g.AnimPhase, 0) << "standing still shows the first walking frame";
}

TEST_F(PlayerTest, JumpIsAcceptedForTwoUpdatesAfterLeavingTheGround)
{
    struct Row {
        int updatesAfterLanding;
        bool jumps;
    } rows[] = {{1, true}, {2, true}, {3, false}, {4, false}};
    for (const Row& r : rows) {
        // A fresh run per row, because the row before left the player in the air over gaps.
        StartRun(DifficultyNormal);
        SolidRing();
        NoEnemies();
        PinCamera(400);
        Steps(3);  // the last of these lands
        for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = ColumnGap;  // the ground is gone
        // The jump step itself counts as one update, so row 1 presses the key on the first update
        // without ground.
        Steps(r.updatesAfterLanding - 1);
        Hold(VKeyButton1, 1);
        Step();
        Hold(VKeyButton1, 0);
        EXPECT_EQ(g.PlayerVY < -0.5f, r.jumps) << r.updatesAfterLanding << " updates after the last landing";
    }
}

TEST_F(PlayerTest, HeldJumpRisesHigherThanATap)
{
    float tapped = JumpPeak(1);
    Steps(5);
    // 1000 is beyond the loop's 200 updates, so the key stays down for the whole jump.
    float held = JumpPeak(1000);
    EXPECT_LT(tapped, 0);
    EXPECT_LT(held, tapped - 5) << "held " << held << ", tapped " << tapped;
}

TEST_F(PlayerTest, AirborneFrameFollowsTheWalk)
{
    Hold(VKeyRight, 1);
    Steps(20);
    // Player and ghosts share one sheet and are told apart by depth, 0.55 against 0.4. Without a
    // match the blank sprite has frame -1.
    auto player = [&]() {
        for (const Sprite& s : Sprites(ImageSprites))
            if (std::fabs(s.depth - 0.55f) < 1e-4) return s;
        return Sprite();
    };
    Sprite walking = player();
    EXPECT_GE(walking.frame, FramePlayerWalk);
    EXPECT_LT(walking.frame, FramePlayerWalk + FramePlayerWalkSteps);
    EXPECT_FLOAT_EQ(walking.x, g.PlayerScreenX);

    Hold(VKeyButton1, 1);
    Steps(3);
    ASSERT_LT(g.PlayerY, 0);
    Sprite air = player();
    EXPECT_EQ(air.frame, FramePlayerAir);
    EXPECT_EQ(TrailRecord(TrailRecords - 1)[TrailFrame], FramePlayerAir) << "the newest ghost";
    EXPECT_EQ(TrailRecord(TrailRecords - 2)[TrailFrame], FramePlayerAir);
    // Ghosts: every other record of the 20 older ones, faint to 0.36.
    int ghosts = 0;
    float strongest = 0;
    for (const Sprite& s : Sprites(ImageSprites))
        if (std::fabs(s.depth - 0.4f) < 1e-4) {
            ghosts++;
            strongest = std::max(strongest, s.alpha);
        }
    EXPECT_EQ(ghosts, 10);
    EXPECT_NEAR(strongest, 0.36f * 255, 0.01f);
}

TEST_F(PlayerTest, FallingIntoAGapHurtsAbove16AndKillsShieldOrNot)
{
    for (float shield : {0.0f, 1.0f}) {
        StartRun(DifficultyEasy);
        NoEnemies();
        for (int c = 0; c < MyGame::RingColumns; c++) g.World[c] = c == 8 || c == 9 ? ColumnGap : ColumnSolid;
        PinCamera(400);
        g.Shield = shield;
        SCOPED_TRACE("shield " + std::to_string((int)shield));
        // Walk right until the player drops below the ground line.
        Hold(VKeyRight, 1);
        // One counter bounds both loops, so a player who never falls or never dies ends the test
        // instead of hanging it.
        int guard = 0;
        while (g.PlayerY <= 0 && guard++ < 200) Step();
        Hold(VKeyRight, 0);
        ASSERT_GT(g.PlayerY, 0) << "never reached the gap";
        float lastY = 0;
        while (g.DeathTimer == 0 && guard++ < 400) {
            // Keeps the height before the deadly step, which shows that death came on the first
            // step past 16.
            lastY = g.PlayerY;
            Step();
            if (g.DeathTimer == 0) {
                EXPECT_LE(g.PlayerY, 16) << "alive at height " << g.PlayerY;
            }
        }
        ASSERT_GT(g.DeathTimer, 0);
        EXPECT_LE(lastY, 16);
        EXPECT_EQ(g.Shield, 0);
        EXPECT_EQ(g.Invulnerable, 0) << "a fall is no shield loss";
        // The death animation: 45 updates of 4, then the run ends once.
        int updates = 0;
        while (g.EndReason == EndNone && updates < 100) {
            Step();
            updates++;
        }
        EXPECT_EQ(updates, 45);
        EXPECT_EQ(g.DeathTimer, 180);
        EXPECT_EQ(g.EndReason, EndDied);
        // 45 updates of 12 degrees make 540, one and a half turns.
        EXPECT_EQ(g.Spin, 540) << "12 degrees per update of the animation";
    }
}

}  // namespace

// Awards, bursts and the particle pool; score popups drifting and fading; the parallax trees.
#include "GameHarness.h"

#include <cmath>

using namespace GameHarness;

namespace {

// Checks awards, the burst of particles they throw, the score popups and the parallax trees by
// calling the game's methods directly on g. Gimme_Sizzly is the usual way in: it adds to the
// score, writes a popup record and throws a burst, and the tests read the results back through
// Particle and Popup. FlushGame between table rows empties the pool, so that the next burst starts
// at particle 0 again. Tests that look at drawn output set ASys.DrawTo to 0 first, since otherwise
// Sprites and DrawnText would also find what earlier draws recorded.
class ParticlesTest : public PlayFieldTest {};

TEST_F(ParticlesTest, FullPoolDropsTheBurstButKeepsTheAward)
{
    // With a live kind in each slot of the pool the burst finds nowhere to go. The comma makes
    // both assignments the body of the loop.
    for (int i = 0; i < MyGame::ParticlePool; i++) Particle(i)[PKind] = ParticleDrifting, Particle(i)[PAlpha] = 1;
    float before[MyGame::ParticleRecords * ParticleFields];
    memcpy(before, g.Particles, sizeof before);
    g.Gimme_Sizzly(50, 300, 200);
    EXPECT_EQ(memcmp(before, g.Particles, sizeof before), 0) << "no particle changed";
    EXPECT_EQ(g.Score, 50);
    EXPECT_EQ(g.PopupCursor, 100) << "the first award of a run writes the record at 100";
    EXPECT_EQ(Popup(100)[PopupPoints], 50);
    EXPECT_EQ(Popup(100)[PopupX], 300);
    EXPECT_EQ(Popup(100)[PopupAlpha], 3);
}

TEST_F(ParticlesTest, BurstSizeFollowsTheCombo)
{
    struct Row {
        float combo;
        // Combo 0 gives the same burst as combo 1. From there the count is 4 plus twice the combo,
        // and the hue step is 360 divided by the number of pairs, rounded down: combo 5 gives 14
        // particles, 7 pairs, and 360 / 7 = 51.
        int particles, step;
    } rows[] = {{0, 6, 120}, {1, 6, 120}, {2, 8, 90}, {5, 14, 51}};
    for (const Row& r : rows) {
        g.FlushGame();
        g.Combo = r.combo;
        g.Gimme_Sizzly(5, 0, 0);
        EXPECT_EQ(LiveParticles(), r.particles) << "combo " << r.combo;
        // Pairs: row 2 slowly one way, row 1 faster the other way, same hue.
        for (int i = 0; i < r.particles / 2; i++) {
            const float* slow = Particle(2 * i);
            const float* fast = Particle(2 * i + 1);
            EXPECT_EQ(slow[PHue], i * r.step) << "combo " << r.combo << " pair " << i;
            EXPECT_EQ(fast[PHue], i * r.step) << "combo " << r.combo << " pair " << i;
            // A row of the sheet holds 12 frames, so row 2 covers 24 to 35 and row 1 covers 12 to
            // 23. The frame within the row is random, hence a range.
            EXPECT_TRUE(slow[PFrame] >= 24 && slow[PFrame] < 36) << "row 2 frame " << slow[PFrame];
            EXPECT_TRUE(fast[PFrame] >= 12 && fast[PFrame] < 24) << "row 1 frame " << fast[PFrame];
            EXPECT_NEAR(std::hypot(slow[PVX], slow[PVY]), 1.5f, 1e-4);
            EXPECT_NEAR(std::hypot(fast[PVX], fast[PVY]), 2.5f, 1e-4);
            EXPECT_NEAR(slow[PVX], -fast[PVX] * 1.5f / 2.5f, 1e-3) << "opposite directions";
        }
    }
}

TEST_F(ParticlesTest, PopupsCycleThrough51RecordsAndTheLastIsNeverDrawn)
{
    // Records lie 10 apart, so 51 awards fill 100, 110 and so on up to 600, and award number k
    // carries k points.
    for (int i = 0; i < 51; i++) g.Gimme_Sizzly(i + 1, 0, 0);
    EXPECT_EQ(g.PopupCursor, 600);
    EXPECT_EQ(Popup(600)[PopupPoints], 51);
    g.Gimme_Sizzly(99, 0, 0);
    EXPECT_EQ(g.PopupCursor, 100) << "back to the first record";
    EXPECT_EQ(Popup(100)[PopupPoints], 99);
    ASys.DrawTo = 0;
    g.DrawPopups();
    EXPECT_EQ(Popup(600)[PopupAlpha], 3) << "record 600 is not aged";
    EXPECT_NEAR(Popup(590)[PopupAlpha], 2.95f, 1e-5);
    size_t digits = 0;
    // Record 100 now holds 99 (2 digits), 110 to 180 hold 2 to 9 (8 digits) and 190 to 590 hold 10
    // to 50 (82 digits), 92 in all. Drawing record 600 would add the two digits of its 51.
    for (int r = 100; r <= 590; r += 10) digits += std::to_string((int)Popup(r)[PopupPoints]).size();
    EXPECT_EQ(DrawnText().size(), digits) << "records 100 to 590 drawn, the popup of record 600 not";
}

TEST_F(ParticlesTest, PopupDriftsUp15AndFadesIn60Updates)
{
    g.CamX = 0;
    g.Gimme_Sizzly(45, 300, 200);
    float y = Popup(100)[PopupY];
    int drawn = 0;
    for (int i = 0; i < 80; i++) {
        ASys.DrawTo = 0;
        g.DrawPopups();
        auto glyphs = Sprites(FontSlot);
        if (glyphs.empty()) continue;
        drawn++;
        if (i == 0) {
            EXPECT_EQ(glyphs.size(), 2u) << "\"45\"";
            // Centred: the pen starts half the width (2 x 15 x 1.5 / 2) left of x, plus the
            // font's lead-in of 14 x 1.5; the popup's small tilt moves it by well under a unit.
            EXPECT_NEAR(glyphs[0].x, 300 - 22.5f + 21, 1) << "centred on its x";
            EXPECT_EQ(glyphs[0].frame, '4' - 32);
        }
    }
    // Alpha falls from 3 by 0.05 per draw, which makes 60 draws. Rounding in float can leave a
    // sliver above 0, so a 61st is accepted.
    EXPECT_GE(drawn, 60);
    EXPECT_LE(drawn, 61);
    EXPECT_NEAR(Popup(100)[PopupY], y - 0.25f * drawn, 1e-3);
    EXPECT_LE(Popup(100)[PopupAlpha], 0);
}

TEST_F(ParticlesTest, ThrowRowsWrapAndKindsMove)
{
    // The sheet has 12 rows, and the row number wraps in both directions: 13 becomes row 1 (frame
    // 12), while -1 and -13 both become row 11 (frame 11 x 12 = 132).
    struct Row {
        int row;
        int firstFrame;
    } rows[] = {{0, 0}, {11, 132}, {12, 0}, {13, 12}, {-1, 132}, {-13, 132}};
    for (const Row& r : rows) {
        g.FlushGame();
        g.ThrowParticle(0, 0, 0, r.row, ParticleDrifting, 0, 1);
        float frame = Particle(0)[PFrame];
        EXPECT_TRUE(frame >= r.firstFrame && frame < r.firstFrame + 12) << "row " << r.row << " frame " << frame;
    }

    // A drifting particle slows by 2 % per update and lives about 75 updates.
    g.FlushGame();
    g.ThrowParticle(0, 0, 0, ParticleRowHurt, ParticleDrifting, 90, 2);
    float* p = Particle(0);
    EXPECT_NEAR(p[PVX], 2, 1e-5);
    EXPECT_NEAR(p[PVY], 0, 1e-5);
    g.DoParticles();
    // The move comes before the slowing: the first update still covers the full 2 units, and the
    // speed then drops to 2 x 0.98 = 1.96.
    EXPECT_NEAR(p[PX], 2, 1e-5);
    EXPECT_NEAR(p[PVX], 1.96f, 1e-5);
    // Starts at 1 because one update has already run above. The limit of 200 ends the loop if the
    // particle never dies.
    int life = 1;
    while (p[PKind] > ParticleFree && life < 200) {
        g.DoParticles();
        life++;
    }
    EXPECT_GE(life, 75);
    EXPECT_LE(life, 76);
}

TEST_F(ParticlesTest, BouncingParticleFallsBackAndBouncesOffItsFloor)
{
    g.ThrowParticle(0, 100, 0, ParticleRowHurt, ParticleBouncing, 0, 3);  // straight up
    const float* p = Particle(0);
    // For a bouncing particle the PSpin field holds the y of its floor, here 12 to 20 below the
    // starting y of 100, as y grows downwards.
    float floor = p[PSpin];
    EXPECT_TRUE(floor >= 112 && floor < 120) << floor;
    int bounces = 0;
    float vy = p[PVY];
    for (int i = 0; i < 70 && p[PKind] > ParticleFree; i++) {
        // Taken before the update, because the bounce may lift the particle above its floor within
        // the same update that turns its speed around.
        bool below = p[PY] > floor;
        g.DoParticles();
        if (p[PVY] < 0 && vy > 0) {
            bounces++;
            EXPECT_TRUE(p[PY] > floor || below) << "bounced above its floor";
        }
        vy = p[PVY];
    }
    EXPECT_GE(bounces, 2);
}

TEST_F(ParticlesTest, TreesWrapAsNewRandomTrees)
{
    g.CamDeltaX = 0;
    Tree(0)[TreeFrame] = 3;
    Tree(0)[TreeX] = -255;
    g.CamDeltaX = -10;  // the camera moved right: tree 0 moves left by 10 x 0.15
    ASys.DrawTo = 0;
    g.DrawTrees();
    // -255 - 1.5 = -256.5 lies beyond -256, so the tree jumps right by 800 + 512 = 1312 to 1055.5.
    EXPECT_NEAR(Tree(0)[TreeX], -256.5f + 800 + 512, 1e-3);
    // The new frame is random and may be 3 again, so the test can ask for the valid range but not
    // for a change.
    EXPECT_TRUE(Tree(0)[TreeFrame] >= 0 && Tree(0)[TreeFrame] <= TreeFrameLast);
    auto trees = Sprites(ImageTrees);
    ASSERT_EQ(trees.size(), 10u);
    EXPECT_EQ(trees[0].y, 600 - 256);
}

}  // namespace

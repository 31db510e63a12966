// The ring of ground columns, the start of a run by difficulty and the camera easing.
#include "GameHarness.h"

using namespace GameHarness;

namespace {

// Checks the generated ground rings, the state a new run begins with, the music across a death and
// the easing of the camera. The tests share the game object g: they seed it or fill its fields,
// call an entry point such as GetLev, StartRun, Step or Scroll, and then read the fields back.
// Random layouts are checked as ranges over many seeds, or pinned down by finding a seed whose
// first draw is known.
class LevelTest : public PlayFieldTest {};

TEST_F(LevelTest, EveryRingHasSolidEndsAndTwoColumnGaps)
{
    for (int seed = 1; seed <= 400; seed++) {
        g.SeedRnd(seed);
        g.GetLev();
        const float* w = g.World;
        // Spelling the ring as text turns its rules into string searches and lets a failing seed
        // print its whole layout. A column holding neither known value becomes '?'.
        std::string ring;
        for (int c = 0; c < MyGame::RingColumns; c++)
            ring += w[c] == ColumnSolid ? '#' : (w[c] == ColumnGap ? '.' : '?');
        SCOPED_TRACE("seed " + std::to_string(seed) + " ring " + ring);
        ASSERT_EQ(ring.find('?'), std::string::npos);
        EXPECT_EQ(ring.substr(0, 4), "####");
        EXPECT_EQ(ring.substr(33), "###");
        int firstGap = (int)ring.find('.');
        EXPECT_GE(firstGap, 6) << "the ring opens with 6 to 10 solid columns";
        EXPECT_LE(firstGap, 10);
        for (int c = 4; c <= 32; c++) {
            // Only the first column of a gap gets past here: in "######..######" column 6 is
            // measured and column 7 is skipped.
            if (ring[c] != '.' || ring[c - 1] != '#') continue;
            int len = 0;
            while (ring[c + len] == '.') len++;
            // Column 33 is solid, so a gap starting at 32 has room for one column only.
            EXPECT_EQ(len, c == 32 ? 1 : 2) << "gap starting at " << c;
            int solid = 0;
            while (c + len + solid < 36 && ring[c + len + solid] == '#') solid++;
            if (c + len + solid < 36) {  // a run that reaches the seam may be longer
                EXPECT_GE(solid, 6) << "solid run after the gap at " << c;
                EXPECT_LE(solid, 9) << "solid run after the gap at " << c;
            }
        }
        EXPECT_EQ(g.EnemyCount, 20);
        for (int k = 0; k < 20; k++) EXPECT_EQ(g.Enemies[k * EnemyFields + EType], EnemyFree) << "record " << k;
    }
}

TEST_F(LevelTest, OpeningRunOfSixGivesTheFirstGapAtSixAndSeven)
{
    int seed = 0;
    for (int s = 1; s < 1000 && seed == 0; s++) {
        g.SeedRnd(s);
        if (g.Rand(6, 10) == 6) seed = s;
    }
    ASSERT_NE(seed, 0) << "no seed draws 6 first";
    // The search has used up the draw, so seeding again makes 6 the first value once more.
    g.SeedRnd(seed);
    g.GetLev();
    for (int c = 0; c <= 5; c++) EXPECT_EQ(g.World[c], ColumnSolid) << "column " << c;
    EXPECT_EQ(g.World[6], ColumnGap);
    EXPECT_EQ(g.World[7], ColumnGap);
    EXPECT_EQ(g.World[8], ColumnSolid);
}

TEST_F(LevelTest, StartOfARunByDifficulty)
{
    struct Row {
        int difficulty;
        float shield, step;
    } rows[] = {{1, 1, 1000}, {2, 1, 2500}, {3, 0, 5000}};
    for (const Row& r : rows) {
        // Leftovers of an earlier run, so that a field StartRun does not reset shows up. The run
        // counter must instead go on from 7 to 8.
        g.Settings[SettingRunsStarted] = 7;
        g.Score = 99;
        g.EndReason = EndDied;
        g.EndTimer = 50;
        StartRun(r.difficulty);
        SCOPED_TRACE("difficulty " + std::to_string(r.difficulty));
        EXPECT_EQ(g.GameMode, ModePlay);
        EXPECT_EQ(g.Settings[SettingRunsStarted], 8) << "runs started";
        EXPECT_EQ(g.Shield, r.shield);
        EXPECT_EQ(g.ShieldStep, r.step);
        EXPECT_EQ(g.ShieldNext, r.step);
        EXPECT_EQ(g.Score, 0);
        EXPECT_EQ(g.Lives, 3);
        EXPECT_EQ(g.Facing, 1);
        EXPECT_EQ(g.EndReason, EndNone);
        EXPECT_EQ(g.EndTimer, 0);
        EXPECT_EQ(g.CamLead, 400);
        for (int q = 0; q < 10; q++) {
            float frame = Tree(q)[TreeFrame], x = Tree(q)[TreeX];
            EXPECT_TRUE(frame >= 0 && frame <= TreeFrameLast && frame == (int)frame) << "tree " << q << " frame " << frame;
            EXPECT_TRUE(x >= -256 && x < 800 + 256) << "tree " << q << " x " << x;
        }
    }
}

TEST_F(LevelTest, RunStartsTheLoopingMusicAndDeathStopsIt)
{
    TestSupport::UseHome(TestSupport::SourceDir());
    StartRun(DifficultyNormal);
    EXPECT_EQ(ASys.MusicPlaying, 2) << "overworld.ogg streams";
    EXPECT_EQ(ASys.MusicLoop, 1);
    NoEnemies();
    g.Shield = 0;
    g.PlayerY = 20;  // deep in a gap
    Step();
    EXPECT_EQ(g.DeathTimer, 1);
    EXPECT_EQ(ASys.MusicPlaying, 0);
    // Undoes the home folder chosen at the top of this test.
    snprintf(g.HomeDir, sizeof g.HomeDir, ".");
}

TEST_F(LevelTest, ScrollEasesAnEighthAndSnapsWithin0_6)
{
    g.CamX = g.CamY = 0;
    g.CamTargetX = 100;
    g.CamTargetY = 0;
    g.Scroll(8);
    EXPECT_FLOAT_EQ(g.CamX, 12.5f);
    EXPECT_FLOAT_EQ(g.CamDeltaX, -12.5f) << "previous minus new";
    EXPECT_FLOAT_EQ(g.CamPrevX, 0);
    int calls = 1;
    float before = g.CamX;
    while (g.CamX != 100 && calls < 100) {
        before = g.CamX;
        g.Scroll(8);
        calls++;
    }
    EXPECT_EQ(g.CamX, 100);
    // The call that snapped had eased to within 0.6 of the target.
    EXPECT_LT(100 - (before - (before - 100) / 8), 0.6f);
    // The call before did not snap, so its gap was still at least 0.6. The gap shrinks to 7/8 per
    // call: about 0.626 after 38 calls, then 0.547 on the 39th, which snaps.
    EXPECT_GE(100 - before, 0.6f);
    EXPECT_EQ(g.CamY, 0) << "nothing sets a vertical target";
}

}  // namespace

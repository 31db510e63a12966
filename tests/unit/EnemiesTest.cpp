// Enemies and scoring: stomps and their combo, contacts that hurt, the shield, kicked shells, bombs
// and their blasts, the bomb quota of the spawns, shield awards, and tables kept in bounds.
#include "GameHarness.h"

#include <cmath>

using namespace GameHarness;

namespace {

// An enemy at this column is drawn at screen x 400 when the camera sits at 0.
const float kUnderPlayer = 400.0f / 128;

class EnemiesTest : public PlayFieldTest {
protected:
    void SetUp() override
    {
        PlayFieldTest::SetUp();
        SolidRing();
        g.EnemyCount = 1;
        PinCamera(400);
    }

    // The player drops onto record 0 from just above it.
    void FallOnto(float type, float enemyGround = 2)
    {
        PutEnemy(0, type, kUnderPlayer, 0, enemyGround);
        g.PlayerY = -2;
        g.PlayerVY = 0.5f;
        g.GroundTimer = 0;
        Step();
    }
};

TEST_F(EnemiesTest, ComboOfStompsScores5_20_45AndLandingResetsIt)
{
    float expected[] = {5, 20, 45};
    for (int i = 0; i < 3; i++) {
        float before = g.Score;
        FallOnto(EnemyWalker);
        EXPECT_EQ(g.Combo, i + 1);
        EXPECT_EQ(g.Score - before, expected[i]) << "stomp " << i + 1;
        EXPECT_EQ(Enemy(0)[EType], EnemyKnockedOut + EnemyWalker) << "a stomped walker drops through the ground";
        EXPECT_FLOAT_EQ(g.PlayerVY, -1.5f) << "the stomp bounce";
    }
    // Back on the ground: the next stomp starts a new combo.
    int guard = 0;
    while (g.GroundTimer <= 0 && guard++ < 200) Step();
    EXPECT_EQ(g.Combo, 0);
    float before = g.Score;
    FallOnto(EnemyWalker);
    EXPECT_EQ(g.Score - before, 5);
}

TEST_F(EnemiesTest, ContactsByWhoStandsAndWhoFalls)
{
    struct Row {
        const char* name;
        bool playerStands, enemyStands;
        bool stomp, hurt;
    } rows[] = {
        {"falling onto a standing walker", false, true, true, false},
        {"falling onto a falling walker", false, false, false, false},
        {"standing, walker standing", true, true, false, true},
        {"standing, walker still falling", true, false, false, true},
    };
    for (const Row& r : rows) {
        StartRun(DifficultyNormal);
        SolidRing();
        g.EnemyCount = 1;
        PinCamera(400);
        g.Shield = 0;
        // A falling walker hangs just above the ground, out of reach of the ground's support.
        PutEnemy(0, EnemyWalker, kUnderPlayer, r.enemyStands ? 0 : -1, r.enemyStands ? 2 : 0);
        g.PlayerY = r.playerStands ? 0 : -2;
        g.PlayerVY = r.playerStands ? 0 : 0.5f;
        g.GroundTimer = r.playerStands ? 2 : 0;
        Step();
        EXPECT_EQ(g.Score > 0, r.stomp) << r.name;
        EXPECT_EQ(g.PlayerHurt == 1, r.hurt) << r.name;
        EXPECT_EQ(g.DeathTimer > 0, r.hurt) << r.name << ": without a shield a hurt kills";
    }
}

TEST_F(EnemiesTest, ShieldAbsorbsAHurtAndGives120UpdatesOfImmunity)
{
    g.Shield = 1;
    g.GroundTimer = 2;  // standing
    PutEnemy(0, EnemyWalker, kUnderPlayer, 0, 2);
    Step();
    EXPECT_EQ(g.Shield, 0);
    EXPECT_EQ(g.Invulnerable, 120);
    EXPECT_EQ(g.DeathTimer, 0);
    EXPECT_EQ(LiveParticles(), 32) << "the cyan spray";

    // The walker stays in contact; the player blinks and survives until immunity runs out.
    int updates = 0, hidden = 0;
    while (g.DeathTimer == 0 && updates < 300) {
        Step();
        updates++;
        bool drawn = false;
        for (const Sprite& s : Sprites(ImageSprites)) drawn |= std::fabs(s.depth - 0.55f) < 1e-4;
        hidden += !drawn;
    }
    EXPECT_EQ(updates, 120);
    EXPECT_GT(hidden, 40) << "blinks 12 frames on, 13 off";
    EXPECT_LT(hidden, 70);
}

TEST_F(EnemiesTest, KickedShellKnocksOutTwoLiveWalkersButNoFreeRecord)
{
    g.EnemyCount = 5;
    // All far from the player at column 20; the last drawn screen x decides the meeting.
    const float knockedWalker = EnemyKnockedOut + EnemyWalker;
    PutEnemy(0, EnemyShell, 20, 0, 2, 0.2f);
    PutEnemy(1, EnemyWalker, 20, 0, 2);
    PutEnemy(2, EnemyShellWalker, 20, 1, 2);
    PutEnemy(3, EnemyFree, 20, 0, 2);
    PutEnemy(4, knockedWalker, 20, 0, 2);  // already knocked out
    float screenX[] = {1000, 1005, 995, 1000, 1000};
    for (int k = 0; k < 5; k++) Enemy(k)[EScreenX] = screenX[k];
    Step();
    EXPECT_EQ(g.Score, 100);
    EXPECT_EQ(Enemy(1)[EType], knockedWalker);
    EXPECT_EQ(Enemy(2)[EType], EnemyKnockedOut + EnemyShellWalker);
    EXPECT_LT(Enemy(3)[EType], EnemyKnockedOut) << "a free record is never knocked";
    EXPECT_EQ(Enemy(4)[EType], knockedWalker);
    for (int k : {1, 2}) {
        float spin = Enemy(k)[ESpin];
        EXPECT_TRUE(std::fabs(spin) >= 3 && std::fabs(spin) < 7) << "record " << k << " spin " << spin;
    }
}

TEST_F(EnemiesTest, StompedShellSlidesAwayFromThePlayer)
{
    FallOnto(EnemyShellWalker);
    EXPECT_EQ(Enemy(0)[EType], EnemyShell);
    EXPECT_FLOAT_EQ(Enemy(0)[ESpeed], 0.2f) << "the player stood left of it, so it goes right";
}

TEST_F(EnemiesTest, BombBlastsAtItsColumnAfter180Updates)
{
    // The bomb at column 10 is under a player at world x 1280.
    PinCamera(1280);
    PutEnemy(0, EnemyBombWalker, 10, 0, 2);
    g.PlayerY = -2;
    g.PlayerVY = 0.5f;
    g.GroundTimer = 0;
    g.Shield = 0;
    Step();
    ASSERT_EQ(Enemy(0)[EType], EnemyLitBomb);
    // Walk the camera away; the fuse burns on.
    PinCamera(3000);
    int updates = 1;  // the stomp's own update
    while (Enemy(0)[EType] == EnemyLitBomb && updates < 400) {
        Step();
        updates++;
    }
    EXPECT_EQ(updates, 180);
    EXPECT_EQ(g.BlastCursor, 1);
    EXPECT_EQ(Blast(1)[BlastTimer], 59) << "60, and the blast pass of the same update took one";
    EXPECT_EQ(Blast(1)[BlastColumn], 10);
    EXPECT_EQ(g.DeathTimer, 0) << "far from the blast";

    // Walking back into the blast hurts.
    PinCamera(1280);
    Step();
    EXPECT_EQ(g.DeathTimer, 1);
}

TEST_F(EnemiesTest, ThirtyFirstBlastSlotNeverGoesOff)
{
    g.BlastCursor = 29;
    PutEnemy(0, EnemyLitBomb, 25, 0, 2);
    Enemy(0)[ERot] = 1;  // the fuse's last update
    Step();
    EXPECT_EQ(g.BlastCursor, 30);
    EXPECT_EQ(Blast(30)[BlastTimer], 60);
    Steps(5);
    EXPECT_EQ(Blast(30)[BlastTimer], 60) << "slot 30 is never processed";
    PutEnemy(0, EnemyLitBomb, 25, 0, 2);
    Enemy(0)[ERot] = 1;
    Step();
    EXPECT_EQ(g.BlastCursor, 0) << "the cursor wraps after 30";
    EXPECT_EQ(Blast(0)[BlastTimer], 59);
}

TEST_F(EnemiesTest, BombQuotaByDifficulty)
{
    struct Row {
        int difficulty, firstBomb;
    } rows[] = {{DifficultyHard, 9}, {DifficultyNormal, 21}, {DifficultyEasy, 41}};
    for (const Row& r : rows) {
        StartRun(r.difficulty);
        SolidRing();
        g.EnemyCount = 1;
        PinCamera(400);
        float* e = Enemy(0);
        e[EType] = EnemyFree;
        std::vector<int> bombs;
        int spawns = 0;
        for (int i = 0; i < 5000 && spawns < 2 * r.firstBomb; i++) {
            Step();
            if (e[EType] == EnemyFree) continue;
            spawns++;
            if (e[EType] == EnemyBombWalker) bombs.push_back(spawns);
            EXPECT_EQ(e[EHeight], -128) << "drops in from above";
            float speed = std::fabs(e[ESpeed]);
            EXPECT_TRUE(speed >= 0.015f && speed < 0.04f) << "speed " << e[ESpeed];
            e[EType] = EnemyFree;
        }
        ASSERT_EQ(bombs.size(), 2u) << "difficulty " << r.difficulty;
        EXPECT_EQ(bombs[0], r.firstBomb) << "difficulty " << r.difficulty;
        EXPECT_EQ(bombs[1], 2 * r.firstBomb) << "difficulty " << r.difficulty;
    }
}

TEST_F(EnemiesTest, ShieldAwardsByDifficulty)
{
    struct Row {
        int difficulty;
        float shield, score;
        float shieldAfter, nextAfter;
    } rows[] = {
        {DifficultyEasy, 0, 1001, 1, 2000},  // a shield beyond 1000
        {DifficultyEasy, 1, 1001, 1, 2000},  // already shielded: only the threshold moves
        {DifficultyEasy, 0, 1000, 0, 1000},  // not beyond
        {DifficultyNormal, 0, 2501, 1, 5000},
        {DifficultyHard, 0, 4999, 0, 5000},  // nothing before 5000
        {DifficultyHard, 0, 5001, 1, 10000},
    };
    for (const Row& r : rows) {
        StartRun(r.difficulty);
        SolidRing();
        NoEnemies();
        PinCamera(400);
        g.Shield = r.shield;
        g.Score = r.score;
        Step();
        EXPECT_EQ(g.Shield, r.shieldAfter) << "difficulty " << r.difficulty << " score " << r.score;
        EXPECT_EQ(g.ShieldNext, r.nextAfter) << "difficulty " << r.difficulty << " score " << r.score;
    }
    // One threshold per update.
    StartRun(DifficultyEasy);
    SolidRing();
    NoEnemies();
    PinCamera(400);
    g.Score = 3500;
    for (float next : {2000.0f, 3000.0f, 4000.0f, 4000.0f}) {
        Step();
        EXPECT_EQ(g.ShieldNext, next);
    }
}

TEST_F(EnemiesTest, ShieldTextOnlyWithoutShieldAndHud)
{
    struct Row {
        float shield;
        int hideHud;
        bool shown;
    } rows[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const Row& r : rows) {
        g.Shield = r.shield;
        g.HideHud = r.hideHud;
        g.ShieldNext = 2500;
        Step();
        bool shown = DrawnText().find("Shield at 2500 points") != std::string::npos;
        EXPECT_EQ(shown, r.shown) << "shield " << r.shield << " hud hidden " << r.hideHud;
    }
}

// Whatever the counters and cursors hold, the play step writes only inside its tables.
TEST_F(EnemiesTest, HostileStateStaysInsideTheTables)
{
    const float nan = std::nanf("");
    struct Row {
        float enemyCount, blastCursor, popupCursor, combo;
    } rows[] = {
        {5000, 99, 1e9f, 1e30f}, {-3, -7, -50, -4}, {nan, nan, nan, nan}, {1025, 30.5f, 605, 3},
    };
    for (const Row& r : rows) {
        StartRun(DifficultyNormal);
        SolidRing();
        PinCamera(400);
        for (int i : {90, 610, 999, 4990, 5310, 5400}) g.World[i] = 777;
        float pastParticles = Particle(MyGame::ParticlePool)[PKind];
        g.EnemyCount = r.enemyCount;
        g.BlastCursor = r.blastCursor;
        g.PopupCursor = r.popupCursor;
        g.Combo = r.combo;
        // A bomb about to go off and a walker to stomp, in records the count may or may not cover.
        PutEnemy(1, EnemyLitBomb, 12, 0, 2);
        Enemy(1)[ERot] = 1;
        PutEnemy(0, EnemyWalker, kUnderPlayer, 0, 2);
        g.PlayerY = -2;
        g.PlayerVY = 0.5f;
        g.GroundTimer = 0;
        Steps(3);
        g.Gimme_Sizzly(10, 0, 0);
        SCOPED_TRACE("enemy count " + std::to_string(r.enemyCount));
        for (int i : {90, 610, 999, 4990, 5310, 5400}) EXPECT_EQ(g.World[i], 777) << "World[" << i << "]";
        EXPECT_EQ(Particle(MyGame::ParticlePool)[PKind], pastParticles) << "records past the pool stay untouched";
        EXPECT_TRUE(g.PopupCursor >= 100 && g.PopupCursor <= 600) << g.PopupCursor;
    }
}

}  // namespace

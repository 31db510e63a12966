// RunsTest.cpp: runs recorded through the game's own update and render, headless, by a scripted
// player and by a seeded random bot, with resizes, a full-screen sized window, focus lost and
// pauses on the way; each run file replays to the same score, length and state. The committed runs
// of tests/fixtures/runs replay to the figures listed beside them in every build: the gcc build
// recorded them, so the clang build's pass shows the two agree. Bad files are refused with reasons.
#include "GameHarness.h"
#include "Dice.h"
#include "LoopbackServer.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace GameHarness;

namespace {

const char* const FixtureDir = WUMPLET_SOURCE_DIR "/tests/fixtures/runs";
const int RunCap = 8000;  // updates before the player quits from the pause menu

enum class Player { Scripted, Bot };

struct LiveEnd {
    int score = 0;
    uint32_t updates = 0;
    uint64_t digest = 0;
};

// The window sizes a run passes through: as opened, larger, a full-screen monitor, portrait.
const struct WindowSize {
    int w, h;
} Windows[] = {{800, 600}, {1280, 720}, {1920, 1080}, {600, 900}};

class RunsTest : public ScriptedTest {
protected:
    std::string home;
    LiveEnd end;       // the state as the run's last update left it
    bool ended = false;
    int quitAt = -1;   // the scripted player's update to quit at; -1 plays on

    void SetUp() override
    {
        ScriptedTest::SetUp();
        home = TestSupport::MakeTempDir("wumplet-runs");
        TestSupport::UseHome(home);
        FreshInput();
        SetScreenCanvas();
        g.DefaultSettings();
        g.LoadStep = 0;
        g.SaveStep = 0;
        g.RunRecording = 0;
        g.Overlay = OverlayNone;
        g.Paused = 0;
    }
    void TearDown() override
    {
        Window(800, 600);
        RestoreImages();
        TestSupport::RemoveTree(home);
        ScriptedTest::TearDown();
    }

    void Window(int w, int h)
    {
        dev->windowW = dev->framebufferW = w;
        dev->windowH = dev->framebufferH = h;
    }
    void Hold(int key, bool down) { dev->keys[key] = down; }

    // One pass of the loop with focus: the update after ms milliseconds, then the render that
    // derives the next canvas from the window.
    void Pass(int ms)
    {
        Clock::Advance(ms);
        g.Update();
        if (g.GameMode == ModeBackToMenu && !ended) {
            ended = true;
            end.score = MyGame::StoredScore(g.Score);
            end.updates = g.Recording.updates;
            end.digest = g.PlayDigest();
        }
        g.Render();
    }

    // The window loses focus for a while: the loop only polls at its idle cadence.
    void AwayFor(int ms)
    {
        dev->focused = false;
        for (int t = 0; t < ms; t += 150) {
            Clock::Advance(150);
            g.PollInput(0);
        }
        dev->focused = true;
    }

    // Pauses with Escape, lets go, waits, then resumes (or quits) from the pause menu.
    void PauseAndLeave(int wait, bool quit)
    {
        ReleaseAll();
        Hold(GLFW_KEY_ESCAPE, true);
        Pass(16);
        Hold(GLFW_KEY_ESCAPE, false);
        for (int i = 0; i < wait; i++) Pass(16);
        if (quit) {
            Hold(GLFW_KEY_LEFT, true);  // Resume to Quit
            Pass(16);
            Hold(GLFW_KEY_LEFT, false);
            Pass(16);
        }
        Hold(GLFW_KEY_Z, true);
        Pass(17);
        Hold(GLFW_KEY_Z, false);
    }

    void ReleaseAll()
    {
        for (bool& k : dev->keys) k = false;
    }

    // The scripted player runs right, jumps the gaps it sees coming and otherwise in a steady
    // rhythm (which stomps what it meets), and quits at the end; the window changes on a timeline.
    // Whether the ground at world x is a gap: column c stands at world x (c - 1) x 128.
    bool GapAt(float x)
    {
        int column = (int)std::floor(x / MyGame::ColumnWidth + 1.5f) % MyGame::RingColumns;
        if (column < 0) column += MyGame::RingColumns;
        return g.World[column] == ColumnGap;
    }

    void ScriptedUpdate(int i)
    {
        ReleaseAll();
        float x = g.PlayerX;
        bool edge = GapAt(x + 70);
        bool badLanding = GapAt(x + 300) || GapAt(x + 360) || GapAt(x + 420);
        Hold(GLFW_KEY_RIGHT, true);
        Hold(GLFW_KEY_Z, edge || (i % 41 < 14 && !badLanding));
        Hold(GLFW_KEY_X, i % 200 < 60);
        const int resizeAt[] = {90, 150, 210, 270};
        for (int k = 0; k < 4; k++)
            if (i == resizeAt[k]) Window(Windows[(k + 1) % 4].w, Windows[(k + 1) % 4].h);
        if (i == 120) AwayFor(2000);
        if (i == 180) PauseAndLeave(40, false);
        if (i == quitAt) PauseAndLeave(10, true);
        Pass(i % 3 == 0 ? 17 : 16);
    }

    // The bot flips keys at random and meets every window event at random moments.
    void BotUpdate(Dice& dice)
    {
        for (int key : {GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_Z, GLFW_KEY_X, GLFW_KEY_UP})
            if (dice.Chance(80)) Hold(key, !dev->keys[key]);
        if (dice.Chance(6)) {
            const WindowSize& s = Windows[dice.Between(0, 3)];
            Window(s.w, s.h);
        }
        if (dice.Chance(3)) AwayFor(dice.Between(150, 3000));
        if (dice.Chance(3)) PauseAndLeave(dice.Between(2, 60), false);
        int ms = dice.Chance(950) ? dice.Between(16, 17) : dice.Between(1, 200);
        Pass(ms);
    }

    // Plays one run from the difficulty page's start to its end, recording it.
    LiveEnd Play(int difficulty, Player who, uint32_t seed, int quit = -1)
    {
        quitAt = quit;
        g.SeedRnd((int)seed);
        g.Settings[SettingDifficulty] = difficulty;
        g.Difficulty = difficulty;
        g.GameMode = ModeStartRun;
        Dice dice{seed * 2654435761u + 1};
        ended = false;
        for (int i = 0; !ended && i < RunCap + 400; i++) {
            if (i == RunCap) PauseAndLeave(5, true);
            else if (who == Player::Scripted) ScriptedUpdate(i);
            else BotUpdate(dice);
        }
        EXPECT_TRUE(ended);
        ReleaseAll();
        Window(800, 600);
        Pass(16);  // the menu files the run
        return end;
    }

    RunFile::Run LastRun()
    {
        RunFile::Run run;
        std::string why;
        EXPECT_TRUE(LoadRunFile(g.RunFileName(0), run, why)) << why;
        return run;
    }

    // Leftovers of anything that ran before; a replay must not read them.
    void Disturb()
    {
        g.CamDeltaX = 313;
        g.CamX = -77;
        g.Score = 4444;
        g.PlayerVY = 9;
        for (int i = 0; i < MyGame::ParticlePool * ParticleFields; i++) g.Particles[i] = (float)(i % 7);
        for (int k = 0; k < 40; k++) g.Enemies[k * EnemyFields + EType] = EnemyWalker;
        g.SeedRnd(99);
    }
};

struct Case {
    int difficulty;
    Player who;
    uint32_t seed;
    int quitAt;
    const char* name;
};
const Case Corpus[] = {
    {DifficultyEasy, Player::Scripted, 11, -1, "easy-scripted"},
    {DifficultyEasy, Player::Bot, 12, -1, "easy-bot"},
    {DifficultyNormal, Player::Scripted, 21, 260, "normal-scripted-quits"},
    {DifficultyNormal, Player::Bot, 22, -1, "normal-bot"},
    {DifficultyHard, Player::Scripted, 31, -1, "hard-scripted"},
    {DifficultyHard, Player::Bot, 32, -1, "hard-bot"},
    {DifficultyNormal, Player::Bot, 7, -1, "normal-bot-2"},
};

TEST_F(RunsTest, EveryRecordedRunReplaysToItsScoreLengthAndState)
{
    // WUMPLET_RUNS_CAPTURE=1 writes the corpus into tests/fixtures/runs (from the gcc build only).
    bool capture = getenv("WUMPLET_RUNS_CAPTURE") != nullptr;
    std::string figures;
    bool sawPauseQuit = false, sawDeath = false;
    for (const Case& c : Corpus) {
        LiveEnd live = Play(c.difficulty, c.who, c.seed, c.quitAt);
        RunFile::Run run = LastRun();
        EXPECT_EQ(run.score, live.score) << c.name;
        EXPECT_EQ(run.updates, live.updates) << c.name;
        EXPECT_EQ(run.difficulty, c.difficulty) << c.name;
        EXPECT_GT(run.canvas.size(), 1u) << c.name << ": the window never changed";
        (g.EndWords == EndQuit ? sawPauseQuit : sawDeath) = true;

        Disturb();
        RunReplay replay = g.ReplayRun(run);
        EXPECT_TRUE(replay.ended) << c.name;
        EXPECT_EQ(replay.updates, live.updates) << c.name;
        EXPECT_EQ(replay.score, live.score) << c.name;
        EXPECT_EQ(replay.digest, live.digest) << c.name;

        if (capture) {
            std::string bytes = TestSupport::ReadFile(g.RunFileName(0));
            EXPECT_TRUE(TestSupport::WriteFile(std::string(FixtureDir) + "/" + c.name + ".run", bytes));
            char line[160];
            snprintf(line, sizeof line, "%s %d %u %016llx\n", c.name, live.score, live.updates,
                     (unsigned long long)live.digest);
            figures += line;
        }
    }
    EXPECT_TRUE(sawPauseQuit && sawDeath) << "the corpus should end by a death and by a quit";
    if (capture) {
        EXPECT_TRUE(TestSupport::WriteFile(std::string(FixtureDir) + "/expected.txt", figures));
    }
}

TEST_F(RunsTest, TheBestRunOfEachDifficultyIsKeptAndALowerOneDoesNotReplaceIt)
{
    Play(DifficultyNormal, Player::Scripted, 21);
    RunFile::Run first = LastRun();
    std::string best = TestSupport::ReadFile(g.RunFileName(DifficultyNormal));
    EXPECT_EQ(best, TestSupport::ReadFile(g.RunFileName(0)));

    // The same run with its score cut to one point: only the last-run file follows.
    g.Score = 0;
    g.Recording = first;
    g.Recording.updates = 0;
    g.Recording.spans.clear();
    g.Recording.elapsed.clear();
    g.Recording.canvas.clear();
    RunFile::Append(g.Recording, first.spans[0].update, 800, 600);
    g.FinishRecording();
    EXPECT_EQ(LastRun().score, 0);
    EXPECT_EQ(TestSupport::ReadFile(g.RunFileName(DifficultyNormal)), best);
    EXPECT_FALSE(TestSupport::FileExists(g.RunFileName(DifficultyEasy)));
    EXPECT_FALSE(TestSupport::FileExists(g.RunFileName(0) + ".tmp"));
}

// A stick held part way, its reading wandering in its last bits as real sticks do: play reads it in
// steps of 1/64, so the run records each hold once, and the replay still reaches the same state.
TEST_F(RunsTest, AStickHeldStillIsRecordedOnceAndReplaysExactly)
{
    Devices::Pad& pad = dev->pads[0];
    pad.present = true;
    pad.name = "Test Pad";
    pad.axisCount = 4;
    pad.buttonCount = 4;
    Pass(16);
    Pass(16);  // seen at rest: the pad counts from now on
    Dice dice{77};
    const float holds[] = {0.62f, 0.47f, 0.91f, 0.7f};
    g.SeedRnd(5);
    g.Settings[SettingDifficulty] = g.Difficulty = DifficultyEasy;
    g.GameMode = ModeStartRun;
    ended = false;
    int updates = 0;
    for (; !ended && updates < 1200; updates++) {
        float noise = (float)dice.Between(-400, 400) / 1e6f;
        pad.axes[0] = holds[updates / 300 % 4] + noise;
        Hold(GLFW_KEY_Z, updates % 50 < 10);
        Pass(16);
        if (updates == 10) {
            EXPECT_EQ(g.Joy(VKeyRight), 40 / 64.0f) << "the reading was not stepped";
        }
    }
    if (!ended) PauseAndLeave(5, true);
    pad.axes[0] = 0;
    ReleaseAll();
    Pass(16);
    pad.present = false;
    ASSERT_TRUE(ended);
    RunFile::Run run = LastRun();
    // Four holds and the jump's rhythm: a few hundred spans, where the wandering reading would
    // have made one span for every update.
    EXPECT_LT(run.spans.size(), run.updates / 3) << run.updates << " updates";
    Disturb();
    RunReplay replay = g.ReplayRun(run);
    EXPECT_EQ(replay.score, end.score);
    EXPECT_EQ(replay.updates, end.updates);
    EXPECT_EQ(replay.digest, end.digest);
}

// On the online page the same key asks the score server for the first place's run, and shows it
// once it has come; a server without one says so on the page, which clears when the page changes.
TEST_F(RunsTest, TheOnlinePageWatchesTheFirstPlaceOnceItsRunHasCome)
{
    const std::string run = TestSupport::ReadFile(std::string(FixtureDir) + "/easy-scripted.run");
    struct Row {
        std::string reply;
        int watching;
        const char* hintAfter;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(run.size()) + "\r\n\r\n" + run, 1, nullptr},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0, "No verified run of the first place"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nWRUN", 0, "No verified run of the first place"},
    };
    const std::string savedHost = MyGame::ScoreHost;
    MyGame::ScoreHost = "127.0.0.1";
    for (const Row& r : rows) {
        LoopbackServer server({r.reply});
        URLPort = server.Port();
        g.GameMode = ModeMenu;
        g.MenuPage = MenuDifficultyPage;
        g.Settings[SettingDifficulty] = DifficultyEasy;
        g.OnlineReady = 1;
        g.OnlineScores[BoardSlots * DifficultyEasy] = 500;
        g.ScorePanelPage = PanelOnline;
        g.ScorePanelTimer = 0;
        g.FirstPlaceFetch = FirstPlaceIdle;
        ReleaseAll();
        BeginUpdate();
        g.LoopTarget();
        EXPECT_TRUE(Drew("C: watch the first place"));
        Hold(GLFW_KEY_C, true);
        Pass(16);
        EXPECT_EQ(g.RunWatching, 0) << "nothing to show before the run has come";
        ASSERT_TRUE(TestSupport::WaitFor([&] { return g.URLsArrived() == 1; }, 5000));
        EXPECT_EQ(server.Request().rfind("GET /runs/first?board=1 HTTP/1.1\r\n", 0), 0u) << server.Request();
        Pass(16);
        EXPECT_EQ(g.RunWatching, r.watching);
        if (r.hintAfter) {
            BeginUpdate();
            g.LoopTarget();
            EXPECT_TRUE(Drew(r.hintAfter));
        }
        if (g.RunWatching) {
            EXPECT_EQ(RunFile::Write(g.Watched), run);
            ReleaseAll();
            Pass(16);
            Hold(GLFW_KEY_SPACE, true);
            Pass(16);
            EXPECT_EQ(g.RunWatching, 0);
        }
    }
    MyGame::ScoreHost = savedHost;
    URLPort = 80;
    g.ScorePanelPage = PanelTopFive;
    g.OnlineReady = 0;
    g.OnlineScores[BoardSlots * DifficultyEasy] = 0;
}

TEST_F(RunsTest, TheScoreboardShowsTheBestRunOfItsDifficultyExactlyAndAKeyLeaves)
{
    const char* hint = "C: watch your best run";
    g.GameMode = ModeMenu;
    g.MenuPage = MenuDifficultyPage;
    g.Settings[SettingDifficulty] = DifficultyEasy;
    for (int& k : g.BestRunKept) k = 0;
    BeginUpdate();
    g.LoopTarget();
    EXPECT_FALSE(Drew(hint)) << "no run kept yet";

    std::string name = "easy-scripted";
    ASSERT_TRUE(TestSupport::WriteFile(g.RunFileName(DifficultyEasy),
                                       TestSupport::ReadFile(std::string(FixtureDir) + "/" + name + ".run")));
    g.BestRunKept[DifficultyEasy] = 0;
    BeginUpdate();
    g.LoopTarget();
    EXPECT_TRUE(Drew(hint));

    RandomState before = g.GetRandomState();
    Hold(GLFW_KEY_C, true);
    Pass(16);
    ASSERT_EQ(g.RunWatching, 1);
    // Played to its end at its own pace, whatever the window and the loop's timing do meanwhile.
    for (int i = 0; i < 5000 && !ended; i++) {
        if (i == 50) Window(1280, 720);
        if (i == 80) AwayFor(1000);
        Pass(i % 2 ? 40 : 5);
    }
    std::ifstream list(std::string(FixtureDir) + "/expected.txt");
    std::string n, digest;
    int score = -1;
    unsigned updates = 0;
    while (list >> n >> score >> updates >> digest && n != name) {
    }
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)end.digest);
    EXPECT_EQ(end.score, score);
    EXPECT_EQ(g.WatchCursor.next, updates);
    EXPECT_EQ(std::string(hex), digest);
    Pass(16);
    EXPECT_EQ(g.RunWatching, 0);
    EXPECT_EQ(g.GameMode, ModeMenu);
    EXPECT_EQ(g.MenuPage, MenuDifficultyPage);
    RandomState after = g.GetRandomState();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << "the player's own sequence goes on";
    EXPECT_FALSE(TestSupport::FileExists(g.RunFileName(0))) << "watching is not a run";

    // Again, and a new key leaves at once.
    ReleaseAll();
    Pass(16);
    Hold(GLFW_KEY_C, true);
    Pass(16);
    ASSERT_EQ(g.RunWatching, 1);
    Pass(16);
    Hold(GLFW_KEY_SPACE, true);
    Pass(16);
    EXPECT_EQ(g.RunWatching, 0);
    EXPECT_EQ(g.GameMode, ModeMenu);
}

// The committed corpus, recorded by the gcc build, replays to its figures here, in whichever
// build this is.
TEST(CommittedRunsTest, ReplayToTheFiguresRecordedWithThem)
{
    std::ifstream list(std::string(FixtureDir) + "/expected.txt");
    ASSERT_TRUE(list.good());
    std::string name;
    int score;
    unsigned updates;
    std::string digest;
    int files = 0;
    while (list >> name >> score >> updates >> digest) {
        RunFile::Run run;
        std::string why;
        ASSERT_TRUE(LoadRunFile(std::string(FixtureDir) + "/" + name + ".run", run, why)) << name << ": " << why;
        EXPECT_EQ(run.score, score) << name;
        EXPECT_EQ(run.updates, updates) << name;
        RunReplay r = ThisGame.ReplayRun(run);
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", (unsigned long long)r.digest);
        EXPECT_TRUE(r.ended) << name;
        EXPECT_EQ(r.score, score) << name;
        EXPECT_EQ(r.updates, updates) << name;
        EXPECT_EQ(std::string(hex), digest) << name;
        files++;
    }
    EXPECT_GE(files, 6);
}

// One update read differently (a longer frame), or the keys from there on, and the run no longer
// reaches the state its file names: the digest covers what the updates did.
TEST(CommittedRunsTest, ChangedInputLeadsElsewhere)
{
    RunFile::Run run;
    std::string why;
    ASSERT_TRUE(LoadRunFile(std::string(FixtureDir) + "/easy-bot.run", run, why)) << why;
    RunReplay base = ThisGame.ReplayRun(run);

    // The first span from update 200 on in which the play step ran (a paused update reads little).
    std::size_t at = 0;
    uint32_t first = 0;
    while (first < 200 || (run.spans[at].update.flags & RunFile::FlagHalted)) first += run.spans[at++].count;
    RunFile::Run slower = run;
    slower.elapsed[first] = 40;
    // Keys can meet again (a landing forgets how the jump went), so the player runs right from here.
    RunFile::Run right = run;
    for (std::size_t k = at; k < right.spans.size(); k++) {
        right.spans[k].update.keys[VKeyRight] = 1;
        right.spans[k].update.keys[VKeyLeft] = 0;
    }
    for (const RunFile::Run* changed : {&slower, &right}) {
        RunReplay r = ThisGame.ReplayRun(*changed);
        EXPECT_NE(r.digest, base.digest) << (changed == &slower ? "slower" : "running right") << " at update " << first;
    }
    EXPECT_EQ(ThisGame.ReplayRun(run).digest, base.digest) << "and the file itself still replays the same";
}

// A well-formed run of another version of the game is refused before it is replayed: its play
// step may differ from this one's.
TEST_F(RunsTest, ARunOfAnotherGameVersionIsRefused)
{
    RunFile::Run run;
    run.gameVersion = MyGame::WumpletVersion + 1;
    run.difficulty = DifficultyEasy;
    RunFile::Append(run, RunFile::Update(), 800, 600);
    std::string path = home + "/other.run";
    ASSERT_TRUE(TestSupport::WriteFile(path, RunFile::Write(run)));
    RunFile::Run back;
    std::string why;
    EXPECT_FALSE(LoadRunFile(path, back, why));
    EXPECT_EQ(why, "played on game version 2, this is version 1");
}

// ---- The file format ----------------------------------------------------------------------------

RunFile::Run SmallRun()
{
    RunFile::Run run;
    run.gameVersion = MyGame::WumpletVersion;
    run.difficulty = DifficultyHard;
    run.random = {1, 2, 3, 4, 5, 6};
    run.score = 1234;
    RunFile::Update u;
    for (int i = 0; i < 300; i++) {
        u.elapsedMs = (uint8_t)(i % 50 == 7 ? 128 : i % 3 == 0 ? 17 : 16);
        u.keys[VKeyRight] = i % 60 < 40 ? 1.0f : 0.0f;
        u.keys[VKeyLeft] = i > 200 ? 0.375f : 0.0f;    // a stick held part way
        u.keys[VKeyUp] = i == 250 ? -0.0f : 0.0f;
        u.flags = i > 100 && i < 120 ? RunFile::FlagHalted : 0;
        if (i == 299) u.flags |= RunFile::FlagQuit;
        RunFile::Append(run, u, i < 150 ? 800.0f : 1066.6666f, 600);
    }
    return run;
}

TEST(RunFileTest, WhatIsWrittenReadsBackUpdateForUpdate)
{
    RunFile::Run run = SmallRun();
    std::string bytes = RunFile::Write(run);
    RunFile::Run back;
    std::string why;
    ASSERT_TRUE(RunFile::Read(bytes, back, why)) << why;
    EXPECT_EQ(back.updates, 300u);
    EXPECT_EQ(back.score, 1234);
    EXPECT_EQ(back.random.tSeed, 6);
    EXPECT_EQ(back.canvas.size(), 2u);
    EXPECT_EQ(RunFile::Write(back), bytes);
    RunFile::Cursor a, b;
    RunFile::Update ua, ub;
    float wa, ha, wb, hb;
    int n = 0;
    while (RunFile::Next(run, a, ua, wa, ha)) {
        ASSERT_TRUE(RunFile::Next(back, b, ub, wb, hb));
        EXPECT_TRUE(ua == ub && ua.elapsedMs == ub.elapsedMs && wa == wb && ha == hb) << "update " << n;
        n++;
    }
    EXPECT_EQ(n, 300);
    EXPECT_FALSE(RunFile::Next(back, b, ub, wb, hb));
}

std::string Crc(std::string body)
{
    uint32_t c = RunFile::Crc32((const uint8_t*)body.data(), body.size());
    for (int i = 0; i < 4; i++) body += (char)(c >> (8 * i));
    return body;
}

TEST(RunFileTest, BadFilesAreRefusedWithTheirReason)
{
    const std::string good = RunFile::Write(SmallRun());
    const std::string body = good.substr(0, good.size() - 4);
    struct Row {
        const char* what;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"empty", "", "not a run file"},
        {"wrong magic", "WRUX" + good.substr(4), "not a run file"},
        {"a saved game", std::string("\x01\x00\x00\x00", 4) + good, "not a run file"},
        {"format version 2", Crc(body.substr(0, 4) + '\x02' + body.substr(5)), "format version 2"},
        {"cut in the header", good.substr(0, 20), "truncated"},
        {"cut in the spans", good.substr(0, 90), "truncated"},
        {"cut before the checksum", body, "truncated in the checksum"},
        {"checksum tampered", body + std::string(4, '\0'), "checksum mismatch"},
        {"score tampered", body.substr(0, 39) + '\x7f' + body.substr(40) + good.substr(good.size() - 4),
         "checksum mismatch"},
        {"a byte after the checksum", good + '\0', "bytes after the checksum"},
        {"too long", good + std::string(RunFile::MaxBytes, '\0'), "longer than"},
        {"unknown difficulty", Crc(body.substr(0, 10) + '\x07' + body.substr(11)), "unknown difficulty"},
        {"no updates", Crc(body.substr(0, 35) + std::string(4, '\0') + body.substr(39)), "update count 0"},
    };
    for (const Row& r : rows) {
        RunFile::Run run;
        std::string why;
        EXPECT_FALSE(RunFile::Read(r.bytes, run, why)) << r.what;
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.what << ": " << why;
    }
}

}  // namespace

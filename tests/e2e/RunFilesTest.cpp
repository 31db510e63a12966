// The real program with run files: a run played in its window (paused, and the window resized
// on the way) is kept and verifies; --verify replays each committed run without a display
// and reports the figures recorded with it, refuses a file whose claim the replay does not reach
// and one that is damaged; --watch shows a run in the window, leaves on a key, ends with the run,
// and files nothing of what it showed.
#include "GameProcess.h"
#include "RunFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace TestSupport;

namespace {

const std::string Fixtures() { return SourceDir() + "/tests/fixtures/runs"; }

using Outcome = ShellResult;

Outcome Verify(const std::string& file)
{
    return RunProgram({BinaryDir() + "/wumplet", "--verify", file},
                      {"DISPLAY", "WAYLAND_DISPLAY", "ALSOFT_DRIVERS=null"}, 20000);
}

TEST(RunFilesTest, VerifyReplaysEachCommittedRunToItsFiguresWithoutADisplay)
{
    std::ifstream list(Fixtures() + "/expected.txt");
    std::string name, digest;
    int score;
    unsigned updates;
    int files = 0;
    while (list >> name >> score >> updates >> digest) {
        Outcome r = Verify(Fixtures() + "/" + name + ".run");
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        std::string line = "replayed: score " + std::to_string(score) + ", " + std::to_string(updates) +
                           " updates, state " + digest + "\nmatches the file's claim\n";
        EXPECT_EQ(r.out, line) << name;
        files++;
    }
    EXPECT_GE(files, 6);
}

TEST(RunFilesTest, VerifyRefusesAClaimTheReplayDoesNotReachAndADamagedFile)
{
    std::string dir = MakeTempDir("wumplet-verify");
    std::string good = ReadFile(Fixtures() + "/easy-scripted.run");
    ASSERT_GT(good.size(), 50u);

    // The claimed score raised by a point, with the checksum made good again: a well-formed lie.
    std::string body = good.substr(0, good.size() - 4);
    const std::size_t scoreAt = 39;
    body[scoreAt] = (char)(body[scoreAt] + 1);
    uint32_t crc = RunFile::Crc32((const uint8_t*)body.data(), body.size());
    for (int i = 0; i < 4; i++) body += (char)(crc >> (8 * i));
    ASSERT_TRUE(WriteFile(dir + "/lie.run", body));
    ASSERT_TRUE(WriteFile(dir + "/cut.run", good.substr(0, good.size() / 2)));

    Outcome lie = Verify(dir + "/lie.run");
    EXPECT_EQ(lie.status, 1);
    EXPECT_NE(lie.out.find("the file claims: score 26"), std::string::npos) << lie.out;
    EXPECT_NE(lie.err.find("does not reach the file's claim (another score)"), std::string::npos) << lie.err;

    Outcome cut = Verify(dir + "/cut.run");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find("refused: truncated"), std::string::npos) << cut.err;
    RemoveTree(dir);
}

class PlayedRunTest : public GameHomeTest {};

TEST_F(PlayedRunTest, ARunPlayedInTheWindowIsKeptAndReplaysToItsClaim)
{
    ASSERT_TRUE(game->Start(exe)) << game->Proc().Out() << game->Proc().Err();
    Process& p = game->Proc();
    unsigned long win = FocusGameWindow("Wumplet", 20000);  // the game only runs its updates while focused
    ASSERT_NE(win, 0ul);
    ASSERT_TRUE(WaitFor([&] { return p.Out().find("Load SFX   : 8") != std::string::npos; }, 20000)) << p.Out();
    usleep(800 * 1000);
    game->Tap("z");  // Start
    usleep(300 * 1000);
    game->Tap("z");  // Normal
    usleep(500 * 1000);
    game->Hold("Right", 600);
    game->Tap("Escape");  // pause, then resume from the highlighted button
    usleep(700 * 1000);
    game->Tap("z");
    Xdotool("windowsize " + std::to_string(win) + " 1280 720");  // another canvas from here on
    usleep(300 * 1000);
    std::string kept = home + "/Run_4127_last.run";
    Xdotool("keydown Right");
    bool filed = WaitFor([&] { return FileExists(kept); }, 60000);
    Xdotool("keyup Right");
    ASSERT_TRUE(filed) << RunShell("ls -la \"$1\"", {home}).out << p.Out().substr(p.Out().size() > 3000 ? p.Out().size() - 3000 : 0);
    EXPECT_TRUE(FileExists(home + "/Run_4127_best2.run"));
    game->Tap("F4");
    EXPECT_TRUE(game->WaitExit(10000)) << p.Out();

    RunFile::Run run;
    std::string why;
    ASSERT_TRUE(RunFile::Read(ReadFile(kept), run, why)) << why;
    EXPECT_GT(run.canvas.size(), 1u) << "the resize gave the run a second canvas";
    bool halted = false;
    for (const RunFile::Span& s : run.spans) halted |= (s.update.flags & RunFile::FlagHalted) != 0;
    EXPECT_TRUE(halted) << "the pause is in the file";
    Outcome r = Verify(kept);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("matches the file's claim"), std::string::npos) << r.out;
}

class WatchTest : public ::testing::Test {
protected:
    std::string dir, program;
    void SetUp() override
    {
        if (!HaveDisplay()) GTEST_SKIP() << "needs the test display";
        dir = MakeTempDir("wumplet-watch");
        program = MakeGameHome(dir);
    }
    void TearDown() override
    {
        if (!dir.empty()) RemoveTree(dir);
    }
    bool NoRunFiled() { return !FileExists(dir + "/Run_4127_last.run"); }
};

TEST_F(WatchTest, AKeyLeavesTheRunOnShowAndEndsTheProgram)
{
    Process p = Spawn({program, "--watch", Fixtures() + "/easy-bot.run"}, {});
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0ul);
    usleep(2500 * 1000);  // loaded, and the run well under way
    EXPECT_FALSE(p.Wait(0)) << "the run is longer than this";
    // Held across a few polls, as a player's press is.
    Xdotool("keydown --window " + std::to_string(win) + " space");
    usleep(200 * 1000);
    Xdotool("keyup --window " + std::to_string(win) + " space");
    bool ended = p.Wait(5000);
    if (!ended) p.Kill(9), p.Wait(5000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(p.exitStatus, 0) << p.Err();
    EXPECT_TRUE(NoRunFiled());
}

TEST_F(WatchTest, TheProgramEndsWithTheRun)
{
    Process p = Spawn({program, "--watch", Fixtures() + "/hard-bot.run"}, {});
    ASSERT_NE(FocusGameWindow("Wumplet", 20000), 0ul);  // without focus the game only idles
    // 352 updates after the 70 of loading, one per 16 ms at the most.
    bool ended = p.Wait(40000);
    if (!ended) p.Kill(9), p.Wait(5000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(p.exitStatus, 0) << p.Err();
    EXPECT_TRUE(NoRunFiled());
}

}  // namespace

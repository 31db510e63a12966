// The settings file and the score file: first start, the sixty-step save, restarts and quits during
// a save, the check values and the clearing rule, damaged and hostile files, and a process killed
// at every step of a save. Real files in a temporary home; the manual clock.
#include "GameHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace TestSupport;

namespace {

// 400 bytes hold settings 0..99 and the other 4096 hold the binding table, 1024 four-byte values
// in groups of 64 per key.
const long SettingsBytes = 4496;
// The sum is 400 bytes of settings 100..199, their check value (4), two entries with a check value
// (12), 594 portions of 37 entries with a check value (594 * 152 = 90288), 20 entries (80) and a
// final check value (4).
const long ScoreBytes = 90788;

// Byte offset of LocalScores[i] in the score file.
long ScoreOffset(int i)
{
    // The settings' check value sits at 400, so the first portion starts at 404. It holds just two
    // entries, and its own check value follows at 412.
    if (i < 2) return 404 + 4 * i;
    // From 21980 on the entries run without check values between them: 21980 is at 90704, straight
    // after the last portion's check value at 90700.
    if (i >= 21980) return 90704 + 4 * (i - 21980);
    // A full portion is 37 entries and a check value, 38 * 4 = 152 bytes. Entry 42 gives k = 40 /
    // 37 = 1 with 3 entries before it in the portion, so its offset is 416 + 152 + 12 = 580.
    int k = (i - 2) / 37;
    return 416 + 152 * k + 4 * (i - 2 - 37 * k);
}

// Gives each test its own temporary home folder, so real files are written, damaged and loaded
// again without one test seeing another's. A typical test calls Start, changes values in memory,
// runs SaveAll, edits the files if needed, then calls Start again and compares what came back.
class SaveLoadTest : public GameHarness::ScriptedTest {
protected:
    std::string dir;

    void SetUp() override
    {
        ScriptedTest::SetUp();
        dir = MakeTempDir("saveload");
        UseHome(dir);
        SetCanvas(800, 600);
        // Drops a save in progress and closes its file, so that SaveAll counts from an idle state
        // and nothing is still being written from before.
        g.SaveStep = 0;
        g.CloseFile();
    }
    void TearDown() override
    {
        // The file has to be closed before its folder is removed, and the folder goes last because
        // the base class may still be using the home path.
        g.CloseFile();
        ScriptedTest::TearDown();
        RemoveTree(dir);
    }

    std::string SettingsPath() { return dir + "/Settings.sav"; }
    // Holds as long as the game number is 4127 and the title is "Wumplet"; the first row of
    // TitleIsMadeSafeForTheScoreFileName checks the same name.
    std::string ScorePath() { return dir + "/Save_4127_Wumplet.sav"; }

    // Launch's part: defaults, default bindings, then the files. Returns what was printed.
    std::string Start()
    {
        // Memory is put back to the defaults first, so a value that differs from them after Load
        // can only have come from a file.
        FreshInstall();
        return Capture([&] { g.Load(); });
    }

    // A whole save, one step per update; returns the number of steps it took.
    int SaveAll()
    {
        g.Save();
        int steps = 0;
        // SaveStep returns to 0 when the save is done. The limit of 1000 turns a save that never
        // ends into a wrong step count instead of a hang.
        while (g.SaveStep > 0 && steps < 1000) {
            g.SaveBit();
            steps++;
        }
        return steps;
    }

    // Redirects descriptor 1 itself to a file while f runs, so the output is caught whichever way
    // it is printed. The file lies in the real temporary folder, which keeps this working even
    // when a test points the game's home somewhere else.
    std::string Capture(const std::function<void()>& f)
    {
        std::string path = dir + "/stdout.txt";
        // Text still buffered from before would otherwise be written into the capture file at the
        // next flush.
        fflush(stdout);
        int saved = dup(1);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
        f();
        // The captured text has to leave the buffer while descriptor 1 still points at the file;
        // after the next line it would go to the real output.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        return ReadFile(path);
    }

    long Size(const std::string& path)
    {
        struct stat st;
        // A missing file gives -1, which keeps it apart from an empty one, whose size is 0.
        return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
    }

    int ReadIntAt(const std::string& path, long offset)
    {
        std::string bytes = ReadFile(path);
        // An offset whose four bytes do not all lie inside the file gives the same value that the
        // portion test calls Missing.
        if (offset + 4 > (long)bytes.size()) return -37171;
        const unsigned char* b = (const unsigned char*)bytes.data() + offset;
        // The files store the low byte first. The top byte is made unsigned before the shift
        // because a value of 128 or more shifted by 24 does not fit a signed int.
        return (int)(b[0] | b[1] << 8 | b[2] << 16 | (unsigned)b[3] << 24);
    }

    void WriteIntAt(const std::string& path, long offset, int v)
    {
        // "r+b" overwrites in place and keeps the other bytes and the length; "wb" would empty the
        // file first.
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr) << path;
        fseek(f, offset, SEEK_SET);
        unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                              (unsigned char)(v >> 24)};
        fwrite(b, 1, 4, f);
        fclose(f);
    }

    // Some scores on the three boards, different for each seed.
    void FillScores(int seed)
    {
        // Writes the first ten slots of boards 1 to 3 and leaves the others as they are. With seed
        // 3, slot 4 of board 2 becomes 3000 + 200 + 4 + 1 = 3205.
        for (int b = 1; b <= 3; b++)
            for (int s = 0; s < 10; s++) g.LocalScores[BoardSlots * b + s] = seed * 1000 + b * 100 + s + 1;
    }
    // The value FillScores gives to table index i, or 0 for a slot it does not write. Index 44 is
    // board 2, slot 4, so seed 3 gives 3205 again. It relies on 20 slots per board.
    static int Filled(int seed, int i)
    {
        int b = i / 20, s = i % 20;
        return (b >= 1 && b <= 3 && s < 10) ? seed * 1000 + b * 100 + s + 1 : 0;
    }
    bool AllZero()
    {
        for (int v : g.LocalScores)
            if (v != 0) return false;
        return true;
    }
    bool ScoresAre(int seed)
    {
        // The whole table is compared, not just the 30 filled slots, so a score that comes back in
        // the wrong place fails as well.
        for (int i = 0; i < MyGame::ScoreSlots; i++)
            if (g.LocalScores[i] != Filled(seed, i)) return false;
        return true;
    }
    // An identity whose salts differ from those of an all-zero identity.
    void FixIdentity()
    {
        g.Settings[SettingIdDate] = 20261214;
        g.Settings[SettingIdTime] = 101112;
        g.Settings[SettingIdNoise] = 4567890;
        // The check has to be computed after the three values are set: an identity that does not
        // match its check is replaced on the next load and the boards are cleared.
        g.Settings[SettingIdCheck] =
            g.IdentityCheck(g.Settings[SettingIdDate], g.Settings[SettingIdTime], g.Settings[SettingIdNoise]);
    }
};

// True when the texts occur in this order, with any other output between them. Each search starts
// behind the previous match, so the same stretch of output cannot serve two entries.
bool InOrder(const std::string& out, std::vector<std::string> lines)
{
    size_t at = 0;
    for (const std::string& l : lines) {
        size_t p = out.find(l, at);
        if (p == std::string::npos) return false;
        at = p + l.size();
    }
    return true;
}

TEST_F(SaveLoadTest, FirstStartMakesTheIdentityAndBothFilesInOneSecond)
{
    std::string out = Start();
    EXPECT_NE(out.find("Reset User"), std::string::npos) << out;
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_NE(g.Settings[SettingIdDate] | g.Settings[SettingIdTime] | g.Settings[SettingIdNoise], 0);
    EXPECT_EQ(g.Settings[SettingIdCheck],
              g.IdentityCheck(g.Settings[SettingIdDate], g.Settings[SettingIdTime], g.Settings[SettingIdNoise]));
    EXPECT_EQ(g.Settings[SettingDifficulty], DifficultyNormal);
    EXPECT_EQ(g.Settings[SettingIdDateCopy], g.Settings[SettingIdDate]);
    EXPECT_NE(out.find("User ID '"), std::string::npos) << out;

    // The launch save, carried out by the game's own updates on the title page, 16 ms apart.
    g.LoadStep = 0;
    g.GameMode = ModeMenu;
    g.Overlay = OverlayNone;
    g.MenuPage = MenuTitlePage;
    g.MenuZoom = 1;
    TestSupport::SetCanvas(800, 600);
    g.Save();
    // After 59 updates the settings file is already in place while the score file is not; the 60th
    // update below is the one that brings it in.
    for (int i = 0; i < 59; i++) {
        Clock::Advance(16);
        g.Update();
    }
    EXPECT_FALSE(FileExists(ScorePath())) << "the score file appears only once it is whole";
    EXPECT_EQ(Size(SettingsPath()), SettingsBytes);
    Clock::Advance(16);
    g.Update();
    EXPECT_EQ(g.SaveStep, 0) << "a save is 60 updates: one second";
    EXPECT_EQ(Size(SettingsPath()), SettingsBytes);
    EXPECT_EQ(Size(ScorePath()), ScoreBytes);
    // Neither temporary name may remain once both finished files are in place.
    EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
    EXPECT_FALSE(FileExists(ScorePath() + ".tmp"));

    // The layout: settings 0..99 then the binding table; the score file starts with 100..199.
    for (int i : {0, 1, 24, 25, 26, 27}) EXPECT_EQ(ReadIntAt(SettingsPath(), 4 * i), g.Settings[i]) << i;
    // Index 63 is the last of the 64 entries of a key and holds its newest binding, so this also
    // proves the order inside a key's group.
    EXPECT_EQ(ReadIntAt(SettingsPath(), 400 + 4 * (VKeyButton1 * 64 + 63)), g.KeyValue(VKeyButton1, 63));
    for (int i : {100, 101, 124, 127}) EXPECT_EQ(ReadIntAt(ScorePath(), 4 * (i - 100)), g.Settings[i]) << i;
}

TEST_F(SaveLoadTest, SaveIndicatorSpinsInTheCorner)
{
    Start();
    g.Save();
    // The command list is emptied so that the count below covers nothing but what this one SaveBit
    // call draws.
    ASys.DrawTo = 0;
    TestSupport::SetCanvas(800, 600);
    g.SaveBit();
    ASSERT_EQ(ASys.DrawTo, 5) << "two turning squares and three dots";
    const double* r = ASys.Draw;
    // Adding rw2 and rh2 gives positions counted from the corner of the canvas: 800 - 24 = 776 and
    // 600 - 24 = 576.
    EXPECT_DOUBLE_EQ(r[RecordSlot::X] + rw2, 776);
    EXPECT_DOUBLE_EQ(r[RecordSlot::Y] + rh2, 576);
    EXPECT_DOUBLE_EQ(r[RecordSlot::Rotation], 2);         // turned by 2 x SaveStep
    EXPECT_DOUBLE_EQ(r[30 + 18], -3);
    EXPECT_NEAR(r[RecordSlot::Colour1], 127.5, 1e-9);    // white at half alpha
    // The save is then run to its end so that no half-written file stays open, with the list
    // emptied again before the further drawing.
    ASys.DrawTo = 0;
    while (g.SaveStep > 0) g.SaveBit();
}

TEST_F(SaveLoadTest, ScoresAndSettingsSurviveASaveAndALoad)
{
    Start();
    FixIdentity();
    FillScores(3);
    g.Settings[SettingSfxVolume] = 4;
    g.Settings[SettingRunsStarted] = 17;
    g.Settings[SettingDifficulty] = DifficultyHard;
    g.SetKey(VKeyButton1, 77);
    EXPECT_EQ(SaveAll(), 60);

    // Start resets memory before loading, so the values expected below must have travelled through
    // the two files.
    std::string out = Start();
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Reset User"), std::string::npos) << out;
    EXPECT_TRUE(ScoresAre(3));
    EXPECT_EQ(g.Settings[SettingSfxVolume], 4);
    EXPECT_EQ(g.Settings[SettingRunsStarted], 17);
    EXPECT_EQ(g.Settings[SettingDifficulty], DifficultyHard);
    EXPECT_EQ(g.Settings[SettingIdDate], 20261214);
    EXPECT_EQ(g.KeyValue(VKeyButton1, 63), 77) << "the saved bindings replay over the defaults";
}

TEST_F(SaveLoadTest, ASecondSaveTenUpdatesLaterRestartsAndBothFilesEndWhole)
{
    Start();
    FixIdentity();
    FillScores(1);
    g.Save();
    // Ten steps have written part of a file from the seed 1 scores. If the next request merely
    // carried on, SaveAll would count 50 steps and the output would mix old and new values.
    for (int i = 0; i < 10; i++) g.SaveBit();
    FillScores(2);
    g.Settings[SettingSfxVolume] = 3;
    EXPECT_EQ(SaveAll(), 60) << "the second request starts again from the beginning";
    EXPECT_EQ(Size(SettingsPath()), SettingsBytes);
    EXPECT_EQ(Size(ScorePath()), ScoreBytes);

    std::string out = Start();
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_TRUE(ScoresAre(2));
    EXPECT_EQ(g.Settings[SettingSfxVolume], 3);
}

TEST_F(SaveLoadTest, QuittingDuringASaveCompletesBothFiles)
{
    Start();
    FixIdentity();
    FillScores(5);
    // The real main loop, in a child so that its shutdown cannot disturb this process.
    pid_t pid = fork();
    if (pid == 0) {
        g.Save();
        // The settings file was replaced after 26 calls, so at 30 the score file is the one still
        // unfinished when the quit arrives.
        for (int i = 0; i < 30; i++) g.SaveBit();   // half-way through the score file
        g.LoadStep = 0;
        g.GameMode = ModeMenu;
        g.Overlay = OverlayNone;
        g.RunState = 1;
        g.NextUpdateTick = g.NextRenderTick = 0;
        // Set before the loop starts, so the quit is already waiting when GameLoop first looks for
        // it and the loop has to finish the save on its way out.
        Devices::Scripted_State().closeRequested = true;  // the window's close button
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        g.GameLoop();
        // _exit leaves without running the test framework's or the fixture's clean-up in the
        // child, which would remove the shared folder. Code 3 tells the parent that GameLoop
        // returned with the save unfinished.
        _exit(g.SaveStep == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Tests for a normal exit first, since a crashed child has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Size(SettingsPath()), SettingsBytes);
    EXPECT_EQ(Size(ScorePath()), ScoreBytes);
    std::string out = Start();
    EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
    EXPECT_TRUE(ScoresAre(5));
}

TEST_F(SaveLoadTest, OneChangedScoreByteClearsTheBoards)
{
    Start();
    FixIdentity();
    FillScores(4);
    g.Settings[SettingRunsStarted] = 9;
    SaveAll();
    // Index 42 is board 2, slot 2, saved as 4203 at offset 580.
    long at = ScoreOffset(42);
    std::string bytes = ReadFile(ScorePath());
    // Proves that ScoreOffset points at the intended entry before it is damaged; otherwise the
    // test could pass by hitting some other value.
    ASSERT_EQ(ReadIntAt(ScorePath(), at), g.LocalScores[42]);
    // Flips a single bit, which changes 4203 to 4219. The check value behind the portion stays as
    // saved and no longer agrees.
    WriteIntAt(ScorePath(), at, g.LocalScores[42] ^ 0x10);

    std::string out = Start();
    EXPECT_TRUE(InOrder(out, {"Load Scores", "Checksum Error", "Clearing Scoreboard"})) << out;
    size_t first = out.find("Checksum Error");
    EXPECT_EQ(out.find("Checksum Error", first + 1), std::string::npos) << "logged once";
    EXPECT_TRUE(AllZero());
    EXPECT_EQ(g.Settings[SettingRunsStarted], 0);
    EXPECT_EQ(g.Settings[SettingDifficulty], DifficultyEasy) << "the cleared difficulty falls back to Easy";
    EXPECT_EQ(g.Settings[SettingIdDate], 20261214) << "the identity is not touched";
}

// Every portion of the table is checked against the value that follows it, the first (two entries)
// and the last; the entries after the last check value and the final value are not checked.
TEST_F(SaveLoadTest, EachPortionIsCheckedUpToTheLastCheckValue)
{
    // The entries used in the rows, 0, 38, 21979 and 21980, are outside the slots FillScores
    // writes, so putting 5 there is a real change.
    const int Changed = 5;  // written over an entry that was saved as 0
    struct Write {
        long at;
        int value;  // Changed for an entry; a check value gets its saved value ^ 0x10 unless given
    };
    // Stored as a check value, this number reads like a value past the end of the file, and the
    // portion before it is then loaded without a comparison.
    const int Missing = -37171;
    struct Row {
        const char* name;
        std::vector<Write> writes;
        bool error;
    } rows[] = {
        {"the first entry", {{ScoreOffset(0), Changed}}, true},
        {"the first check value", {{412, 0}}, true},
        {"the last entry of the second portion", {{ScoreOffset(38), Changed}}, true},
        {"its check value", {{564, 0}}, true},
        {"the last checked entry", {{ScoreOffset(21979), Changed}}, true},
        {"the last check value", {{90700, 0}}, true},
        {"a check value that reads as missing", {{ScoreOffset(0), Changed}, {412, Missing}}, false},
        {"an entry after the last check value", {{ScoreOffset(21980), Changed}}, false},
        {"the final check value", {{90784, 0}}, false},
        {"the settings' check value", {{400, 0}}, false},
    };
    // The files are written afresh for each row, so the damage done to them by one row does not
    // reach the next.
    for (const Row& r : rows) {
        Start();
        FixIdentity();
        FillScores(3);
        SaveAll();
        for (const Write& w : r.writes) {
            // A check value's 0 in the table is just a marker. Changed and Missing are written as
            // they stand, while for other rows the saved value is read and one bit of it flipped,
            // which makes it wrong whatever it was.
            bool entry = w.value == Changed;
            WriteIntAt(ScorePath(), w.at, entry || w.value == Missing ? w.value : ReadIntAt(ScorePath(), w.at) ^ 0x10);
        }
        std::string out = Start();
        EXPECT_EQ(out.find("Checksum Error") != std::string::npos, r.error) << r.name << ": " << out;
        EXPECT_EQ(AllZero(), r.error) << r.name;
        // The unchecked tail is loaded as found, so the altered entry must arrive as 5 and not be
        // reset.
        if (r.writes[0].at == ScoreOffset(21980)) {
            EXPECT_EQ(g.LocalScores[21980], Changed) << r.name;
        }
    }
}

TEST_F(SaveLoadTest, AnEditedIdentityGoesThroughTheWholeSequence)
{
    Start();
    FixIdentity();
    FillScores(6);
    SaveAll();
    // Index 24 is the identity's date. Moving it from 20261214 to 20261215 leaves the stored
    // identity check out of step with it.
    WriteIntAt(SettingsPath(), 4 * 24, 20261215);

    std::string out = Start();
    EXPECT_NE(out.find("Load Settings\nA"), std::string::npos) << "a bare A on standard output: " << out;
    // The score file was not edited, yet it fails as well, because its check values are salted
    // with the identity. The order matters: the scores are judged with the edited identity before
    // a new one is made and the boards are cleared.
    EXPECT_TRUE(InOrder(out, {"Load Settings\nA", "Load Scores", "Checksum Error", "Reset User", "Clearing Scoreboard",
                              "User ID"}))
        << out;
    EXPECT_TRUE(AllZero());
    EXPECT_NE(g.Settings[SettingIdDate], 20261215);
    EXPECT_EQ(g.Settings[SettingIdCheck],
              g.IdentityCheck(g.Settings[SettingIdDate], g.Settings[SettingIdTime], g.Settings[SettingIdNoise]));
    // The new identity is also recorded in its second check, so both checks agree with it after
    // the reset.
    EXPECT_EQ(g.Settings[SettingIdCopyCheck],
              g.IdentityCopyCheck(g.Settings[SettingIdDate], g.Settings[SettingIdTime], g.Settings[SettingIdNoise]));
}

TEST_F(SaveLoadTest, FilesCutShortLoadWhatTheyHold)
{
    Start();
    FixIdentity();
    FillScores(7);
    g.Settings[SettingSfxVolume] = 2;
    g.SetKey(VKeyButton2, 78);
    SaveAll();
    std::string settings = ReadFile(SettingsPath());
    std::string scores = ReadFile(ScorePath());

    struct Row {
        long settingsCut, scoreCut;
    } rows[] = {{0, 0},        {2, 2},        {200, 300},    {398, 406},    {1000, 412},   {2000, 414},
                {3000, 416},   {4000, 566},   {4495, 568},   {4496, 90702}, {4496, 90704}, {4496, 90786},
                {4495, 50000}, {4496, 90787}};
    for (const Row& r : rows) {
        FILE* f = fopen(SettingsPath().c_str(), "wb");
        // Writes just the first part of the good file; a cut of 0 leaves an empty file, which has
        // to load without an error too.
        fwrite(settings.data(), 1, r.settingsCut, f);
        fclose(f);
        f = fopen(ScorePath().c_str(), "wb");
        fwrite(scores.data(), 1, r.scoreCut, f);
        fclose(f);

        std::string out = Start();
        SCOPED_TRACE("cut at " + std::to_string(r.settingsCut) + " / " + std::to_string(r.scoreCut));
        // A portion's check value comes after its entries, so a cut inside the portion removes
        // that value too and there is nothing to compare. A short file is therefore not reported
        // as damaged.
        EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
        // The volume is the first value in the settings file: with 4 bytes present the saved 2 is
        // read, with 0 or 2 bytes the default 7 stays.
        EXPECT_EQ(g.Settings[SettingSfxVolume], r.settingsCut >= 4 ? 2 : 7) << "a missing value keeps its default";
        // The last entry of key 11 is table entry 11 * 64 + 63 = 767, which ends at byte 400 +
        // 3068 + 4 = 3472. The cut at 3000 therefore loses the binding and the one at 4000 keeps
        // it.
        bool bindingInFile = r.settingsCut >= 400 + 4 * (11 * 64 + 63) + 4;
        EXPECT_EQ(g.KeyValue(VKeyButton2, 63) == 78, bindingInFile) << "the newest binding of key 11";
        EXPECT_GE(g.Settings[SettingDifficulty], DifficultyEasy);
        EXPECT_LE(g.Settings[SettingDifficulty], DifficultyHard);
        // Entries that lie wholly inside the file come back as saved.
        for (int i : {20, 21, 45, 69}) {
            // Entry 20 ends at byte 492, so the cut at 566 still holds it although the check value
            // of its portion is broken. Entries 45 and 69 belong to the next portion and first
            // count at 50000 or more.
            if (ScoreOffset(i) + 4 > r.scoreCut) continue;
            EXPECT_EQ(g.LocalScores[i], Filled(7, i)) << i;
        }
    }
}

TEST_F(SaveLoadTest, HostileValuesAreBroughtIntoRange)
{
    struct Row {
        int index, stored, loaded;
    } rows[] = {
        {101, 5000, 3}, {101, -3, 1}, {101, 0, 1}, {101, 2, 2},
        {0, 99, 10}, {1, -7, 0}, {20, 1000000, 10}, {10, 5, 1}, {13, -1, 0}, {22, 2, 1}, {23, 9, 1}, {0, 6, 6},
    };
    for (const Row& r : rows) {
        Start();
        FixIdentity();
        FillScores(8);
        // The bad value is set before the save, so it is stored with a correct check value. That
        // leaves the limits applied during loading as the one thing that can correct it.
        g.Settings[r.index] = r.stored;
        SaveAll();
        std::string out = Start();
        EXPECT_EQ(g.Settings[r.index], r.loaded) << "Settings[" << r.index << "] stored as " << r.stored;
        EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;

        // A run then lands on a board that exists and nowhere else.
        int before[MyGame::ScoreSlots];
        memcpy(before, g.LocalScores, sizeof before);
        // Higher than the scores FillScores(8) stores, which end at 8310, so the run enters the
        // best list as well as the recent one and some slot is sure to change.
        g.Score = 99999;
        g.HandleDefaultScoreboards();
        int changed = 0;
        for (int i = 0; i < MyGame::ScoreSlots; i++)
            if (g.LocalScores[i] != before[i]) {
                changed++;
                // Boards 1 to 3 fill slots 20 to 79. A difficulty of 5000 used without a limit
                // would point at slot 20 * 5000 = 100000.
                EXPECT_TRUE(i >= 20 && i < 80) << "slot " << i << " changed";
            }
        EXPECT_GT(changed, 0);
    }
}

TEST_F(SaveLoadTest, AFolderThatCannotTakeTheFilesStillEndsTheSave)
{
    Start();
    FixIdentity();
    FillScores(2);
    SaveAll();
    std::string gone = dir + "/missing";
    // The home folder now names a folder that does not exist, so the writes fail, yet the save
    // must still count through its 60 steps and go idle.
    snprintf(g.HomeDir, sizeof g.HomeDir, "%s", gone.c_str());
    std::string out = Capture([&] { EXPECT_EQ(SaveAll(), 60); });
    EXPECT_NE(out.find("Error Writing File"), std::string::npos) << out;
    EXPECT_FALSE(FileExists(gone));
    // Back to the real folder before loading, to show that the failed save did not reach the files
    // there.
    snprintf(g.HomeDir, sizeof g.HomeDir, "%s", dir.c_str());
    Start();
    EXPECT_TRUE(ScoresAre(2)) << "the files in the real folder are untouched";
}

TEST_F(SaveLoadTest, TitleIsMadeSafeForTheScoreFileName)
{
    struct Row {
        const char* title;
        const char* name;
    } rows[] = {
        {"Wumplet", "Save_4127_Wumplet.sav"},
        {"My Game & Co", "Save_4127_My_Game___Co.sav"},
        {"a`\">#^{}<|%?+$,b", "Save_4127_a______________b.sav"},
        {"caf\xc3\xa9/x:y", "Save_4127_caf/x:y.sav"},
    };
    for (const Row& r : rows) {
        snprintf(g.GameTitle, sizeof g.GameTitle, "%s", r.title);
        EXPECT_EQ(g.ScoreFileName(), r.name) << r.title;
    }
}

TEST_F(SaveLoadTest, KilledAtAnySaveStepLeavesTheOldOrTheNewFiles)
{
    Start();
    FixIdentity();
    FillScores(1);
    g.Settings[SettingSfxVolume] = 1;
    SaveAll();

    int sawOld = 0, sawNew = 0;
    // Both ends are included: 0 kills the child right after Save, before any step, and 60 kills it
    // when the save is complete.
    for (int steps = 0; steps <= 60; steps++) {
        pid_t pid = fork();
        if (pid == 0) {
            FillScores(2);
            g.Settings[SettingSfxVolume] = 9;
            g.Save();
            for (int i = 0; i < steps; i++) g.SaveBit();
            // SIGKILL cannot be caught, so no clean-up runs and buffered output is lost. The exit
            // after it would be reached only if the kill failed, and the parent would then see a
            // normal exit and fail.
            kill(getpid(), SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << steps;

        // Loads whatever the killed child left behind; a half-written temporary file must not be
        // taken for a finished one.
        std::string out = Start();
        SCOPED_TRACE("killed after " + std::to_string(steps) + " steps");
        EXPECT_EQ(Size(SettingsPath()), SettingsBytes);
        EXPECT_EQ(Size(ScorePath()), ScoreBytes);
        EXPECT_EQ(out.find("Checksum Error"), std::string::npos) << out;
        EXPECT_EQ(out.find("Reset User"), std::string::npos) << out;
        // The settings file is replaced at step 27 (26 calls), the score file at the last call.
        bool old = ScoresAre(1), fresh = ScoresAre(2);
        EXPECT_TRUE(old || fresh);
        EXPECT_EQ(fresh, steps == 60);
        // After 26 to 59 steps the new settings stand beside the old scores. Each file is whole by
        // itself, and the pair must still load without a checksum error or a new identity.
        EXPECT_EQ(g.Settings[SettingSfxVolume], steps >= 26 ? 9 : 1);
        sawOld += old;
        sawNew += fresh;

        // Back to the old files for the next round.
        FillScores(1);
        g.Settings[SettingSfxVolume] = 1;
        FixIdentity();
        SaveAll();
    }
    // Makes sure that the loop met both outcomes.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace

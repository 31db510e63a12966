// SaveLoad.cpp: the settings file and the score file, saved a step per update and read at launch.
//
// A save is sixty small steps so the game never stalls. Each file is written under a temporary
// name and renamed over the old one only once it is complete and on disk, so a crash at any step
// leaves either the old or the new file, never a torn one. The score file carries running check
// values salted with the installation's identity; a mismatch clears the local tables.
#include "MyGame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const SettingsName = "Settings.sav";
const char* const TempSuffix = ".tmp";

const int SettingsFileBytes = 1124 * 4;
const int ScoreFileBytes = 22697 * 4;

// Check-value salts. The multipliers stay small so that (v + g) * m never strays far from v; the
// moduli fit a float exactly, since the reduction goes through single precision.
const int M1Mod = 7, M1Off = 3;     // from the identity date
const int M2Mod = 11, M2Off = 2;    // from the identity time
const int M3Mod = 13, M3Off = 5;    // from the game number
const float K1 = 15485863.0f;       // the 100 settings
const float K2 = 12582917.0f;       // the table entries
const int P1 = 30011, P2 = 40009, P3 = 50021;

const int ChecksEvery = 37;         // a check value follows every index i with i % 37 == 1
const int PortionSize = 1100;       // table entries per save step
const int TableStart = 404;         // byte offset of LocalScores[0] in the score file
const int TableChecks = (MyGame::ScoreSlots - 2) / ChecksEvery + 1;  // check values inside the table

// The table as the score file lays it out from TableStart: each run of entries up to an index
// i % 37 == 1, then the check value of that run; the last entries have none.
int FileTable[MyGame::ScoreSlots + TableChecks];

struct Salt {
    int32_t m1, m2, m3, g;
};

Salt MakeSalt(const MyGame& game)
{
    Salt s;
    s.m1 = game.Settings[SettingIdDate] % M1Mod + M1Off;
    s.m2 = game.Settings[SettingIdTime] % M2Mod + M2Off;
    s.m3 = game.GameNum % M3Mod + M3Off;
    s.g = game.GameNum;
    return s;
}

// Sums wrap at 32 bits as the file format expects; unsigned arithmetic keeps that defined.
int32_t Wrap(uint32_t x) { return (int32_t)x; }

int32_t Reduce(int32_t x, float k) { return (int32_t)std::fmod((float)x, k); }

int32_t SettingCheck(Salt s, int32_t v, int32_t p, int32_t c)
{
    uint32_t x = ((uint32_t)v + (uint32_t)s.g) * (uint32_t)s.m1 +
                 ((uint32_t)s.m2 + (uint32_t)p) * (uint32_t)s.m3 + (uint32_t)c;
    return Reduce(Wrap(x), K1);
}

int32_t EntryCheck(Salt s, int32_t v, int32_t p, int32_t c)
{
    if (v == 0) return c;
    uint32_t x = ((uint32_t)v + (uint32_t)s.g) * (uint32_t)s.m1 +
                 ((uint32_t)s.m3 + (uint32_t)p) * (uint32_t)s.m2 + (uint32_t)c;
    return Reduce(Wrap(x), K2);
}

// The check value of a run of n (at most ChecksEvery) entries of the table from position `first`.
// Empty entries leave it as it is, and most of a table is empty.
int32_t RunCheck(Salt s, const int* entries, int first, int n)
{
    static const int Empty[ChecksEvery] = {};
    int32_t c = 0;
    if (memcmp(entries, Empty, (size_t)n * sizeof(int)) == 0) return c;
    for (int j = 0; j < n; j++) c = EntryCheck(s, entries[j], first + j, c);
    return c;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Makes a finished temporary file the real one: its bytes to disk first, then renamed over the
// old file. The folder is not synced: a power cut may undo the rename, which leaves the old file,
// still whole, and it spares the update a second stall. A file of the wrong size (a failed
// write) is dropped instead.
void Commit(MyGame& game, const std::string& name, long expectBytes)
{
    std::string folder = game.SaveDir();  // where WriteFile put it (not HomeDir on macOS)
    std::string final = folder + "/" + name;
    std::string temp = final + TempSuffix;
    struct stat st;
    if (stat(temp.c_str(), &st) != 0 || st.st_size != expectBytes) {
        game.Debuglog(game.fstr("Save of %s incomplete; old file kept", name.c_str()));
        unlink(temp.c_str());
        return;
    }
    int fd = open(temp.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    if (rename(temp.c_str(), final.c_str()) != 0) {
        game.Debuglog(game.fstr("Save of %s could not replace the old file", name.c_str()));
        unlink(temp.c_str());
    }
}

void DrawIndicator(MyGame& g)
{
    float cx = g.ScrW - 24, cy = g.ScrH - 24;
    float step = (float)g.SaveStep;
    g.ResetDraw();
    g.SetCol(255, 255, 255, 0.5f);
    g.Depth(0.5f);
    g.SetRot(step * 2);
    g.Rect(cx, cy, 12, 12);
    g.SetCol(0, 0, 0, 0.5f);
    g.Depth(0.7f);
    g.SetRot(step * -3);
    g.Rect(cx, cy, 10, 10);
    float a = 4 * step;
    struct Dot {
        float r, gr, b, depth, turn;
    } dots[3] = {{255, 0, 0, 0.3f, 0}, {0, 255, 0, 0.6f, 120}, {0, 0, 255, 0.9f, 240}};
    for (const Dot& d : dots) {
        g.SetCol(d.r, d.gr, d.b, 0.75f);
        g.Depth(d.depth);
        g.Rect(cx + 16 * g.Sin(3 * a + d.turn), cy - 16 * g.Cos(a + d.turn), 6, 6);
    }
}

}  // namespace

std::string MyGame::ScoreFileName()
{
    // Characters that would upset a URL or a shell become "_"; bytes above 127 are left out.
    static const char unsafe[] = "&`\">#^{}<|%?+$, ";
    std::string title;
    for (const char* p = GameTitle; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c >= 128) continue;
        bool bad = false;
        for (const char* u = unsafe; *u; u++)
            if (c == (unsigned char)*u) bad = true;
        title += bad ? '_' : (char)c;
    }
    return fstr("Save_%i_%s.sav", GameNum, title.c_str());
}

int MyGame::IdentityCheck(int a, int b, int c) { return a % P1 + b % P2 + c % P3; }

int MyGame::IdentityCopyCheck(int a, int b, int c) { return a % P3 + b % P1 + c % P2; }

void MyGame::Save() { SaveStep = 1; }

void MyGame::SaveBit()
{
    if (SaveStep == 0) return;
    DrawIndicator(*this);
    SaveStep++;

    if (SaveStep == 2) {
        SaveFileOpen = WriteFile(std::string(SettingsName) + TempSuffix);
    } else if (SaveStep == 3) {
        for (int i = 0; i < SettingsInFirstFile; i++) WriteInt(Settings[i]);
    } else if (SaveStep >= 10 && SaveStep <= 25) {
        int v = SaveStep - 10;
        for (int row = 0; row < 64; row++) WriteInt(KeyValue(v, row));
    } else if (SaveStep == 27) {
        CloseFile();
        if (SaveFileOpen) Commit(*this, SettingsName, SettingsFileBytes);
        SaveFileOpen = 0;
    } else if (SaveStep == 29) {
        SaveFileOpen = WriteFile(ScoreFileName() + TempSuffix);
    } else if (SaveStep == 30) {
        Salt salt = MakeSalt(*this);
        SaveChecksum = 0;
        for (int p = SettingsInFirstFile; p < SettingCount; p++) {
            WriteInt(Settings[p]);
            SaveChecksum = SettingCheck(salt, Settings[p], p, SaveChecksum);
        }
        WriteInt(SaveChecksum);
        SaveChecksum = 0;
    } else if (SaveStep >= 31 && SaveStep <= 59) {
        Salt salt = MakeSalt(*this);
        int k = SaveStep - 31;
        BulkClear();
        for (int i = 0; i < PortionSize; i++) {
            int index = PortionSize * k + i;
            if (index >= ScoreSlots) break;
            SaveChecksum = EntryCheck(salt, LocalScores[index], index, SaveChecksum);
            BulkInt(LocalScores[index]);
            if (index % ChecksEvery == 1) {
                BulkInt(SaveChecksum);
                SaveChecksum = 0;
            }
        }
        BulkWrite();
    } else if (SaveStep == 61) {
        WriteInt(SaveChecksum);
        CloseFile();
        if (SaveFileOpen) Commit(*this, ScoreFileName(), ScoreFileBytes);
        SaveFileOpen = 0;
        SaveStep = 0;
    }
}

// The options and the key table; values the reader marks as missing keep what is in place. The
// file's bindings are added in the order they lie there, all in one go.
static void ReadSettingsFile(MyGame& g)
{
    if (!g.ReadFile(SettingsName)) return;
    int values[SettingsInFirstFile];
    g.ReadInts(values, SettingsInFirstFile);
    for (int i = 0; i < SettingsInFirstFile; i++)
        if (values[i] >= -37170) g.Settings[i] = values[i];
    int codes[VirtualKeyCount * BindingRows];
    g.ReadInts(codes, VirtualKeyCount * BindingRows);
    g.CloseFile();
    std::vector<KeyBinding> bindings;
    bindings.reserve(VirtualKeyCount * BindingRows);
    for (int v = 0; v < VirtualKeyCount; v++)
        for (int row = 0; row < BindingRows; row++) {
            int code = codes[v * BindingRows + row];
            if (code >= -37170) bindings.push_back({v, code});
        }
    g.SetKeys(bindings);
}

// The file is outside input: options come back inside the ranges the screens can produce, and an
// identity that fails its check is dropped so that a new one is made.
static void SanitiseSettings(MyGame& g)
{
    int* s = g.Settings;
    s[SettingSfxVolume] = Clamp(s[SettingSfxVolume], 0, SettingLevelMax);
    s[SettingMusicVolume] = Clamp(s[SettingMusicVolume], 0, SettingLevelMax);
    s[SettingOverscan] = Clamp(s[SettingOverscan], 0, SettingLevelMax);
    for (int toggle : {SettingInvertStickY, SettingSwapConfirm, SettingDebugStats, SettingMotionReduction})
        s[toggle] = Clamp(s[toggle], 0, 1);

    if (s[SettingIdCheck] != g.IdentityCheck(s[SettingIdDate], s[SettingIdTime], s[SettingIdNoise])) {
        printf("A");
        fflush(stdout);
        s[SettingIdDate] = 0;
        s[SettingIdTime] = 0;
        s[SettingIdNoise] = 0;
    }
}

// The second half of the settings and the local tables; false when a check value disagrees.
static bool ReadScoreFile(MyGame& g)
{
    Salt salt = MakeSalt(g);
    bool good = true;
    if (!g.ReadFile(g.ScoreFileName())) return good;
    g.SaveChecksum = 0;
    g.ReadInts(&g.Settings[SettingsInFirstFile], SettingCount - SettingsInFirstFile);
    for (int p = SettingsInFirstFile; p < SettingCount; p++)
        g.SaveChecksum = SettingCheck(salt, g.Settings[p], p, g.SaveChecksum);
    g.SaveChecksum = 0;
    g.ReadInt();  // the settings' own check value is not verified
    g.FileSeek(TableStart);
    // Every run's check value lies right after it, so the table is read in one go; the final
    // check value after it is not verified either.
    g.ReadInts(FileTable, MyGame::ScoreSlots + TableChecks);
    g.CloseFile();
    const int* at = FileTable;
    for (int first = 0; first < MyGame::ScoreSlots;) {
        int checked = first + ((1 - first % ChecksEvery) + ChecksEvery) % ChecksEvery;
        int n = std::min(checked + 1, (int)MyGame::ScoreSlots) - first;
        const int* run = at;
        memcpy(&g.LocalScores[first], run, (size_t)n * sizeof(int));
        at += n;
        if (first + n - 1 == checked) {
            // A check value the file did not hold whole (-37171) is not compared, and after the
            // first mismatch none is: only then is the run's own worked out.
            int stored = *at++;
            if (stored != -37171 && good && stored != RunCheck(salt, run, first, n)) {
                g.Debuglog("Checksum Error");
                good = false;
            }
            g.SaveChecksum = 0;
        } else {
            g.SaveChecksum = RunCheck(salt, run, first, n);  // the entries after the last check value
        }
        first += n;
    }
    return good;
}

// A new installation's identity: today's date, the time and a random number, with its check.
static void MakeIdentity(MyGame& g)
{
    int* s = g.Settings;
    g.Debuglog("Reset User");
    s[SettingIdDate] = g.Date_Year() * 10000 + g.Date_Month() * 100 + g.Date_Day();
    s[SettingIdTime] = g.Time_Hour() * 10000 + g.Time_Minute() * 100 + g.Time_Second();
    g.SeedRnd();
    for (int i = 0; i < 100; i++) g.Rnd(10);
    s[SettingIdNoise] = (int)((g.Mills() % 1000) * 10000 + g.Rnd(1000, 9999));
    s[SettingIdCheck] = g.IdentityCheck(s[SettingIdDate], s[SettingIdTime], s[SettingIdNoise]);
}

static void CopyIdentity(MyGame& g)
{
    int* s = g.Settings;
    s[SettingIdDateCopy] = s[SettingIdDate];
    s[SettingIdTimeCopy] = s[SettingIdTime];
    s[SettingIdNoiseCopy] = s[SettingIdNoise];
    s[SettingIdCopyCheck] = g.IdentityCopyCheck(s[SettingIdDateCopy], s[SettingIdTimeCopy], s[SettingIdNoiseCopy]);
}

void MyGame::Load()
{
    Debuglog("Load Settings");
    ReadSettingsFile(*this);
    SanitiseSettings(*this);

    Debuglog("Load Scores");
    bool good = ReadScoreFile(*this);
    if (Settings[SettingIdDate] == 0 && Settings[SettingIdTime] == 0 && Settings[SettingIdNoise] == 0)
        MakeIdentity(*this);
    if (!good) {
        Debuglog("Clearing Scoreboard");
        for (int p = SettingsInFirstFile; p < SettingCount; p++) Settings[p] = 0;
        for (int& s : LocalScores) s = 0;
    }
    CopyIdentity(*this);

    if (Settings[SettingDifficulty] == 0) Settings[SettingDifficulty] = DifficultyEasy;
    // It picks the score board, so it must name one that exists.
    Settings[SettingDifficulty] = Clamp(Settings[SettingDifficulty], DifficultyEasy, DifficultyHard);

    std::string id = SixDigitString(Settings[SettingIdDate], Settings[SettingIdTime], Settings[SettingIdNoise]);
    Debuglog(fstr("User ID '%s'", Strip(id).c_str()));
    SendKeptRuns();  // before the submission, so the table it brings back ranks them
    SendScores(0);
    KeepTicketReady();
}

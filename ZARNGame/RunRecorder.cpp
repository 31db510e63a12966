// RunRecorder.cpp: records each run from what its updates read, keeps the last run and the best of
// each difficulty beside the saves, and replays a run file: headless for --verify, in the window
// for watching.
//
// A run's update reads only the elapsed time, the virtual keys, the canvas size and whether the
// play step runs (pause, overlays); everything else it uses is state the run itself made from the
// generator's state at its first update. So feeding those back through ReplayStep rebuilds the run.
#include "MyGame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

const char* const TempSuffix = ".tmp";
const int LastRun = 0;  // RunFileName's number for the last run; the difficulties name their bests

RunFile::Random FromCore(const RandomState& s) { return {s.seed, s.count, s.bit, s.plus, s.out, s.tSeed}; }
RandomState ToCore(const RunFile::Random& r) { return {r.seed, r.count, r.bit, r.plus, r.out, r.tSeed}; }

// FNV-1a over the bytes of each field.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* at, std::size_t bytes)
    {
        const unsigned char* p = (const unsigned char*)at;
        for (std::size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 1099511628211ull;
    }
};

}  // namespace

// The whole file written under a temporary name, on disk, then renamed over the old one, as the
// saves are: a crash leaves the old file or the new, never a torn one.
bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::string temp = path + TempSuffix;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (std::size_t)n;
    }
    bool whole = done == bytes.size() && fsync(fd) == 0;
    if (close(fd) != 0) whole = false;
    if (whole && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t most)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.resize(most);
    std::size_t n = fread(&bytes[0], 1, bytes.size(), f);
    fclose(f);
    bytes.resize(n);
    return true;
}

float MyGame::FrameFactorOf(int elapsedMs) { return (float)elapsedMs / 16.666666666666668f; }

// ---- Recording ---------------------------------------------------------------------------------

// The generator as the run finds it is all the run inherits.
void MyGame::BeginRecording()
{
    if (GameMode != ModeStartRun || Overlay != OverlayNone) return;
    Recording = RunFile::Run();
    Recording.gameVersion = WumpletVersion;
    Recording.difficulty = (uint8_t)Difficulty;
    TakeTicket();
    Recording.random = FromCore(GetRandomState());
    RunRecording = 1;
}

RunFile::Update MyGame::LiveRunUpdate()
{
    RunFile::Update u;
    u.elapsedMs = (uint8_t)ElapsedMs;
    for (int k = 0; k < RunFile::KeyCount; k++) u.keys[k] = Joy(k);
    bool halted = GameMode == ModePlay && (Paused != 0 || Overlay != OverlayNone);
    u.flags = halted ? RunFile::FlagHalted : 0;
    return u;
}

void MyGame::RecordUpdate(RunFile::Update u, float w, float h, int endBefore)
{
    if (!RunRecording) return;
    if (EndReason == EndQuit && endBefore == EndNone) u.flags |= RunFile::FlagQuit;
    RunFile::Append(Recording, u, w, h);
    if (GameMode == ModeBackToMenu) FinishRecording();
    else if (Recording.updates >= RunFile::MaxUpdates) RunRecording = 0;  // too long to keep
}

std::string MyGame::RunFileName(int difficulty)
{
    if (difficulty == LastRun) return SaveDir() + fstr("/Run_%i_last.run", GameNum);
    return SaveDir() + fstr("/Run_%i_best%i.run", GameNum, difficulty);
}

// The last run always; the best of its difficulty when it beats the one kept (or none is).
void MyGame::FinishRecording()
{
    RunRecording = 0;
    Recording.score = StoredScore(Score);
    std::string bytes = RunFile::Write(Recording);
    if (bytes.size() > RunFile::MaxBytes) {
        Debuglog("Run too long to keep");
        return;
    }
    if (!WriteWholeFile(RunFileName(LastRun), bytes)) Debuglog("Run file could not be written");
    RunFile::Run best;
    std::string why;
    std::string name = RunFileName(Recording.difficulty);
    bool kept = LoadRunFile(name, best, why) && best.score >= Recording.score;
    if (!kept && !WriteWholeFile(name, bytes)) Debuglog("Best run file could not be written");
    int d = Recording.difficulty;
    if (d <= DifficultyHard) BestRunKept[d] = 0;  // look again
    // A new best of its board goes up before the submission that reports it (the next update's).
    bool boardBest = (float)LocalScores[BoardSlots * d + BestFirst] < Score;
    if (boardBest && !RunTicketUsed.text.empty()) {
        KeepRunToSend(d, bytes);
        SendKeptRun(d);
    }
    RunTicketUsed = RunTicket();
}

// ---- Replaying ---------------------------------------------------------------------------------

// One update of a run as the live update runs it, with what it read given back: the first starts
// the run, the others play unless the run stood still.
void MyGame::ReplayStep(const RunFile::Update& u, bool first, float w, float h)
{
    ElapsedMs = u.elapsedMs;
    FrameFactor = FrameFactorOf(u.elapsedMs);
    for (int k = 0; k < RunFile::KeyCount; k++) HoldJoy(k, u.keys[k]);
    ScrW = w;
    ScrH = h;
    if (first) StartRun();
    else if (!(u.flags & RunFile::FlagHalted)) DoGame();
    if (u.flags & RunFile::FlagQuit) EndGame(EndQuit);
    DoParticles();
    EndBanner();
}

uint64_t MyGame::PlayDigest()
{
    RandomState r = GetRandomState();
    int32_t sequence[] = {r.seed, r.count, r.bit, r.plus, r.out};  // the clock-mixed face is no state
    float player[] = {PlayerX, PlayerY, PlayerVX, PlayerVY, Facing, AnimPhase, GroundTimer, PlayerScreenX,
                      PlayerScreenY, DeathTimer, Spin, Invulnerable, CamLead, CamLeadTarget, BaseY};
    float camera[] = {CamX, CamY, CamTargetX, CamTargetY, CamPrevX, CamPrevY, CamDeltaX, CamDeltaY};
    float scoring[] = {Score, Combo, Lives, Shield, ShieldStep, ShieldNext, SpawnCounter, BlastCursor,
                       PopupCursor, EnemyCount, EndTimer};
    int modes[] = {GameMode, EndReason, PlayerHurt};
    struct Field {
        const void* at;
        std::size_t bytes;
    } const fields[] = {
        {sequence, sizeof sequence}, {player, sizeof player},   {camera, sizeof camera},
        {scoring, sizeof scoring},   {modes, sizeof modes},     {Enemies, sizeof Enemies},
        {World, WorldUsed * sizeof World[0]}, {Trail, sizeof Trail}, {Particles, sizeof Particles},
    };
    Digest d;
    for (const Field& f : fields) d.Add(f.at, f.bytes);
    return d.h;
}

// The game is left as it was found, but for the play state, which is flushed.
RunReplay MyGame::ReplayRun(const RunFile::Run& run)
{
    // The game's font slot, as after loading: a headless replay's texts go to records nobody sees,
    // and the built-in font would be made (and logged) for nothing.
    SetFont(ImageFont);
    RandomState before = GetRandomState();
    int mode = GameMode, difficulty = Difficulty;
    float w0 = ScrW, h0 = ScrH;
    SetRandomState(ToCore(run.random));
    Difficulty = run.difficulty;
    Overlay = OverlayNone;
    Paused = 0;
    RunReplay result;
    RunFile::Cursor at;
    RunFile::Update u;
    float w, h;
    while (RunFile::Next(run, at, u, w, h)) {
        if (GameMode == ModeBackToMenu && at.next > 1) break;  // the run ended before its file did
        ReplayStep(u, at.next == 1, w, h);
        DiscardDraw();
        result.updates = at.next;
    }
    result.ended = GameMode == ModeBackToMenu;
    result.score = StoredScore(Score);
    result.digest = PlayDigest();
    SetRandomState(before);
    FlushGame();
    GameMode = mode;
    Difficulty = difficulty;
    ScrW = w0;
    ScrH = h0;
    return result;
}

bool LoadRunFile(const std::string& path, RunFile::Run& run, std::string& why)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, RunFile::MaxBytes + 1)) {  // one byte more: too long is refused as such
        why = "cannot be read";
        return false;
    }
    if (!RunFile::Read(bytes, run, why)) return false;
    if (run.gameVersion != (uint32_t)MyGame::WumpletVersion) {
        why = "played on game version " + std::to_string(run.gameVersion) + ", this is version " +
              std::to_string(MyGame::WumpletVersion);
        return false;
    }
    return true;
}

// ---- Watching ----------------------------------------------------------------------------------

// The run plays one recorded update per update of the window, whatever the window does; the
// generator the player's own runs draw from is put back afterwards.
void MyGame::StartWatching(const RunFile::Run& run)
{
    Watched = run;
    WatchCursor = RunFile::Cursor();
    WatchRandom = GetRandomState();
    SetRandomState(ToCore(run.random));
    Difficulty = run.difficulty;
    Overlay = OverlayNone;
    Paused = 0;
    RunWatching = 1;
    LockForGet();  // the key that asked to watch does not also leave
    PlayMusic("overworld.ogg");
}

void MyGame::WatchUpdate()
{
    RunFile::Update u;
    float w, h;
    bool first = WatchCursor.next == 0;
    bool leave = GetKey() > 0 || AnyPointerDown;
    if (leave || (!first && GameMode == ModeBackToMenu) || !RunFile::Next(Watched, WatchCursor, u, w, h)) {
        StopWatching();
        return;
    }
    ReplayStep(u, first, w, h);
    ResetDraw();
    SetSize(0.5f);
    Depth(0.95f);
    Text(ScrW / 2, ScrH - 12, "Watching a recorded run - any key leaves", AlignCentre);
}

void MyGame::StopWatching()
{
    RunWatching = 0;
    StopMusic();
    FlushGame();
    SetRandomState(WatchRandom);
    GameMode = ModeMenu;
    LockKeys();
    if (WatchThenQuit) QuitRequested = 1;
}

// Below the side panel, the third action key watches a run: the player's own best of the selected
// difficulty (looked for once, and again after each run) on the local pages, and the first place,
// downloaded, on the online page.
void MyGame::OfferBestRun(float panelX)
{
    int d = Settings[SettingDifficulty];
    if (d < DifficultyEasy || d > DifficultyHard) return;
    if (BestRunKept[d] == 0) BestRunKept[d] = access(RunFileName(d).c_str(), R_OK) == 0 ? 2 : 1;
    if (IsReleased(Joy(VKeyButton3))) KeyLatch[LatchWatchRun] = 0;
    bool online = ScorePanelPage == PanelOnline;
    if (online && OnlineScores[BoardSlots * d] <= 0) return;  // nobody to watch yet
    if (!online && FirstPlaceFetch == FirstPlaceNone) FirstPlaceFetch = FirstPlaceIdle;
    static const char* const FirstPlaceHints[] = {"C: watch the first place", "Fetching the first place's run",
                                                  "No verified run of the first place"};
    const char* hint = online ? FirstPlaceHints[FirstPlaceFetch] : BestRunKept[d] == 2 ? "C: watch your best run" : nullptr;
    if (!hint) return;
    ResetDraw();
    SetSize(0.5f);
    Text(panelX, ScrH / 2 + 196, hint, AlignCentre);
    if (!IsPressed(Joy(VKeyButton3)) || KeyLatch[LatchWatchRun] != 0) return;
    KeyLatch[LatchWatchRun] = 1;
    if (online) {
        if (FirstPlaceFetch == FirstPlaceIdle) FetchFirstPlace(d);
        return;
    }
    RunFile::Run run;
    std::string why;
    if (LoadRunFile(RunFileName(d), run, why)) StartWatching(run);
    else {
        Debuglog(fstr("Best run not shown: %s", why.c_str()));
        BestRunKept[d] = 1;
    }
}

// ---- Verifying from the command line -----------------------------------------------------------

int VerifyRunFile(const std::string& path, FILE* out, FILE* err)
{
    RunFile::Run run;
    std::string why;
    if (!LoadRunFile(path, run, why)) {
        fprintf(err, "wumplet: %s: refused: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    MyGame& g = ThisGame;
    g.SettleCanvas(800, 600, g.ScrW, g.ScrH);  // a sane draw scale; the run sets its own canvas
    RunReplay r = g.ReplayRun(run);
    fprintf(out, "replayed: score %d, %u updates, state %016llx\n", r.score, r.updates, (unsigned long long)r.digest);
    bool same = r.ended && r.score == run.score && r.updates == run.updates;
    if (same) {
        fprintf(out, "matches the file's claim\n");
        return 0;
    }
    fprintf(out, "the file claims: score %d, %u updates\n", run.score, run.updates);
    fprintf(err, "wumplet: %s: the replay does not reach the file's claim (%s)\n", path.c_str(),
            !r.ended ? "the run has not ended" : r.updates != run.updates ? "the run ended early" : "another score");
    return 1;
}

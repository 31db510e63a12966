// MyGame.h: the game class. One instance, ThisGame, holds every piece of game state in fixed-size
// fields; the sections follow the game's subsystems.
#pragma once

#include "Difficulties.h"
#include "EnemyKinds.h"
#include "GameModes.h"
#include "ImageSlots.h"
#include "LatchSlots.h"
#include "PlayRecords.h"
#include "RunFile.h"
#include "ScoreBoards.h"
#include "ScreenCursors.h"
#include "SettingSlots.h"
#include "SoundNumbers.h"
#include "SpriteFrames.h"
#include "ZARNCore.h"

#include <cstdio>
#include <string>

// What a replay reached: its score as filed, the updates it played, and the state digest.
struct RunReplay {
    int score = 0;
    uint32_t updates = 0;
    uint64_t digest = 0;
    bool ended = false;   // the run went back to the menu after its last update
};

class MyGame : public ZARNCore {
public:
    // ==== Launch and the main loop ============================================================
    float ScrW, ScrH;
    int Settings[SettingCount];
    int SaveStep;
    int PrevUpdateTick, ThisUpdateTick;
    float FrameFactor;
    int AnyPointerDown;
    int RequireWindow;        // the real program refuses to run blind; tests may run headless

    int UpdateCount, RenderCount;  // totals since start, for the statistics and the tests
    int ElapsedMs;            // this update's milliseconds since the last, clamped as the step sees them

    void Launch(const char* path);
    void SetHomeDir(const char* path);
    void DefaultSettings();
    void ResetToTitle();
    void GameLoop();
    void KeepAlive();
    void Update();
    void SettleStickReadings();  // the keys' analogue values in RunFile::StickSteps, as play reads them
    void Render();

    // ==== Game modes, loader and screen flow ==================================================
    int GameMode;             // a GameModeNumber
    int Difficulty;           // the DifficultyNumber of the run; 0 before the first
    int Overlay;              // an OverlayNumber
    int Paused;
    int PauseCursor;          // a PauseButton
    int EndReason;            // an EndCode: EndNone while a run goes on, else the code given to EndGame
    int EndWords;             // that code, kept after EndReason is cleared, for the banner
    float EndTimer;           // the banner's clock in 60 Hz frames
    int ShowPauseButton;
    int KeyLatch[LatchCount], KeyLatch2[LatchCount];  // by LatchSlot and PointerLatch

    void LoopTarget();
    void Loader();
    bool LoaderAction(int step);   // one loader step's action; false for the idle steps
    void PrefetchLoaderImages();   // starts decoding the loader's image files ahead of its steps
    void RequireDataFolder();      // ends the program with one line when the data folder is missing
    void Ingame();
    void EndGame(int code);
    void EndBanner();
    static void BannerWords(int code, const char*& first, const char*& second);
    void FlushGame();
    void LockKeys();
    void LoadMenu();

    // ==== Level ring and start of a run =======================================================
    static const int WorldSize = 12100000;
    static const int RingColumns = 36;
    static const int ColumnWidth = 128;
    static const int RingWidth = RingColumns * ColumnWidth;
    static const int PopupFirst = 100, PopupLast = 600;     // score popups, records of WorldRecordFields
    static const int TreeBase = 1000, TreeCount = 10;
    static const int BlastBase = 5000, BlastSlots = 31;
    static const int EnemyRecords = 1025;
    // Only the ranges above are ever written; flushing touches just this prefix so the rest of
    // the array never becomes resident.
    static const int WorldUsed = BlastBase + BlastSlots * WorldRecordFields;

    float World[WorldSize];
    float Enemies[EnemyRecords * EnemyFields];
    float EnemyCount;
    float CamX, CamY, CamTargetX, CamTargetY, CamPrevX, CamPrevY, CamDeltaX, CamDeltaY;

    void LoadGame();
    void StartRun();          // the run's first state, from the generator and the canvas alone
    void GetLev();
    void Scroll(float d);
    void AddPlatBG();
    void MakePlatBG();

    // ==== Play step and player ================================================================
    float PlayerX, PlayerY, PlayerVX, PlayerVY, Facing, AnimPhase, GroundTimer;
    float PlayerScreenX, PlayerScreenY;
    float DeathTimer, Spin, Invulnerable;
    float CamLead, CamLeadTarget;
    float Trail[TrailRecords * TrailFields];
    float BaseY;              // screen y of the ground line this step: ScrH - 160
    int PlayerHurt;           // set by contacts, blasts and falls; resolved once per step

    void DoGame();
    void PlayerMove();
    void PlayerDraw();
    void CameraFollow();
    void LandPlayer(float sx);

    // ==== Enemies, hazards, scoring ===========================================================
    float Score, Combo, Lives, Shield, ShieldStep, ShieldNext;
    float SpawnCounter, BlastCursor;

    int EnemyLimit();                // records in use, always inside the table
    bool EnemyPass(int& freeSlot);   // true when the player stomped an enemy
    void SpawnEnemy(int freeSlot);
    void SupportEnemies(int column);
    void BlastPass();
    void ResolveHurt();
    void ShieldAward();

    // ==== Scenery and play texts ==============================================================
    void DrawSky();
    void DrawTrees();
    void DrawPopups();
    void GroundPass();
    void ShieldText();

    // ==== Particles ===========================================================================
    static const int ParticleRecords = 260, ParticlePool = 256;
    float Particles[ParticleRecords * ParticleFields];
    float PopupCursor;

    void Gimme_Sizzly(int points, float x, float y);
    void ThrowParticle(float x, float y, float hue, int row, int kind, float angle, float speed);
    void HurtBurst(float x, float y, float hueLow, float hueHigh, float speedHigh);
    void DoParticles();

    // ==== Menu ================================================================================
    int MenuPage;             // a MenuPageNumber
    int TitleCursor;          // a TitleEntry
    float MenuZoom;           // logo divisor, kept in 1..2
    float MenuScroll;         // eased y of the first difficulty row
    int GearAngle;            // Options gear turn, shared with the pause menu

    void DoMenu();
    void Menu_Background();
    void Menu_Start();
    void Menu_Default(std::string choices, std::string descriptions);

    // ==== Options =============================================================================
    int OptionY;              // layout cursor: y of the next entry before scrolling
    int OptionScroll;         // added to every entry's y; 0 when the screen opens
    int OptionCursor;         // selected bar (labels do not count); also the name-entry slot
    int OptionCount;          // bars laid out so far in this update
    int DragLastY;            // pointer y at the previous update of a drag

    void Options();
    void OptionsList();
    void AddOptionLabel(std::string text);
    int AddLinearOption(int setting, int icon, std::string label, int max);
    int AddToggleOption(int setting, int icon, std::string label, std::string off, std::string on);

    // ==== Pause menu ==========================================================================
    int PauseSlide;           // downward shift of the button row, 0..480
    int PauseIdle;            // counts down each update; input sets it back to 0

    void PauseMenu();

    // ==== Credits =============================================================================
    std::string CreditLines[2048];
    int CreditLast;           // index of the last line, -1 for none
    float CreditScroll;       // 0 or below
    float CreditPhase;        // background weave

    void AddCredits(std::string line);
    void AddDefaultCredits();
    void Credits();

    // ==== Name entry ==========================================================================
    // Twelve 6-bit codes in the six entries from SettingName, two per entry (even slot bits 0..5, odd 8..13).
    int NameCode(int slot);
    void SetNameCode(int slot, int code);
    void EnterYourName();
    std::string ShowName();

    // ==== Redefine keys =======================================================================
    int RedefRow;             // a RedefRowNumber: Save, Test, then the pad rows
    int RedefCol;
    int CaptureDelay;         // updates before a capture may take a key
    int CaptureTimer;         // a capture is abandoned once this falls below 0
    int TestTimer;

    int RedefSelected();      // virtual key under the highlight; RedefSave or RedefTest on the buttons
    void RedefineKeys();

    // ==== Local scoreboards and loading screen ================================================
    // Score boards of BoardSlots slots each (ScoreBoards.h).
    static const int ScoreSlots = 22000;
    int LocalScores[ScoreSlots];
    int OnlineScores[ScoreSlots];
    char OnlineNames[ScoreSlots][16];
    int OnlineReady;
    float ShownScore;
    int ScorePanelTimer;      // updates since the side panel's page appeared
    int ScorePanelPage;       // a ScorePanelPageNumber: Top 5, Last 5, Top Online
    int ScorePanelSlide;      // horizontal shift of the panel, -180..64

    int BoardBase();          // first slot of the board of the selected difficulty
    static int StoredScore(float score);  // as the boards and run files keep it
    void HandleDefaultScoreboards();
    void DisplayScoreboard();
    void DefaultScoreDisplay(int showLives);
    void LoadingScreen();

    // ==== Default key bindings ================================================================
    void KeyDefaults();

    // ==== Settings and score files ============================================================
    int SaveChecksum;         // running check value while the score file is written or read
    int SaveFileOpen;         // the file of the current save opened; only then is it committed

    void Save();
    void SaveBit();
    void Load();
    std::string ScoreFileName();
    int IdentityCheck(int a, int b, int c);        // check value of the identity
    int IdentityCopyCheck(int a, int b, int c);    // check value of its copy

    // ==== Recorded runs =======================================================================
    // Every update of a run is recorded from what its step reads; a replay feeds the same back
    // through ReplayStep, in the window or without one (RunRecorder.cpp).
    static const int WumpletVersion = 1;  // GameVersion, named in every run file
    RunFile::Run Recording;   // the run under way, while RunRecording
    int RunRecording;
    RunFile::Run Watched;     // the run on show, while RunWatching
    RunFile::Cursor WatchCursor;
    int RunWatching;
    int WatchThenQuit;        // a watch from the command line ends the program
    int WatchPending;         // Watched is to be shown once loading is done
    RandomState WatchRandom;  // the generator as watching found it

    static float FrameFactorOf(int elapsedMs);
    void BeginRecording();                                 // when this update starts a run
    RunFile::Update LiveRunUpdate();                       // what this update's step is about to read
    void RecordUpdate(RunFile::Update u, float w, float h, int endBefore);
    void FinishRecording();
    void ReplayStep(const RunFile::Update& u, bool first, float w, float h);
    uint64_t PlayDigest();                                 // a hash of every field of the play state
    std::string RunFileName(int difficulty);               // the best of a difficulty; 0 the last run
    RunReplay ReplayRun(const RunFile::Run& run);          // headless, from the run's first update
    void StartWatching(const RunFile::Run& run);
    void WatchUpdate();
    void StopWatching();
    int BestRunKept[DifficultyHard + 1];  // by DifficultyNumber: 0 not yet looked for, 1 none, 2 a file
    void OfferBestRun(float panelX);  // the scoreboard's hint and key for watching the best run

    // ==== Online scores =======================================================================
    int BoardCount;           // score boards each submission sends and reads back (3)
    static std::string ScoreHost;  // the build's score server; tests point it at their own

    void SendScores(int argument);
    std::string ScorePayload(int argument);
    void ReadOnlineTable(const std::string& reply);

    // ==== Verified runs online ================================================================
    // A run the server can rank starts from the seed of a ticket it issued; a run that sets a new
    // best goes up, kept beside the saves until the server has taken it (RunUploads.cpp).
    struct RunTicket {
        int32_t seed = 0;
        std::string text;         // the server's ticket, "ISSUEDMS.SEED.MAC"; empty: none
        std::string identity;     // the identity it was issued to
        int gotMs = 0;            // Mills() when it arrived
    };
    RunTicket HeldTicket;         // for the next run
    RunTicket RunTicketUsed;      // the run under way's; empty when it started without one
    int TicketAsked;              // a ticket request is on its way
    int FirstPlaceFetch;          // a FirstPlaceState: the online first place's run, asked for
    int ScoresAgainAt;            // Mills() at which the scores go again after a verified run; 0: not

    std::string OnlineIdentity();
    bool OnlineNamed();           // the player set a name: the game talks to the score server
    bool TicketUsable();          // HeldTicket is this player's and fresh enough for a new run
    void KeepTicketReady();       // asks for a ticket unless one is held (fresh) or on its way
    void TakeTicket();            // a run's first update: seeds the generator from the held ticket
    std::string SendFileName(int difficulty);
    void KeepRunToSend(int difficulty, const std::string& runBytes);
    void SendKeptRun(int difficulty);
    void SendKeptRuns();          // at start: every run kept from an earlier session
    void SendScoresWhenDue();     // the submission after a verified run, once every server knows it
    void FetchFirstPlace(int difficulty);
    void TakeFirstPlace(const ZARNCore::URLReply& reply);
};

extern MyGame ThisGame;

// The whole file under a temporary name, on disk, then renamed over the old one, as the saves are:
// a crash leaves the old file or the new, never a torn one.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The file's first `most` bytes at most; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t most);
// Reads a run file of this game's version; false with the reason otherwise.
bool LoadRunFile(const std::string& path, RunFile::Run& run, std::string& why);
// --verify: replays the file headless and prints what it reached; 0 when that is what it claims.
int VerifyRunFile(const std::string& path, FILE* out, FILE* err);

// Runs one pass of the main loop, for a host that drives the loop itself.
void Heartbeat();

// Orchard.cpp: a small catching game on ZARNFrame, with assets of its own made at build time.
// Fruit falls from the trees; the basket catches it for a point; three that reach the grass end
// the round. The best score survives in a save file guarded by a check value.
//
// The game is a class derived from ZARNCore with one instance in static storage. The framework's
// Run drives it at the framework's cadence, every 16 ms with focus and every 150 ms without: each
// update polls the devices, runs the game's step and its drawing, and hands the commands over; a
// render draws them.
#include <ZARNFrame/ZARNCore.h>

#include <string>

namespace {

const int GameNumber = ORCHARD_GAME_NUMBER;  // names Data/<n>/ and salts the save file's check value

enum ImageSlot { ImgSprites = 0, ImgFont = 1 };
enum SpriteFrame { FrameBasket = 0, FrameApple = 1, FramePear = 2, FrameHeart = 3 };  // 64-pixel cells
enum SoundNumber { SoundCatch = 1, SoundMiss = 2 };                                  // audio/NN.wav
enum GameMode { ModeTitle, ModePlay, ModeOver };

// The save file: a tag, the best score, and the check value of the score salted by the game number;
// a file that fails any of them counts as no file.
const char* const BestFile = "Orchard_Best.sav";
const int BestFileTag = 0x4F524348;

// The play field, in canvas units (800 wide, y down) and updates.
const int FruitSlots = 8, Lives = 3;
const float BasketSpeed = 14, BasketHalfWidth = 44, BasketY = 70, GrassHeight = 48;
const float FallSpeed = 6, CatchBand = 30;
const int FirstFruitAt = 30, SecondFruitAt = 150, FruitEvery = 70;  // updates into the round

struct Fruit {
    float x, y;
    int frame;
    bool live;
};

// One action per press: true on the update a held input is first seen.
struct Latch {
    bool held = true;  // an input held at start-up waits for its release
    bool Pressed(bool now)
    {
        bool fresh = now && !held;
        held = now;
        return fresh;
    }
};

}  // namespace

class Orchard : public ZARNCore {
public:
    float ScrW = 800, ScrH = 600;  // the canvas of this update, as the last render derived it
    int Mode = ModeTitle;
    int Paused = 0;
    int Score = 0, Best = 0, Missed = 0, Round = 0;
    int RoundUpdates = 0, Spawned = 0;
    float BasketX = 400;
    Fruit Fruits[FruitSlots] = {};
    Latch StartKey, PauseKey;

    void Launch(const char* argv0);
    void Update();
    void Bindings();
    void LoadAssets();
    void ReadBest();
    void SaveBest();
    void StartRound();
    void Play();
    void DropFruit();
    void MoveFruit(Fruit& f);
    void Draw();
    void DrawField();
};

static Orchard Game;  // large (the framework's string pool): static storage, never the stack

// The program's own folder holds Data/ and the save file.
void Orchard::Launch(const char* argv0)
{
    std::string path = LaunchPath(argv0);
    size_t cut = path.rfind('/');
    snprintf(HomeDir, sizeof HomeDir, "%s", cut == std::string::npos ? "." : path.substr(0, cut).c_str());
    GameNum = GameNumber;
    Begin(GameNumber, "Orchard");
    ShowStats = 0;  // Begin shows the statistics overlay; F1 still toggles it
    SetKeyword("OrchardCatchesFruitUnderTheTreesOfTheFrameworkExample-7301");
    SFXVol = 0.8f;
    MusicVol = 0.6f;
    Bindings();
    LoadAssets();
    ReadBest();
    PlayMusic("tune.wav");
    Run([this] { Update(); }, [this] { Draw(); });
    Terminate();
}

// Arrows or A and D move, Space or Return starts, P pauses; on a pad the stick and the d-pad move
// (virtual keys 0..7 follow the sticks by themselves), Start starts and Back pauses.
void Orchard::Bindings()
{
    FlushKeys();
    const struct {
        int vkey, code;
    } binds[] = {
        {VKeyLeft, KeyLeft},   {VKeyLeft, KeyA},      {VKeyLeft, PadBinding(0, PadButtonLeft)},
        {VKeyRight, KeyRight}, {VKeyRight, KeyD},     {VKeyRight, PadBinding(0, PadButtonRight)},
        {VKeyStart, KeySpace}, {VKeyStart, KeyEnter}, {VKeyStart, PadBinding(0, PadButtonStart)},
        {VKeyBack, KeyP},      {VKeyBack, PadBinding(0, PadButtonBack)},
    };
    for (const auto& b : binds) SetKey(b.vkey, b.code);
}

void Orchard::LoadAssets()
{
    LoadImg(ImgSprites, "sprites", 64);
    LoadFont(ImgFont, "font");
    LoadSFX(SoundCatch);
    LoadSFX(SoundMiss);
}

void Orchard::ReadBest()
{
    Best = 0;
    if (HasFile(BestFile) == 0 || ReadFile(BestFile) == 0) {  // HasFile asks without a log line
        Debuglog("Best score: none saved yet");
        return;
    }
    int tag = ReadInt(), best = ReadInt();
    uint32_t check = (uint32_t)ReadInt();
    CloseFile();
    if (tag != BestFileTag || best < 0 || check != Checksum(std::to_string(best), GameNumber)) {
        Debuglog("Best score: the save file fails its check and is ignored");
        return;
    }
    Best = best;
    Debuglog(fstr("Best score read: %i", Best));
}

void Orchard::SaveBest()
{
    if (WriteFile(BestFile) == 0) {
        Debuglog("Best score: the save file cannot be written");
        return;
    }
    WriteInt(BestFileTag);
    WriteInt(Best);
    WriteInt((int)Checksum(std::to_string(Best), GameNumber));
    CloseFile();
    Debuglog(fstr("Best score saved: %i", Best));
}

// One step of the game; Run draws the frame (Draw) right after it. A player who leaves the window
// finds the round paused: the first poll without the focus is still an update.
void Orchard::Update()
{
    ScrW = (float)ViewWidth;
    ScrH = (float)ViewHeight;
    if (RunState != 1 && Mode == ModePlay && Paused == 0) Paused = 1, Debuglog("Paused: the window lost the focus");
    bool start = StartKey.Pressed(Joy(VKeyStart) > 0.5f);
    bool pause = PauseKey.Pressed(Joy(VKeyBack) > 0.5f);
    if (Mode != ModePlay && start) StartRound();
    else if (Mode == ModePlay && (pause || (Paused && start))) {
        Paused = !Paused;
        Debuglog(Paused ? "Paused" : "Resumed");
    } else if (Mode == ModePlay && !Paused) Play();
    MusicPaused = Paused;  // a paused game lets the music run dry
}

void Orchard::StartRound()
{
    Mode = ModePlay;
    Paused = 0;
    Score = Missed = RoundUpdates = Spawned = 0;
    BasketX = ScrW / 2;
    for (Fruit& f : Fruits) f.live = false;
    SeedRnd(GameNumber + Round);  // every round of a run the same, so it can be practised
    Round++;
    Debuglog(fstr("Round %i starts", Round));
}

void Orchard::Play()
{
    float steer = Joy(VKeyRight) - Joy(VKeyLeft);
    BasketX += steer * BasketSpeed;
    if (BasketX < BasketHalfWidth) BasketX = BasketHalfWidth;
    if (BasketX > ScrW - BasketHalfWidth) BasketX = ScrW - BasketHalfWidth;

    RoundUpdates++;
    bool due = RoundUpdates == FirstFruitAt || RoundUpdates == SecondFruitAt ||
               (RoundUpdates > SecondFruitAt && (RoundUpdates - SecondFruitAt) % FruitEvery == 0);
    if (due) DropFruit();
    for (Fruit& f : Fruits)
        if (f.live) MoveFruit(f);
    if (Missed < Lives) return;
    Mode = ModeOver;
    Debuglog(fstr("Round over: score %i, best %i", Score, Score > Best ? Score : Best));
    if (Score > Best) Best = Score, SaveBest();
}

// The first two fruits of a round fall at the right edge, then the left; the rest anywhere.
void Orchard::DropFruit()
{
    for (Fruit& f : Fruits) {
        if (f.live) continue;
        float edge = BasketHalfWidth;
        f.x = Spawned == 0 ? ScrW - edge : Spawned == 1 ? edge : Rnd(edge, ScrW - edge);
        f.y = -20;
        f.frame = Rand(0, 1) ? FrameApple : FramePear;
        f.live = true;
        Spawned++;
        return;
    }
}

void Orchard::MoveFruit(Fruit& f)
{
    f.y += FallSpeed;
    float basketTop = ScrH - BasketY - 20;
    if (f.y >= basketTop && f.y < basketTop + CatchBand && Abs(f.x - BasketX) < BasketHalfWidth) {
        f.live = false;
        Score++;
        PlaySFX(SoundCatch, 1.0f + Score * 0.02f);
        Debuglog(fstr("Caught: score %i", Score));
    } else if (f.y > ScrH - GrassHeight / 2) {
        f.live = false;
        Missed++;
        PlaySFX(SoundMiss, 1.0f);
        Debuglog(fstr("Missed: %i of %i", Missed, Lives));
    }
}

// ---- drawing: every call records a command; the render draws them after BufferGame ----------------

void Orchard::DrawField()
{
    CLSGradient(120, 190, 255, 1, 220, 240, 255, 1);
    SetCol(70, 150, 60);
    Rect_UL(0, ScrH - GrassHeight, ScrW, GrassHeight);
    for (int t = 0; t < 4; t++) {  // the trees the fruit falls from
        float x = ScrW * (t + 0.5f) / 4;
        SetCol(110, 80, 50);
        Rect(x, 70, 24, 140);
        SetCol(40 + t * 10, 130, 50);
        Circle(x, 40, 90);
    }
    SetCol(255, 255, 255);
    SetSize(1);
    for (const Fruit& f : Fruits)
        if (f.live) DrawImg(ImgSprites, f.x, f.y, f.frame);
    DrawImg(ImgSprites, BasketX, ScrH - BasketY, FrameBasket);
}

void Orchard::Draw()
{
    DrawField();
    SetCol(40, 40, 60);
    SetSize(1);
    Text(16, 16, fstr("SCORE %i", Score));
    Text(ScrW - 16, 16, fstr("BEST %i", Best), AlignRight);
    SetCol(255, 255, 255);
    SetSize(0.5f);
    for (int i = 0; i < Lives - Missed; i++) DrawImg(ImgSprites, ScrW / 2 - 40 + i * 40, 30, FrameHeart);
    SetCol(90, 50, 30);
    SetSize(1.5f);
    if (Mode == ModeTitle) {
        Text(ScrW / 2, ScrH / 2 - 60, "ORCHARD", AlignCentre);
        SetSize(1);
        Text(ScrW / 2, ScrH / 2, "PRESS SPACE TO PLAY", AlignCentre);
        Text(ScrW / 2, ScrH / 2 + 40, "ARROWS MOVE - P PAUSES", AlignCentre);
    } else if (Mode == ModeOver) {
        Text(ScrW / 2, ScrH / 2 - 40, "ROUND OVER", AlignCentre);
        SetSize(1);
        Text(ScrW / 2, ScrH / 2 + 20, "PRESS SPACE TO PLAY AGAIN", AlignCentre);
    } else if (Paused) {
        Text(ScrW / 2, ScrH / 2, "PAUSED", AlignCentre);
    }
}

int main(int argc, char** argv)
{
    Game.Launch(argc > 0 ? argv[0] : "./orchard");
    return 0;
}

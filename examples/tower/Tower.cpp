// Tower.cpp: a stacking game in one file, and the shortest walk through ZARNFrame. A block slides
// to and fro above the tower; a tap drops it, and whatever overhangs the block below falls away.
// Its brick is painted and its sound synthesised when it starts, so it needs no file of its own.
#include <ZARNFrame/ZARNCore.h>

#include <cmath>

enum Slot { ImgBrick = 0, SoundDrop = 1 };
enum Mode { ModeTitle, ModePlay, ModeOver };
const int MaxBlocks = 200, BrickSide = 64;                // the brick sprite is 64 x 64 pixels
const float BlockH = 24, FirstWidth = 240, Slide = 3.5f;  // canvas units, units per update
const char* const BestFile = "best.sav";

struct Block {
    float x, w;  // centre and width
};

class Tower : public ZARNCore {
public:
    Block Blocks[MaxBlocks];
    int Count = 0, Mode = ModeTitle, Best = 0;
    float MoverX = 0, Dir = 1;

    void Launch()
    {
        Start("Tower");
        SetKey(VKeyButton1, KeySpace), SetKey(VKeyButton1, KeyZ), SetKey(VKeyButton1, PadBinding(0, 0));
        PaintBrick(), MakeDropSound();
        if (HasFile(BestFile) && ReadFile(BestFile)) Best = ReadInt(), CloseFile();  // no file yet: 0
        Debuglog(fstr("Tower: best %i", Best));
        Run([this] { Update(); }, [this] { Draw(); });
        Terminate();
    }
    void PaintBrick()  // a pixel buffer is an image slot painted on the processor
    {
        CreateBuffer(ImgBrick, BrickSide);
        BufferFill(ImgBrick, 215, 110, 70, 255);
        SetCol(150, 75, 45);
        auto line = [&](int a, int b, int c, int d) { BufferLine(ImgBrick, (float)a, (float)b, (float)c, (float)d); };
        for (int y = 0; y < BrickSide; y += 16) {  // mortar: a line under each course, joints offset by course
            line(0, y, BrickSide, y);
            for (int x = y / 16 % 2 * 16; x < BrickSide; x += 32) line(x, y, x, y + 15);
        }
    }
    void MakeDropSound()  // a falling blip as a 16-bit WAV file in the save folder, loaded by its full path
    {
        const int rate = 22050, n = rate / 8;
        if (WriteFile("drop.wav") == 0) return;
        auto u16 = [this](int v) { WriteByte((char)(v & 255)), WriteByte((char)((v >> 8) & 255)); };
        WriteBytes("RIFF", 4), WriteInt(36 + n * 2), WriteBytes("WAVEfmt ", 8), WriteInt(16), u16(1), u16(1);
        WriteInt(rate), WriteInt(rate * 2), u16(2), u16(16), WriteBytes("data", 4), WriteInt(n * 2);
        double phase = 0;
        for (int i = 0; i < n; i++) phase += 0.12 - i * 0.00003, u16((int)(std::sin(phase) * 9000 * (n - i) / n));
        CloseFile();
        LoadSFX(SoundDrop, SaveDir() + "/drop.wav");
    }
    void Update()
    {
        if (Mode == ModePlay) MoverX += Dir * (Slide + (float)Count * 0.15f);
        if (MoverX < 0 || MoverX > (float)ViewWidth) Dir = -Dir;
        if (!JoyPressed(VKeyButton1)) return;  // one action per tap, however short
        if (Mode == ModePlay) return Drop();
        Count = 1, Blocks[0] = {(float)ViewWidth / 2, FirstWidth}, MoverX = 0, Dir = 1, Mode = ModePlay;
        Debuglog("Tower: start");
    }
    void Drop()
    {
        const Block& top = Blocks[Count - 1];  // the sliding block is as wide as the top one
        float left = std::fmax(MoverX, top.x) - top.w / 2, right = std::fmin(MoverX, top.x) + top.w / 2;
        if (right <= left || Count == MaxBlocks) return Fall();
        Blocks[Count++] = {(left + right) / 2, right - left};
        PlaySFX(SoundDrop, 0.8f + (float)Count * 0.03f, 1.0f);
        Debuglog(fstr("Tower: placed %i", Count - 1));
    }
    void Fall()
    {
        Mode = ModeOver;
        if (Count - 1 > Best && WriteFile(BestFile)) Best = Count - 1, WriteInt(Best), CloseFile();
        Debuglog(fstr("Tower: fell, score %i, best %i", Count - 1, Best));
    }
    void Draw()
    {
        float w = (float)ViewWidth, h = (float)ViewHeight;
        CLSGradient(40, 50, 90, 1, 150, 170, 220, 1);
        float base = h - 40 + std::fmax(0.0f, (float)(Count - 12) * BlockH);  // the camera rises with the tower
        SetCol(255, 255, 255);  // images are tinted by the colour: white shows them as painted
        for (int i = 0; i <= Count - (Mode != ModePlay); i++) {  // the tower, then the sliding block
            Block b = i < Count ? Blocks[i] : Block{MoverX, Blocks[Count - 1].w};
            SetSize(b.w / BrickSide, BlockH / BrickSide), DrawImg(ImgBrick, b.x, base - (float)i * BlockH);
        }
        SetSize(1);
        Text(16, 20, fstr("Height %i   Best %i", Count > 0 ? Count - 1 : 0, Best));
        if (Mode == ModeTitle) Text(w / 2, h / 2, "Tower: tap Space to drop each block", AlignCentre);
        if (Mode == ModeOver) Text(w / 2, h / 2, "It fell! Tap Space to build again", AlignCentre);
    }
};

static Tower Game;  // large (the framework's string pool): static storage, never the stack

int main() { Game.Launch(); }

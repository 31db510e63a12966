// Images.cpp: loading image files into numbered slots and appending image records.
//
// Loading is the platform's (GetPNG); here are the name rules and the records. A slot that is not
// loaded draws nothing; numbers outside the table are refused before they index anything.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

static bool EndsWith(const std::string& s, const char* tail)
{
    size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

static bool ValidSlot(int n) { return n >= 0 && n <= 104; }

static std::string Slashes(std::string name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// An image name with ".png" added unless it ends in one of its three spellings.
static std::string WithPng(const std::string& name)
{
    bool hasExt = EndsWith(name, ".png") || EndsWith(name, ".Png") || EndsWith(name, ".PNG");
    return name + (hasExt ? "" : ".png");
}

// The data-folder path of an image name.
static std::string ImagePath(const ZARNCore& core, const std::string& name)
{
    return std::string(core.HomeDir) + "/Data/" + std::to_string(core.GameNum) + "/" + WithPng(name);
}

void LoadImageFile(ZARNCore& core, const char* label, int n, std::string name, int sprite)
{
    name = Slashes(name);
    ASys.Debuglog(core.fstr("%s%s ", label, name.c_str()));
    std::string path = FindAsset(core, WithPng(name), ImagePath(core, name));
    ASys.GetPNG(n, core.fstr("%s", path.c_str()), (unsigned)sprite);
}

// Announces a file a later LoadImg will read, so it is decoded while the main thread does other
// work. Uses no temporary string, prints nothing.
void ZARNCore::PrefetchImg(std::string name, int sprite)
{
    name = Slashes(name);
    ASys.PrefetchPNG((name[0] == '/' ? WithPng(name) : ImagePath(*this, name)).c_str(), (unsigned)sprite);
}

void ZARNCore::LoadImg(int n, std::string name, int sprite) { LoadImageFile(*this, "Load Image : ", n, name, sprite); }

void ZARNCore::LoadImgFull(int n, std::string name, int sprite) { LoadImg(n, name, sprite); }

using namespace RecordSlot;

// Sharp and blurred frames: the frame centred on (x, y), sized by the size factors and the canvas
// image scale.
static void ImageRecord(RecordKind kind, int n, float x, float y, int frame)
{
    int base = OpenRecord(kind);
    if (base < 0) return;
    double* r = ASys.Draw + base;
    r[X] = x - rw2;
    r[Y] = y - rh2;
    r[Width] = ASys.DrawSet[DrawSlot::SizeX] * ASys.CanvasImageScale;
    r[Height] = ASys.DrawSet[DrawSlot::SizeY] * ASys.CanvasImageScale;
    r[ImageNumber] = n;
    r[Frame] = frame;
    CloseRecord(base);
}

void ZARNCore::DrawImg(int n, float x, float y) { DrawImg(n, x, y, 0, 0.5f); }
void ZARNCore::DrawImg(int n, float x, float y, int frame) { DrawImg(n, x, y, frame, 0.5f); }

void ZARNCore::DrawImg(int n, float x, float y, int frame, float)
{
    if (!ValidSlot(n) || ASys.iFrames[n] < 0) return;
    ImageRecord(KindImage, n, x, y, frame);
}

void ZARNCore::DrawBlur(int n, float x, float y) { DrawBlur(n, x, y, 0); }

void ZARNCore::DrawBlur(int n, float x, float y, int frame)
{
    if (!ValidSlot(n)) return;
    if (ASys.iFrames[n] < 0) {
        Debuglog(fstr("Missing Image %i", n));
        return;
    }
    BlurWhenNeeded(n);
    ImageRecord(KindImageBlur, n, x, y, frame);
}

void ZARNCore::BlurAhead(int n) { BlurWhenNeeded(n); }

void ZARNCore::QuadImg(int n, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                       int frame)
{
    if (!ValidSlot(n)) return;
    if (ASys.iFrames[n] < 0) {
        Debuglog(fstr("Missing Image %i", n));
        return;
    }
    int base = OpenRecord(KindQuadImage);
    if (base < 0) return;
    double* r = ASys.Draw + base;
    const float xy[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    for (int i = 0; i < 8; i += 2) {
        r[CornerX + i] = xy[i] - rw2;
        r[CornerY + i] = xy[i + 1] - rh2;
    }
    r[ImageNumber] = n;
    r[Frame] = frame;
    CloseRecord(base);
}

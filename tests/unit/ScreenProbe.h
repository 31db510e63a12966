// ScreenProbe.h: what the front-end screen tests read back from a frame: the texts drawn (glyph
// records of the font image, in order), image and shape records, and a canvas set-up in which
// window pixels and canvas units coincide.
#pragma once

#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ScreenProbe {

const int FontSlot = 51;

// The image table as it was before SetCanvas marked slots loaded; RestoreImages puts it back so
// that later tests in this process see the slots as they really are.
struct ImageSlots {
    bool saved = false;
    int frames[105], square[105], font;
};
inline ImageSlots& Saved()
{
    static ImageSlots s;
    return s;
}
inline void RestoreImages()
{
    ImageSlots& s = Saved();
    if (!s.saved) return;
    memcpy(ASys.iFrames, s.frames, sizeof s.frames);
    memcpy(ASys.iFramesSquare, s.square, sizeof s.square);
    ASys.FontImage = s.font;
    s.saved = false;
}

// An 800 x 600 landscape canvas (or any other size), pointer pixels mapped one to one, the
// images the screens draw marked as loaded (without pixels) so that their records appear.
inline void SetCanvas(float w = 800, float h = 600)
{
    ImageSlots& saved = Saved();
    if (!saved.saved) {
        memcpy(saved.frames, ASys.iFrames, sizeof saved.frames);
        memcpy(saved.square, ASys.iFramesSquare, sizeof saved.square);
        saved.font = ASys.FontImage;
        saved.saved = true;
    }
    ThisGame.ScrW = w;
    ThisGame.ScrH = h;
    ViewScale = 2.0f / w;
    ASys.CanvasImageScale = 1.0f;
    ASys.CanvasTargetWidth = w;
    ASys.FramebufferWidth = (int)w;
    ASys.FramebufferHeight = (int)h;
    ASys.FramebufferAspect = w / h;
    ASys.HalfCanvasX = w / 2;
    ASys.HalfCanvasY = h / 2;
    OverscanScaleX = OverscanScaleY = 1;
    rw2 = (int)(w / 2);
    rh2 = (int)(h / 2);
    for (int n : {0, 1, 5, 50, 52, 53, 54, 55, 57, 60}) {
        ASys.iFrames[n] = 625;
        ASys.iFramesSquare[n] = n == 50 ? 64 : 32;
    }
    ASys.iFrames[FontSlot] = 256;
    ASys.iFramesSquare[FontSlot] = 32;
    ASys.FontImage = FontSlot;
}

inline int Records() { return ASys.DrawTo; }
// The size factor a record was drawn with (undoing the canvas scaling of image records).
inline double SizeOf(const double* r) { return r[RecordSlot::Width] * ViewScale / ASys.CanvasImageScale; }
inline const double* Record(int i) { return ASys.Draw + 30 * i; }
inline void ClearFrame() { ASys.DrawTo = 0; ASys.CurBlend = 1; }

struct DrawnText {
    std::string text;
    double x, y;      // canvas position of the first glyph
    double alpha;     // colour 1 alpha of the first glyph, 0..255
    double size;      // size factor of the first glyph
};

// Consecutive glyph records of the font image make one text.
inline std::vector<DrawnText> Texts()
{
    std::vector<DrawnText> out;
    bool open = false;
    double lastX = 0, lastY = 0;
    for (int i = 0; i < Records(); i++) {
        const double* r = Record(i);
        bool glyph = r[RecordSlot::Kind] == KindImage && (int)r[RecordSlot::ImageNumber] == FontSlot;
        if (!glyph) {
            open = false;
            continue;
        }
        // The pen of one text walks right on one line by at most a glyph's advance.
        double x = r[RecordSlot::X] + rw2, y = r[RecordSlot::Y] + rh2, size = SizeOf(r);
        if (open && (std::fabs(y - lastY) > 1e-3 || x < lastX || x - lastX > 26 * size + 1e-3)) open = false;
        if (!open) out.push_back({"", x, y, r[RecordSlot::Colour1], size});
        out.back().text += (char)((int)r[RecordSlot::Frame] + 32);
        open = true;
        lastX = x;
        lastY = y;
    }
    return out;
}

inline bool HasText(const std::string& t)
{
    for (const DrawnText& d : Texts())
        if (d.text == t) return true;
    return false;
}

inline std::string AllTexts()
{
    std::string all;
    for (const DrawnText& d : Texts()) all += "[" + d.text + "]";
    return all;
}

// Image records of one slot, in order.
inline std::vector<const double*> Images(int slot)
{
    std::vector<const double*> out;
    for (int i = 0; i < Records(); i++)
        if (Record(i)[RecordSlot::Kind] == KindImage && (int)Record(i)[RecordSlot::ImageNumber] == slot) out.push_back(Record(i));
    return out;
}

// Fresh bindings, released devices, latches open: the state of a screen that has seen no input.
inline Devices::State& FreshInput()
{
    Devices::State& dev = TestSupport::ScriptDevices();
    ThisGame.FlushKeys();
    ThisGame.KeyDefaults();
    for (int i = 0; i < 100; i++) ThisGame.KeyLatch[i] = ThisGame.KeyLatch2[i] = 0;
    return dev;
}

// The start of an update as the main loop does it: the pointer flag (from the previous poll),
// the poll, a fresh draw state.
inline void BeginUpdate()
{
    ClearFrame();
    ThisGame.AnyPointerDown = ThisGame.mdall();
    ThisGame.PollInput(0);
    ThisGame.ResetDraw();
}

}  // namespace ScreenProbe

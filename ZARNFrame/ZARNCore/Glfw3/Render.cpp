// Render.cpp: replays the render-side command list with fixed-function OpenGL and vertex arrays.
//
// Consecutive records that share a texture and a blend state go into one interleaved, indexed
// vertex array (four corners a quad), built in one pass and drawn with one glDrawElements. Image
// frames are cut down to the texels that can change a pixel (Trim.h) unless a shrunk frame has a
// texel boundary on a pixel centre; opaque draws in the normal blend mode skip blending. The window
// has no depth buffer, so llvmpipe fills the cut frames with its rectangle path; everything else is
// kept on its triangle path, and clip planes cut at the window's edges as before. The picture is the
// full, blended quads' up to texel shifts at cut edges. Each image slot (and each blurred companion) has its
// own texture object, uploaded when first drawn and again only after its pixels change or SetScreen
// made a new context; shapes use one 8 x 8 white texture.
#include "Internals.h"
#include "Trim.h"
#include "BlendModes.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

int TexUse = -1;
int TriCount = 0;
int RenderMode = GL_NEAREST;
long TextureUploads = 0;
long FramesCut = 0, FramesWhole = 0, UnblendedDraws = 0;
long FramesOnRectangles = 0;

static const int BatchLimit = 50000;
static const double DegToRad = 0.017453;

// ---- Textures ----------------------------------------------------------------------------------

// Texture objects by slot: 0..104 the images, 105..209 their blurred companions, 210 the white
// block. A texture is current when it exists in this context and holds the slot's latest pixels.
static const int BlurSlots = 105;
static const int WhiteSlot = 210;
static const int TextureSlots = 211;
static GLuint TexName[TextureSlots];
static unsigned TexUploadedGen[TextureSlots];
static unsigned PixelGen[TextureSlots];
static GLint TexFilter[TextureSlots];  // filter last set on the texture object; 0 none yet
static int BoundSlot = -1;

static unsigned long PixelChanges = 0;  // every change of any slot's pixels, for FrameRepeats

void ImageChanged(int n)
{
    if (n < 0 || n > 104) return;
    PixelChanges++;
    PixelGen[n]++;
    PixelGen[n + BlurSlots]++;
}

void BlurChanged(int n)
{
    if (n < 0 || n > 104) return;
    PixelChanges++;
    PixelGen[n + BlurSlots]++;
}

void ZARNSys::SysInitDrawState()
{
    memset(DrawSet, 0, sizeof DrawSet);
    DrawSet[DrawSlot::ClearDivisor] = 1.0f;
    CurBlend = BlendNormal;
}

static void ForgetShownPicture();

// The old context died with its window, and its texture names with it.
void ZARNSys::ContextCreated()
{
    ForgetShownPicture();
    memset(TexName, 0, sizeof TexName);
    memset(TexUploadedGen, 0, sizeof TexUploadedGen);
    memset(TexFilter, 0, sizeof TexFilter);
    BoundSlot = -1;
}

static int SlotOf(int t) { return t == -2 ? WhiteSlot : (t >= 200 ? t - 200 + BlurSlots : t); }

static void Upload(int slot, int side, const unsigned char* pixels)
{
    if (TexName[slot] == 0) {
        glGenTextures(1, &TexName[slot]);
        TexFilter[slot] = 0;
    }
    glBindTexture(GL_TEXTURE_2D, TexName[slot]);
    BoundSlot = slot;
    glTexImage2D(GL_TEXTURE_2D, 0, 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    TexUploadedGen[slot] = PixelGen[slot];
    TextureUploads++;
}

// Binds the texture the record needs, uploading it first when it is missing or out of date; the
// filter is set only when it differs from the one the texture object already has.
static void BindTexture(int t)
{
    int slot = SlotOf(t);
    if (TexName[slot] == 0 || TexUploadedGen[slot] != PixelGen[slot]) {
        if (t == -2)
            Upload(slot, 8, WhiteBlock.data());
        else if (t >= 200)
            Upload(slot, iSize[t - 200], ImageBlur[t - 200].data());
        else if (const unsigned char* pixels = ImagePixels(t)) {
            Upload(slot, iSize[t], pixels);
            ImageUploaded(t);
        }
    } else if (BoundSlot != slot) {
        glBindTexture(GL_TEXTURE_2D, TexName[slot]);
        BoundSlot = slot;
    }
    if (TexFilter[slot] != RenderMode) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, RenderMode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, RenderMode);
        TexFilter[slot] = RenderMode;
    }
}

// ---- Batches -----------------------------------------------------------------------------------

// One vertex of the interleaved array: float position and texture coordinate, byte colour.
struct Colour {
    GLubyte r, g, b, a;
};
struct Vertex {
    float x, y, u, v;
    Colour c;
};

// A batch ends at BatchLimit shapes plus the record that crossed it; an oval is 36 shapes of 3
// vertices, a quad one shape of 4 vertices and 6 indices. Quads share their diagonal's corners, so
// OpenGL transforms each corner once.
static const int MaxBatchIndices = (BatchLimit + 36) * 6;
static Vertex Verts[MaxBatchIndices];
static GLuint Indices[MaxBatchIndices];
static int VertCount = 0, IndexCount = 0;
static bool BatchBlends = true;  // blending of the open batch; GL's state while it is drawn
static bool GlBlends = true;
static int BlendFunction = BlendNormal;  // blend mode of the last blend record that set one

// How the open batch goes to OpenGL. Frames cut to their visible texels go as quads from the plain
// vertex array: llvmpipe fills quads drawn that way with its rectangle path, about twice as fast for
// small sprites, and takes that path for nothing drawn through indices. Everything else keeps
// indexed triangles, whose rounding the pictures were made with.
enum class BatchShape { Triangles, Rectangles };
static BatchShape BatchIs = BatchShape::Triangles;

static void Flush()
{
    if (BatchIs == BatchShape::Rectangles && VertCount > 0)
        glDrawArrays(GL_QUADS, 0, VertCount);
    else if (IndexCount > 0)
        glDrawElements(GL_TRIANGLES, IndexCount, GL_UNSIGNED_INT, Indices);
    VertCount = IndexCount = 0;
}

static void SetBlending(bool on)
{
    if (on == GlBlends) return;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GlBlends = on;
}

// Continues the open batch when it has this texture and blend state and room; otherwise draws it
// and opens a new one.
static void BatchStart(int t, bool blends, BatchShape shape = BatchShape::Triangles)
{
    if (TexUse == t && TriCount <= BatchLimit && BatchBlends == blends && BatchIs == shape) return;
    Flush();
    TexUse = t;
    BatchBlends = blends;
    BatchIs = shape;
    BindTexture(t);
    SetBlending(blends);
    TriCount = 0;
}

static void CloseBatch()
{
    Flush();
    TexUse = -1;
}

// Colour slots carry 0..255 floats; they are sent as bytes, truncated.
static GLubyte Byte(double v)
{
    int i = (int)v;
    return (GLubyte)(i < 0 ? 0 : (i > 255 ? 255 : i));
}

static Colour ColourAt(const double* r, int first)
{
    using namespace ColourPart;
    return {Byte(r[first + Red]), Byte(r[first + Green]), Byte(r[first + Blue]), Byte(r[first + Alpha])};
}
static Colour Col1(const double* r) { return ColourAt(r, RecordSlot::Colour1); }
static Colour Col2(const double* r) { return ColourAt(r, RecordSlot::Colour2); }
static bool SameColour(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Fully opaque vertex colours in the normal blend mode over opaque texels write the source colour whatever
// the blend function; blending is skipped for them. Wireframe outlines keep the usual path.
static bool NeedsBlend(Colour c1, Colour c2, bool texelsOpaque)
{
    bool skip = BlendFunction == BlendNormal && Wireframe == 0 && texelsOpaque && c1.a == 255 && c2.a == 255;
    UnblendedDraws += skip;
    return !skip;
}

static void Put(float x, float y, float u, float v, Colour c)
{
    Indices[IndexCount++] = VertCount;
    Verts[VertCount++] = {x, y, u, v, c};
}

struct Corner {
    float x, y, u, v;
    Colour c;
};

// A quad's four corners as vertices, in order around it; a rectangles batch draws them as they are.
static void EmitRectangle(const Corner* q)
{
    for (int i = 0; i < 4; i++) Verts[VertCount++] = {q[i].x, q[i].y, q[i].u, q[i].v, q[i].c};
}

// Two triangles, (1, 2, 3) and (1, 3, 4), over four vertices. llvmpipe (with no depth buffer) may
// take a pair of triangles that makes an upright rectangle to its rectangle path.
static void EmitQuad(const Corner* q)
{
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) Indices[IndexCount++] = VertCount + i;
    EmitRectangle(q);
}

// The same two triangles kept off the rectangle path, for quads whose pixels depend on the
// triangle path's rounding. llvmpipe looks for rectangles in consecutive pairs of triangles;
// a triangle of no area (one corner three times) beside each of ours makes every pair, at either
// alignment, one it draws as two triangles, and draws nothing itself. Six triangles keep the
// pairs of the quads after it aligned. Counts as three quads against the batch limit.
static const int QuadAloneShapes = 3;
static void EmitQuadAlone(const Corner* q)
{
    if (Wireframe == 1) {  // outlines never reach the rectangle path
        EmitQuad(q);
        return;
    }
    static const int order[18] = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0};
    for (int i : order) Indices[IndexCount++] = VertCount + i;
    EmitRectangle(q);
}

// Corners given as offsets from (x, y); a rotation turns them clockwise on the y-down canvas.
static void PlaceCorners(Corner* q, float x, float y, double degrees)
{
    if (degrees == 0) {
        for (int i = 0; i < 4; i++) q[i].x += x, q[i].y += y;
        return;
    }
    float th = (float)(degrees * DegToRad);
    float c = std::cos(th), s = std::sin(th);
    for (int i = 0; i < 4; i++) {
        float dx = q[i].x, dy = q[i].y;
        q[i].x = x + (dx * c - dy * s);
        q[i].y = y + (dy * c + dx * s);
    }
}

static float Rad(double degrees) { return (float)(degrees * DegToRad); }

// ---- Shapes ------------------------------------------------------------------------------------

using namespace RecordSlot;

void ZARNSys::RenderRect(int base)
{
    const double* r = DrawR + base;
    Colour c1 = Col1(r), c2 = Col2(r);
    BatchStart(-2, NeedsBlend(c1, c2, true));
    float cx = (float)(r[Width] * 0.5), cy = (float)(r[Height] * 0.5);
    Corner q[4] = {{-cx, -cy, 0, 0, c1}, {cx, -cy, 1, 0, c1}, {cx, cy, 1, 1, c2}, {-cx, cy, 0, 1, c2}};
    PlaceCorners(q, (float)r[X], (float)r[Y], r[Rotation]);
    EmitQuadAlone(q);
    PolyCount += 2;
    TriCount += QuadAloneShapes;
}

static float CornerCoord(const double* r, int k, int axis) { return (float)r[CornerX + 2 * k + axis]; }

void ZARNSys::RenderQuad(int base)
{
    const double* r = DrawR + base;
    Colour c1 = Col1(r), c2 = Col2(r);
    BatchStart(-2, NeedsBlend(c1, c2, true));
    Corner q[4] = {{CornerCoord(r, 0, 0), CornerCoord(r, 0, 1), 0, 0, c1},
                   {CornerCoord(r, 1, 0), CornerCoord(r, 1, 1), 1, 0, c2},
                   {CornerCoord(r, 2, 0), CornerCoord(r, 2, 1), 1, 1, c2},
                   {CornerCoord(r, 3, 0), CornerCoord(r, 3, 1), 0, 1, c1}};
    EmitQuadAlone(q);
    PolyCount += 2;
    TriCount += QuadAloneShapes;
}

// Ovals and fans: 36 ten-degree segments about the centre. Rim angle 0 points down the screen for
// the usual negative heights.
static void Segments(const double* r, double turn, bool fan)
{
    float x = (float)r[X], y = (float)r[Y];
    float hw = (float)(r[Width] * 0.5), hh = (float)(r[Height] * 0.5);
    Colour c1 = Col1(r), c2 = Col2(r);
    BatchStart(-2, NeedsBlend(c1, c2, true));
    for (int i = 0; i < 36; i++) {
        float a0 = Rad(10.0 * i - turn), a1 = Rad(10.0 * i + 10 - turn);
        Colour centre = fan ? (i % 2 == 0 ? c2 : c1) : c1;
        Colour rim = fan ? centre : c2;
        Put(x, y, 0, 0, centre);
        Put(x + std::sin(a0) * hw, y - std::cos(a0) * hh, 1, 0, rim);
        Put(x + std::sin(a1) * hw, y - std::cos(a1) * hh, 1, 1, rim);
    }
}

void ZARNSys::RenderOval(int base)
{
    Segments(DrawR + base, 0, false);
    PolyCount += 36;
    TriCount += 36;
}

void ZARNSys::RenderFan(int base)
{
    Segments(DrawR + base, DrawR[base + Rotation], true);
    PolyCount += 36;
    TriCount += 36;
}

void ZARNSys::RenderTri(int base)
{
    const double* r = DrawR + base;
    Colour c1 = Col1(r), c2 = Col2(r);
    BatchStart(-2, NeedsBlend(c1, c2, true));
    Put(CornerCoord(r, 0, 0), CornerCoord(r, 0, 1), 0, 0, c2);
    Put(CornerCoord(r, 1, 0), CornerCoord(r, 1, 1), 1, 0, c1);
    Put(CornerCoord(r, 2, 0), CornerCoord(r, 2, 1), 1, 1, c1);
    PolyCount += 2;
    TriCount++;
}

// ---- Image frames ------------------------------------------------------------------------------

// The pixels must match the table before they are handed to OpenGL; a slot whose vectors were
// resized behind its back (a screenshot into a painted buffer) is not drawn.
static bool Drawable(int n, bool blur)
{
    if (ASys.iFrames[n] < 0 || iSize[n] <= 0) return false;
    if (blur) FinishBlur(n);  // a companion first asked for by this frame's update is drawn in it
    size_t bytes = (size_t)iSize[n] * iSize[n] * 4;
    return blur ? ImageBlur[n].size() >= bytes : ImageHeld(n);
}

// The part of a frame to draw, ready for the one pass that writes a sprite's vertices: its texels
// counted from the cell's top-left corner; its corners as multiples of the record's half sizes from
// its centre (x = X + hw * left, y = Y + hh * top; the cell's top row lies at +hh); its texture
// coordinates; and whether every texel it shows, as filtered, is opaque.
struct FramePlan {
    TexelRect texels;
    float left = -1, right = 1, top = 1, bottom = -1;
    float uL = 0, uR = 0, vT = 0, vB = 0;
    bool opaque = false;
};

// The plans of one texture's frames: cut to the visible texels for nearest and for linear
// filtering, and whole cells, whose opacity also depends on the filter.
struct TexturePlans {
    std::vector<FramePlan> sharp, smooth, wholeSharp, wholeSmooth;
};

static FramePlan PlanOf(const TextureTrim& t, int frame, const TexelRect& k, bool opaque)
{
    FramePlan p;
    int g = t.perRow > 0 ? t.perRow : 1;
    float c = (float)t.cell, z = (float)t.cell / t.side;
    float uL = z * (frame % g), vT = z * (frame / g);
    p.texels = k;
    p.left = 2 * k.x0 / c - 1;
    p.right = 2 * k.x1 / c - 1;
    p.top = 1 - 2 * k.y0 / c;
    p.bottom = 1 - 2 * k.y1 / c;
    p.uL = uL + z * k.x0 / c;
    p.uR = uL + z * k.x1 / c;
    p.vT = vT + z * k.y0 / c;
    p.vB = vT + z * k.y1 / c;
    p.opaque = opaque;
    return p;
}

static void PlanTexture(const TextureTrim& t, TexturePlans& out)
{
    size_t n = t.frames.size();
    out.sharp.resize(n);
    out.smooth.resize(n);
    out.wholeSharp.resize(n);
    out.wholeSmooth.resize(n);
    TexelRect cell = {0, 0, (uint16_t)t.cell, (uint16_t)t.cell};
    for (size_t f = 0; f < n; f++) {
        const FrameTrim& ft = t.frames[f];
        const TexelRect& k = ft.sharp;
        bool full = k.x0 == 0 && k.y0 == 0 && k.x1 == t.cell && k.y1 == t.cell;
        out.sharp[f] = PlanOf(t, (int)f, ft.sharp, ft.sharpOpaque);
        out.smooth[f] = PlanOf(t, (int)f, ft.smooth, ft.smoothOpaque);
        out.wholeSharp[f] = PlanOf(t, (int)f, cell, full && ft.sharpOpaque);
        out.wholeSmooth[f] = PlanOf(t, (int)f, cell, full && ft.smoothOpaque);
    }
}

// The trim and plans of an image slot's texture, made again when its pixels or layout changed.
static TextureTrim Trims[WhiteSlot];
static TexturePlans Plans[WhiteSlot];
static unsigned TrimGen[WhiteSlot];
static bool TrimDone[WhiteSlot];

static const TexturePlans& PlansOf(int n, bool blur)
{
    int slot = blur ? n + BlurSlots : n;
    TextureTrim& t = Trims[slot];
    bool layoutMoved = t.side != iSize[n] || (int)t.frames.size() != ASys.iFrames[n] || t.perRow != iFramesW[n];
    if (!TrimDone[slot] || TrimGen[slot] != PixelGen[slot] || layoutMoved) {
        TrimImage(n, blur, t);
        PlanTexture(t, Plans[slot]);
        TrimGen[slot] = PixelGen[slot];
        TrimDone[slot] = true;
    }
    return Plans[slot];
}

static const std::vector<FramePlan>& WholePlans(const TexturePlans& p)
{
    return RenderMode == GL_LINEAR ? p.wholeSmooth : p.wholeSharp;
}

// ---- Ties --------------------------------------------------------------------------------------

// Where canvas coordinates (relative to the centre) land in window pixels this frame.
static double WinScaleX, WinOffX, WinScaleY, WinOffY;

// A texel boundary closer than this to a pixel centre leaves the pixel to rounding, which differs
// between a cut quad and the whole cell: llvmpipe snaps a cut edge to 1/256 of a pixel, and float
// interpolation picks the texel. Where a texel covers more than a pixel, that pixel shows the texel
// beside, a shift the pictures' rule allows, so the frame is cut all the same. Where texels are no
// larger than pixels it could show a texel, or a blend of edges, that the whole cell shows nowhere
// (the screens' glyphs at one texel a pixel do): such a frame is drawn whole.
static const double TieGap = 1.0 / 256;

// The boundaries t0..t1 of a frame axis, at window coordinate start + step * t, as fractions of a
// pixel of step * t, sorted: one binary search then tells whether a frame at any start has one on
// a pixel centre. Frames of one size and trim share an entry.
struct BoundaryFractions {
    double step = 0;
    int t0 = -1, t1 = -1;
    std::vector<double> sorted;
};
static const int BoundaryEntries = 64;
static BoundaryFractions Boundaries[BoundaryEntries];

static const std::vector<double>& FractionsOf(double step, int t0, int t1)
{
    uint64_t bits;
    memcpy(&bits, &step, sizeof bits);
    size_t h = (size_t)((bits ^ (bits >> 29) ^ ((uint64_t)t0 * 131 + (uint64_t)t1 * 8191)) % BoundaryEntries);
    BoundaryFractions& e = Boundaries[h];
    if (e.step == step && e.t0 == t0 && e.t1 == t1) return e.sorted;
    e.step = step;
    e.t0 = t0;
    e.t1 = t1;
    e.sorted.clear();
    for (int t = t0; t <= t1; t++) {
        double f = step * t;
        e.sorted.push_back(f - std::floor(f));
    }
    std::sort(e.sorted.begin(), e.sorted.end());
    return e.sorted;
}

// True when a boundary t0..t1 at start + step * t lies within TieGap of a pixel centre, that is
// when some fraction f has start - 0.5 + f within TieGap of a whole number.
static bool Ties(double start, double step, int t0, int t1)
{
    const std::vector<double>& f = FractionsOf(step, t0, t1);
    double a = start - 0.5;
    a -= std::floor(a);
    double target = a == 0 ? 0 : 1 - a;  // the fraction that would land on a centre
    auto near = [&](double lo, double hi) {
        auto it = std::lower_bound(f.begin(), f.end(), lo);
        return it != f.end() && *it <= hi;
    };
    return near(target - TieGap, target + TieGap) || near(target - TieGap + 1, 2) || near(-1, target + TieGap - 1);
}

// Where a frame's texel boundaries fall this frame: clear of every pixel centre; on one, with texels
// larger than pixels, so that the pixel shows the texel beside; or on one with texels no larger.
enum class FrameTies { None, LargeTexels, SmallTexels };

static FrameTies TiesInFrame(const TexelRect& k, int cell, float x, float y, float hw, float hh)
{
    double startX = WinOffX + WinScaleX * ((double)x - hw), stepX = WinScaleX * 2 * hw / cell;
    double startY = WinOffY + WinScaleY * ((double)y + hh), stepY = -WinScaleY * 2 * hh / cell;
    if (!Ties(startX, stepX, k.x0, k.x1) && !Ties(startY, stepY, k.y0, k.y1)) return FrameTies::None;
    const double Pixel = 1 + 1e-6;  // a texel of one pixel, give or take the float scale, counts as small
    return std::fabs(stepX) > Pixel && std::fabs(stepY) > Pixel ? FrameTies::LargeTexels : FrameTies::SmallTexels;
}

// ---- Sprites -----------------------------------------------------------------------------------

// A frame number outside the image's frames draws frame 0, written back into the record.
static int FrameIndex(double* r, int n)
{
    if (r[Frame] < 0 || r[Frame] > ASys.iFrames[n] - 1) r[Frame] = 0;
    return (int)r[Frame];
}

// The one pass over a sprite. An upright, evenly tinted frame is cut to its visible texels (all of
// its cell under blend mode 3, which adds even transparent texels' colour) unless its texels are no
// larger than pixels and a texel boundary lies on a pixel centre; a turned frame, a gradient,
// wireframe or such a tie draws the whole cell, whose interpolation is the one the pictures were made
// with. A cut frame with no boundary on a pixel centre goes to the rectangle path, which then fills
// the same pixels with the same texels; at a tie that path rounds the other way, so a cut frame with
// one stays on triangles.
static void ImageFrame(int base, bool blur)
{
    double* r = DrawR + base;
    int n = (int)r[ImageNumber];
    // Slots 100 and 101 are capture scratch; 102 is the grabbed screen, 103 the built-in font.
    if (n < 0 || (n > 99 && n != 102 && n != ZARNSys::BuiltInFontSheet)) return;
    if (!Drawable(n, blur)) return;
    int f = FrameIndex(r, n);
    const TexturePlans& plans = PlansOf(n, blur);
    ASys.PolyCount += 2;
    if (f >= (int)plans.sharp.size()) return;
    Colour c1 = Col1(r), c2 = Col2(r);
    float x = (float)r[X], y = (float)r[Y];
    float hw = (float)r[Width] * ASys.iSizeScaled[n], hh = (float)r[Height] * ASys.iSizeScaled[n];
    int texture = blur ? n + 200 : n;
    int cell = Trims[blur ? n + BlurSlots : n].cell;
    bool everyTexel = BlendFunction == BlendScreen || Wireframe == 1;
    const FramePlan* p = everyTexel ? &WholePlans(plans)[f] : (RenderMode == GL_LINEAR ? &plans.smooth[f] : &plans.sharp[f]);
    if (p->texels.Empty()) return;  // every texel transparent: nothing to draw, nothing to batch
    bool upright = !everyTexel && SameColour(c1, c2) && r[Rotation] == 0;
    FrameTies ties = upright ? TiesInFrame(p->texels, cell, x, y, hw, hh) : FrameTies::SmallTexels;
    bool cut = ties != FrameTies::SmallTexels;
    bool rectangle = ties == FrameTies::None;
    if (!cut) p = &WholePlans(plans)[f];
    FramesCut += cut;
    FramesWhole += !cut;
    FramesOnRectangles += rectangle;
    BatchStart(texture, NeedsBlend(c1, c2, p->opaque), rectangle ? BatchShape::Rectangles : BatchShape::Triangles);
    float xl = hw * p->left, xr = hw * p->right, yt = hh * p->top, yb = hh * p->bottom;
    Corner q[4] = {{xl, yb, p->uL, p->vB, c1}, {xr, yb, p->uR, p->vB, c1}, {xr, yt, p->uR, p->vT, c2}, {xl, yt, p->uL, p->vT, c2}};
    PlaceCorners(q, x, y, r[Rotation]);
    if (rectangle) {
        EmitRectangle(q);
        TriCount++;
    } else if (cut) {
        EmitQuad(q);
        TriCount++;
    } else {
        EmitQuadAlone(q);
        TriCount += QuadAloneShapes;
    }
}

void ZARNSys::RenderImage(int base) { ImageFrame(base, false); }

void ZARNSys::RenderImageBlur(int base) { ImageFrame(base, true); }

// A frame on four free corners is mapped piecewise across its two triangles, so it is never cut;
// it skips blending only when its whole cell is opaque.
void ZARNSys::RenderQuadImage(int base)
{
    double* r = DrawR + base;
    int n = (int)r[ImageNumber];
    if (n < 0 || n > 99 || !Drawable(n, false)) return;
    int f = FrameIndex(r, n);
    const std::vector<FramePlan>& whole = WholePlans(PlansOf(n, false));
    if (f >= (int)whole.size()) return;
    const FramePlan& p = whole[f];
    Colour c1 = Col1(r), c2 = Col2(r);
    BatchStart(n, NeedsBlend(c1, c2, p.opaque));
    Corner q[4] = {{CornerCoord(r, 0, 0), CornerCoord(r, 0, 1), p.uL, p.vT, c1},
                   {CornerCoord(r, 1, 0), CornerCoord(r, 1, 1), p.uR, p.vT, c1},
                   {CornerCoord(r, 2, 0), CornerCoord(r, 2, 1), p.uR, p.vB, c2},
                   {CornerCoord(r, 3, 0), CornerCoord(r, 3, 1), p.uL, p.vB, c2}};
    EmitQuadAlone(q);
    PolyCount += 2;
    TriCount += QuadAloneShapes;
}

// ---- Frame -------------------------------------------------------------------------------------

// One step of the clear colour toward its target; within 2 it lands exactly. A divisor below 1
// (a draw state never set) jumps, as FadeCLS makes it do, instead of dividing by zero.
static void EaseClearColour(float* d)
{
    float divisor = d[DrawSlot::ClearDivisor] >= 1 ? d[DrawSlot::ClearDivisor] : 1;
    for (int i = 0; i < 3; i++) {
        float& c = d[DrawSlot::ClearNow + i];
        float target = d[DrawSlot::ClearTarget + i];
        c = c - (c - target) / divisor;
        if (std::fabs(c - target) < 2) c = target;
    }
}

static void SetBlendMode(int mode)
{
    if (mode == BlendNormal) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (mode == BlendAdditive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (mode == BlendScreen) glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE);
    if (mode >= BlendNormal && mode <= BlendScreen) BlendFunction = mode;
}

// What a render drew with, kept so that a capture between renders can draw the same frame again.
struct FrameSetup {
    bool valid = false;
    float overscan, canvasWidth, aspect;
    float clear[3];
    int wireframe;
    int renderMode;
};
static FrameSetup Shown;
static bool InRender = false;

// ---- Repeated frames ---------------------------------------------------------------------------

// A frame whose records, set-up, window size, image layouts and pixels all equal those of the last
// frame drawn would draw the same picture again; the window keeps showing it instead, neither
// drawn nor swapped. A title page at rest then costs almost nothing. The window is drawn anyway
// when it was exposed (GLFW's refresh callback), after a new context, and every RepeatLimit-th
// frame, in case a platform loses what a window showed without saying so.
static const int RepeatLimit = 30;
// Longer lists are always drawn: play changes every frame, and copying them would cost more.
static const int RepeatRecordsMax = 4000;

struct ImageLayouts {
    int frames[105], side[105], perRow[105];
    float cell[105], scaled[105];
};

static ImageLayouts LayoutsNow()
{
    ImageLayouts l;
    memcpy(l.frames, ASys.iFrames, sizeof l.frames);
    memcpy(l.side, iSize, sizeof l.side);
    memcpy(l.perRow, iFramesW, sizeof l.perRow);
    memcpy(l.cell, iFramesWz, sizeof l.cell);
    memcpy(l.scaled, ASys.iSizeScaled, sizeof l.scaled);
    return l;
}

struct ShownPicture {
    bool known = false;
    std::vector<double> records;
    FrameSetup setup;
    int framebufferWidth = 0, framebufferHeight = 0;
    unsigned long pixelChanges = 0;
    ImageLayouts layouts;
    int polys = 0;    // what the render that drew it counted
    int repeats = 0;  // frames since, each showing it unchanged
};
static ShownPicture Picture;
long FramesRepeated = 0;

static void ForgetShownPicture() { Picture.known = false; }

void WindowDamaged() { ForgetShownPicture(); }

static bool SameSetup(const FrameSetup& a, const FrameSetup& b)
{
    return a.overscan == b.overscan && a.canvasWidth == b.canvasWidth && a.aspect == b.aspect &&
           a.clear[0] == b.clear[0] && a.clear[1] == b.clear[1] && a.clear[2] == b.clear[2] &&
           a.wireframe == b.wireframe && a.renderMode == b.renderMode;
}

static bool RepeatsShownPicture(const ZARNSys& sys, const FrameSetup& next)
{
    if (!Picture.known || Picture.repeats + 1 >= RepeatLimit) return false;
    size_t values = (size_t)DrawToRT * ZARNSys::RecordSlots;
    if (Picture.records.size() != values || !SameSetup(Picture.setup, next)) return false;
    if (Picture.framebufferWidth != sys.FramebufferWidth || Picture.framebufferHeight != sys.FramebufferHeight)
        return false;
    if (Picture.pixelChanges != PixelChanges) return false;
    ImageLayouts now = LayoutsNow();
    if (memcmp(&now, &Picture.layouts, sizeof now) != 0) return false;
    return memcmp(Picture.records.data(), DrawR, values * sizeof(double)) == 0;
}

static void RememberShownPicture(const ZARNSys& sys)
{
    Picture.known = DrawToRT <= RepeatRecordsMax;
    if (!Picture.known) return;
    Picture.records.assign(DrawR, DrawR + (size_t)DrawToRT * ZARNSys::RecordSlots);
    Picture.setup = Shown;
    Picture.framebufferWidth = sys.FramebufferWidth;
    Picture.framebufferHeight = sys.FramebufferHeight;
    Picture.pixelChanges = PixelChanges;
    Picture.layouts = LayoutsNow();
    Picture.polys = sys.PolyCount;
    Picture.repeats = 0;
}

static void PointArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &Verts[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &Verts[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &Verts[0].c);
}

static void ReleaseArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

static void DrawRecords(ZARNSys& sys)
{
    for (int rec = 0; rec < DrawToRT; rec++) {
        int base = rec * ZARNSys::RecordSlots;
        switch ((int)DrawR[base + Kind]) {
        case KindRect: sys.RenderRect(base); break;
        case KindQuad: sys.RenderQuad(base); break;
        case KindOval: sys.RenderOval(base); break;
        case KindFan: sys.RenderFan(base); break;
        case KindTri: sys.RenderTri(base); break;
        case KindImage: sys.RenderImage(base); break;
        case KindQuadImage: sys.RenderQuadImage(base); break;
        case KindImageBlur: sys.RenderImageBlur(base); break;
        case KindBlend:
            CloseBatch();
            SetBlendMode((int)DrawR[base + BlendMode]);
            break;
        default: break;
        }
    }
    CloseBatch();
}

// Without a depth buffer llvmpipe stops cutting triangles at the window's edges (it rasterises
// inside a wider guard band instead), and a sprite crossing an edge then rounds differently from
// the cut pieces the pictures were made with. User clip planes on the same four edges, in the same
// order, bring the cutting back. Set while the model-view matrix is the identity, so eye and clip
// coordinates agree.
static void ClipToWindow()
{
    static const GLdouble edges[4][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
    for (int i = 0; i < 4; i++) {
        glClipPlane(GL_CLIP_PLANE0 + i, edges[i]);
        glEnable(GL_CLIP_PLANE0 + i);
    }
}

static void DrawFrame(ZARNSys& sys, const FrameSetup& f)
{
    RenderMode = f.renderMode;
    glViewport(0, 0, sys.FramebufferWidth, sys.FramebufferHeight);
    glPolygonMode(GL_FRONT_AND_BACK, f.wireframe == 1 ? GL_LINE : GL_FILL);
    glClearColor(f.clear[0] / 255, f.clear[1] / 255, f.clear[2] / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetBlendMode(BlendNormal);
    glEnable(GL_BLEND);
    GlBlends = BatchBlends = true;
    if (f.wireframe == 1)
        glDisable(GL_TEXTURE_2D);
    else
        glEnable(GL_TEXTURE_2D);

    ClipToWindow();
    const float O = f.overscan, A = f.aspect, W = f.canvasWidth;
    const float sx = (2 - O) / W, sy = -(2 - A * O) * A / W;
    glPushMatrix();
    glScalef(sx, sy, 1);
    WinScaleX = (double)sx * sys.FramebufferWidth / 2;
    WinOffX = sys.FramebufferWidth / 2.0;
    WinScaleY = (double)sy * sys.FramebufferHeight / 2;
    WinOffY = sys.FramebufferHeight / 2.0;
    TexUse = -1;
    TriCount = 0;
    VertCount = IndexCount = 0;
    sys.PolyCount = 0;
    PointArrays();
    DrawRecords(sys);
    ReleaseArrays();
    SetBlending(true);
    glPopMatrix();
}

void RedrawLastFrame()
{
    if (InRender || window == nullptr || !Shown.valid) return;
    int polys = ASys.PolyCount;  // the statistics describe the real render, not this one
    DrawFrame(ASys, Shown);
    ASys.PolyCount = polys;
}

void ZARNSys::RenderSys(float overscan)
{
    int fw = 0, fh = 0;
    Devices::FramebufferSize(&fw, &fh);
    if (fw > 0 && fh > 0) {  // a minimised window reports 0 x 0; keep the last real size
        FramebufferWidth = fw;
        FramebufferHeight = fh;
    }
    const float A = (1.0f / FramebufferHeight) * FramebufferWidth;
    FramebufferAspect = A;
    EaseClearColour(DrawSet);
    OverscanScaleX = 1 / (1 - overscan / 2);
    OverscanScaleY = 1 / (1 - overscan * A / 2);
    TexUse = -1;
    TriCount = 0;
    PolyCount = 0;
    if (window == nullptr) return;

    Shown.valid = true;
    Shown.overscan = overscan;
    Shown.canvasWidth = CanvasTargetWidth;
    Shown.aspect = A;
    for (int i = 0; i < 3; i++) Shown.clear[i] = DrawSet[DrawSlot::ClearNow + i];
    Shown.wireframe = Wireframe;
    Shown.renderMode = DrawSet[DrawSlot::Smoothing] == 1.0f ? GL_LINEAR : GL_NEAREST;
    // F10 captures every frame while held, from the back buffer: those frames are always drawn.
    bool shooting = Button[KeySlotShootFrames] == 1;
    if (!shooting && RepeatsShownPicture(*this, Shown)) {
        Picture.repeats++;
        PolyCount = Picture.polys;
        FramesRepeated++;
    } else {
        InRender = true;
        DrawFrame(*this, Shown);
        // Read before the swap, while the back buffer is this frame.
        if (shooting) Screenshot();
        InRender = false;
        RememberShownPicture(*this);
        glfwSwapInterval(1);
        glfwSwapBuffers(window);
    }
    // The program's only event pump: input, focus and close events reach GLFW here, once per
    // render, and the next PollInput reads the state they leave.
    glfwPollEvents();
}

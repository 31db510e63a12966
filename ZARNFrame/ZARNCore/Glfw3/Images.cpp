// Images.cpp: decoding PNG files into image slots: single images, and sprite sheets repacked into
// a power-of-two texture with a transparent 4-texel border around every frame. Files announced
// ahead are decoded on a worker thread, and blurred companions are made only when first drawn, so
// neither holds up the main thread.
//
// Files are outside input: sizes are checked before anything is allocated or indexed.
#include "Internals.h"

#include <lodepng.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

std::vector<unsigned char> Image[105];
std::vector<unsigned char> ImageBlur[105];
int iSize[105];
int iFramesW[105];
float iFramesWz[105];

static const int CellBorder = 4;
static const unsigned MaxFileSide = 16384;   // larger PNGs are refused before decoding
static const int MaxTextureSide = 4096;      // a sheet's texture never grows past this

void ZARNSys::SysInitImages()
{
    for (int n = 0; n < 105; n++) {
        iFrames[n] = -1;
        iSize[n] = 0;
        iFramesW[n] = 0;
        iFramesWz[n] = 0;
    }
}

static bool KeyColour(const unsigned char* p)
{
    bool magenta = p[0] > 250 && p[1] <= 4 && p[2] > 250;
    bool cyan = p[0] <= 4 && p[1] > 250 && p[2] > 250;
    return magenta || cyan;
}

// Power of two for the fixed-function upload; widths already above 2048 are kept as they are.
static int SheetSide(int width)
{
    if (width > 2048) return width;
    int side = 64;
    while (side < width) side *= 2;
    return side;
}

// Transparent texels take the colour of their opaque neighbours, so linear filtering does not pull
// black into sprite edges. Only alpha-0 texels change and only non-zero ones are read.
static void BleedEdges(std::vector<unsigned char>& img, int side)
{
    for (int y = 1; y <= side - 2; y++) {
        for (int x = 1; x <= side - 2; x++) {
            unsigned char* p = &img[((size_t)y * side + x) * 4];
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    if (dx == 0 && dy == 0) continue;
                    const unsigned char* q = &img[((size_t)(y + dy) * side + (x + dx)) * 4];
                    if (q[3] == 0) continue;
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                    count++;
                }
            for (int c = 0; c < 3; c++) p[c] = count ? (unsigned char)(sum[c] / count) : 0;
        }
    }
}

// A 5-tap binomial blur (1 4 6 4 1) across, then down, over all four channels, edges clamped. It
// reaches two texels, so a sheet frame's glow stays inside its own transparent border.
std::vector<unsigned char> BlurPixels(const std::vector<unsigned char>& src, int side)
{
    size_t bytes = (size_t)side * side * 4;
    if (side <= 0 || src.size() < bytes) return {};
    static const int k[5] = {1, 4, 6, 4, 1};
    std::vector<unsigned short> across(bytes);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            for (int c = 0; c < 4; c++) {
                int sum = 0;
                for (int t = -2; t <= 2; t++) {
                    int xx = x + t < 0 ? 0 : (x + t >= side ? side - 1 : x + t);
                    sum += k[t + 2] * src[((size_t)y * side + xx) * 4 + c];
                }
                across[((size_t)y * side + x) * 4 + c] = (unsigned short)sum;  // at most 16 x 255
            }
    std::vector<unsigned char> dst(bytes);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            for (int c = 0; c < 4; c++) {
                int sum = 0;
                for (int t = -2; t <= 2; t++) {
                    int yy = y + t < 0 ? 0 : (y + t >= side ? side - 1 : y + t);
                    sum += k[t + 2] * across[((size_t)yy * side + x) * 4 + c];
                }
                dst[((size_t)y * side + x) * 4 + c] = (unsigned char)((sum + 128) / 256);
            }
    return dst;
}

// ---- Decoding and installing ---------------------------------------------------------------------
// Decoding is pure work on bytes, so it can run ahead on a worker thread while the window opens
// and the loader's steps wait for their tick; what it prepares is installed on the main thread,
// with the same log lines in the same order as a decode done on the spot.

struct PreparedImage {
    std::vector<std::string> notes;  // log lines, printed when installed
    std::string problem;             // why a file did not load, for standard error
    bool loaded = false;
    std::vector<unsigned char> pixels;
    int side = 0, frames = 0, perRow = 0, sprite = 0, cell = 0;
    float cellFraction = 0;
};

static std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string Format(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

static void PrepareSingle(PreparedImage& out, const std::vector<unsigned char>& px, unsigned sprite)
{
    out.pixels.assign((size_t)sprite * sprite * 4, 0);
    for (size_t i = 0; i < (size_t)sprite * sprite; i++) {
        const unsigned char* p = &px[i * 4];
        if (KeyColour(p)) continue;  // all four bytes stay 0
        memcpy(&out.pixels[i * 4], p, 4);
    }
    out.notes.push_back(Format("    Loaded %ix%i Image", sprite, sprite));
    out.loaded = true;
    out.frames = 1;
    out.perRow = (int)sprite;
    out.cellFraction = 1.0f;
    out.side = out.sprite = out.cell = (int)sprite;
}

static void PrepareSheet(PreparedImage& out, std::vector<unsigned char>& px, unsigned w, unsigned h,
                         unsigned sprite, const char* path)
{
    for (size_t i = 0; i < (size_t)w * h; i++)
        if (KeyColour(&px[i * 4])) px[i * 4 + 3] = 0;

    int cell = (int)sprite + 2 * CellBorder;
    int across = (int)(w / sprite), down = (int)(h / sprite);
    int frames = across * down;
    int side = SheetSide(across * cell);
    if (side > MaxTextureSide) {
        out.notes.push_back(Format("Image rejected: %s is %ux%u, too wide a sheet for sprites of %u", path, w, h,
                                   sprite));
        return;
    }
    // Only the width sizes the texture; a tall sheet's frames may need more rows of cells than
    // that, so the texture grows until they all fit.
    while ((frames + side / cell - 1) / (side / cell) * cell > side && side < MaxTextureSide) {
        int pow2 = 64;
        while (pow2 <= side) pow2 *= 2;
        side = pow2 > MaxTextureSide ? MaxTextureSide : pow2;
    }
    int perRow = side / cell;
    int kept = frames;
    if (kept > perRow * (side / cell)) {
        kept = perRow * (side / cell);
        out.notes.push_back(Format("Image %s: only %i of its %i frames fit the texture", path, kept, frames));
    }

    out.notes.push_back(Format("    Loaded Spritesheet of %i x %ix%i sprites", frames, sprite, sprite));
    out.pixels.assign((size_t)side * side * 4, 0);
    out.loaded = true;
    out.frames = kept;
    out.perRow = perRow;
    out.cellFraction = (float)cell / (float)side;
    out.side = side;
    out.sprite = (int)sprite;
    out.cell = cell;

    for (int k = 0; k < kept; k++) {
        int sx = (k % across) * (int)sprite, sy = (k / across) * (int)sprite;
        int tx = (k % perRow) * cell + CellBorder, ty = (k / perRow) * cell + CellBorder;
        for (int row = 0; row < (int)sprite; row++)
            memcpy(&out.pixels[((size_t)(ty + row) * side + tx) * 4], &px[((size_t)(sy + row) * w + sx) * 4],
                   (size_t)sprite * 4);
    }
    BleedEdges(out.pixels, side);
}

// Everything a load does short of touching the slot: the file's bytes in, texture pixels out.
static PreparedImage PrepareImage(const std::vector<unsigned char>& file, bool readable, const char* path,
                                  unsigned sprite)
{
    PreparedImage out;
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    unsigned err = readable ? 0 : 78;  // LodePNG's own code for a file it could not open
    if (err == 0) {
        LodePNGState state;
        lodepng_state_init(&state);
        err = lodepng_inspect(&w, &h, &state, file.data(), file.size());
        lodepng_state_cleanup(&state);
    }
    if (err == 0 && (w > MaxFileSide || h > MaxFileSide)) {
        out.notes.push_back(Format("Image rejected: %s is %ux%u, larger than %u on a side", path, w, h, MaxFileSide));
        return out;
    }
    if (err == 0) err = lodepng::decode(px, w, h, file, LCT_RGBA, 8);
    if (err != 0) {
        out.notes.push_back("OMGERRORZ");
        out.problem = Format("ZARNFrame: image not loaded: %s (%s)", path, lodepng_error_text(err));
        return out;
    }

    if (sprite == 0) {
        out.notes.push_back(Format("Image rejected: %s, sprite side 0", path));
    } else if (sprite >= w) {
        // A single image is exactly sprite x sprite; anything else would be read out of bounds.
        if (w != sprite || h != sprite)
            out.notes.push_back(Format("Image rejected: %s is %ux%u, not a square image of side %u", path, w, h,
                                       sprite));
        else
            PrepareSingle(out, px, sprite);
    } else {
        PrepareSheet(out, px, w, h, sprite, path);
    }
    return out;
}

static bool ReadWhole(const char* path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    return lodepng::load_file(bytes, path) == 0;
}

// ---- Pixels kept only while needed -------------------------------------------------------------
// A file image's pixels can be made again from the file's bytes, which are small, so once its
// texture holds them the CPU copy goes. Anything that reads them again (a new GL context, a blur,
// painting, a tile taken from the slot) gets them back through ImagePixels. Painting makes the
// pixels the slot's own: those are kept from then on.

static std::vector<unsigned char> FileBytes[105];  // the PNG a file image was decoded from
static bool Droppable[105];                         // pixels may go once uploaded
static bool FromFile[105];                          // loaded from a file: the slot may have a companion

static void Release(std::vector<unsigned char>& v) { std::vector<unsigned char>().swap(v); }

static void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);  // large freed blocks otherwise stay in the heap and the worker's arena
#endif
}

static bool Dropped(int n) { return Droppable[n] && Image[n].empty() && !FileBytes[n].empty(); }

// Makes a dropped file image's pixels again, exactly as its load made them.
static std::vector<unsigned char> Remake(const std::vector<unsigned char>& file, unsigned sprite)
{
    PreparedImage again = PrepareImage(file, true, "", sprite);
    return std::move(again.pixels);
}

const unsigned char* ImagePixels(int n)
{
    if (n < 0 || n > 104) return nullptr;
    if (Dropped(n)) {
        std::vector<unsigned char> again = Remake(FileBytes[n], (unsigned)ASys.iFramesSquare[n]);
        if (again.size() == (size_t)iSize[n] * iSize[n] * 4) Image[n].swap(again);
    }
    return Image[n].empty() ? nullptr : Image[n].data();
}

bool ImageHeld(int n)
{
    if (n < 0 || n > 104 || iSize[n] <= 0) return false;
    return Dropped(n) || Image[n].size() >= (size_t)iSize[n] * iSize[n] * 4;
}

void ImageUploaded(int n)
{
    if (n < 0 || n > 104 || !Droppable[n] || Image[n].empty()) return;
    Release(Image[n]);
    ReturnFreedMemory();
}

void KeepPixels(int n)
{
    if (n < 0 || n > 104) return;
    ImagePixels(n);
    Droppable[n] = false;
    Release(FileBytes[n]);
}

// ---- Blurred companions ------------------------------------------------------------------------
// Few images are ever drawn blurred, so a companion is made only when first asked for (BlurAhead,
// or the first DrawBlur), on a worker thread, from the pixels the file loaded; the render that
// first draws it waits for it, so even that frame shows the glow. Pixel buffers and grabs never
// get one: drawn blurred they show nothing, as their transparent companions always did.

struct BlurJob {
    std::future<std::vector<unsigned char>> result;
    unsigned load = 0;  // the load the pixels came from
};
static BlurJob BlurJobs[105];
static unsigned LoadCount[105];  // bumped by every load or re-creation of the slot

void ForgetBlur(int n)
{
    if (n < 0 || n > 104) return;
    LoadCount[n]++;
    FromFile[n] = false;
    Droppable[n] = false;
    Release(ImageBlur[n]);
    Release(FileBytes[n]);
}

// Moves a finished companion into place; one made from older pixels is thrown away.
static void InstallBlur(int n, bool wait)
{
    BlurJob& job = BlurJobs[n];
    if (!job.result.valid()) return;
    if (!wait && job.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::vector<unsigned char> blurred = job.result.get();
    if (job.load != LoadCount[n] || !FromFile[n]) return;
    ImageBlur[n].swap(blurred);
    BlurChanged(n);
}

void BlurWhenNeeded(int n)
{
    if (n < 0 || n > 104 || !FromFile[n]) return;
    InstallBlur(n, false);
    if (!ImageBlur[n].empty() || BlurJobs[n].result.valid()) return;
    int side = iSize[n];
    if (!ImageHeld(n)) return;
    BlurJobs[n].load = LoadCount[n];
    // Pixels the texture already holds are made again on the worker, not here.
    bool dropped = Dropped(n);
    std::vector<unsigned char> from = dropped ? FileBytes[n] : Image[n];
    unsigned sprite = (unsigned)ASys.iFramesSquare[n];
    auto blur = [from = std::move(from), dropped, sprite, side] {
        return BlurPixels(dropped ? Remake(from, sprite) : from, side);
    };
    try {
        BlurJobs[n].result = std::async(std::launch::async, std::move(blur));
    } catch (const std::system_error&) {
        // No thread to be had: blur here and now, a one-off stall rather than no companion.
        std::promise<std::vector<unsigned char>> done;
        done.set_value(blur());
        BlurJobs[n].result = done.get_future();
    }
}

void FinishBlur(int n)
{
    if (n < 0 || n > 104) return;
    InstallBlur(n, true);
}

// ---- Decoding ahead ------------------------------------------------------------------------------
// One worker takes the announced files in order. A load finds its file here when the path and the
// sprite side match and the file still holds the bytes that were decoded; otherwise it decodes on
// the spot, so a file changed in between is never shown stale.

struct Prefetch {
    std::string path;
    unsigned sprite = 0;
    bool done = false, taken = false;
    std::vector<unsigned char> file;
    bool readable = false;
    PreparedImage image;
};

// Entries are never erased while the program runs (a taken one only lets go of its pixels), so the
// worker's reference to the entry it fills stays good; a deque keeps them in place as it grows.
static struct PrefetchQueue {
    std::mutex lock;
    std::condition_variable finished;
    std::deque<Prefetch> items;
    size_t next = 0;       // first entry the worker has not started
    bool running = false;  // the worker is in its loop; it leaves only with the lock held
    bool stopping = false;
    std::thread worker;
    ~PrefetchQueue()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        if (worker.joinable()) worker.join();
    }
} Queue;

static void PrefetchLoop()
{
    std::unique_lock<std::mutex> hold(Queue.lock);
    while (Queue.next < Queue.items.size() && !Queue.stopping) {
        Prefetch& p = Queue.items[Queue.next++];
        if (p.taken) continue;
        hold.unlock();
        std::vector<unsigned char> file;
        bool readable = ReadWhole(p.path.c_str(), file);
        PreparedImage image = PrepareImage(file, readable, p.path.c_str(), p.sprite);
        hold.lock();
        p.file = std::move(file);
        p.readable = readable;
        p.image = std::move(image);
        p.done = true;
        Queue.finished.notify_all();
    }
    Queue.running = false;
    Queue.finished.notify_all();
}

void FinishPrefetch()
{
    std::unique_lock<std::mutex> hold(Queue.lock);
    Queue.finished.wait(hold, [] { return !Queue.running; });
}

void ZARNSys::PrefetchPNG(const char* path, unsigned sprite)
{
    std::lock_guard<std::mutex> hold(Queue.lock);
    Queue.items.emplace_back();
    Queue.items.back().path = path;
    Queue.items.back().sprite = sprite;
    if (Queue.running) return;  // the worker will get to it
    if (Queue.worker.joinable()) Queue.worker.join();  // it has left its loop, and needs no lock to end
    try {
        Queue.worker = std::thread(PrefetchLoop);
        Queue.running = true;
    } catch (const std::system_error&) {
        Queue.items.back().taken = true;  // no thread to be had: the load decodes on the spot
        Queue.next = Queue.items.size();
    }
}

// Takes the prepared image for this load, waiting for the worker if it is on it. False when the
// file was not announced, or not started yet (then decoding here is no slower).
static bool TakePrefetched(const char* path, unsigned sprite, std::vector<unsigned char>& file, bool& readable,
                           PreparedImage& image)
{
    std::unique_lock<std::mutex> hold(Queue.lock);
    for (size_t i = 0; i < Queue.items.size(); i++) {
        Prefetch& p = Queue.items[i];
        if (p.taken || p.path != path || p.sprite != sprite) continue;
        p.taken = true;
        if (i >= Queue.next) return false;
        Queue.finished.wait(hold, [&p] { return p.done; });
        file = std::move(p.file);
        readable = p.readable;
        image = std::move(p.image);
        return true;
    }
    return false;
}

static void Install(ZARNSys& sys, int n, PreparedImage& image, std::vector<unsigned char>& file)
{
    for (const std::string& note : image.notes) sys.Debuglog(note.c_str());
    // Beside the log's own terse line, which games compare, the reason in words.
    if (!image.problem.empty()) fprintf(stderr, "%s\n", image.problem.c_str());
    if (!image.loaded) return;
    FileBytes[n].swap(file);
    Droppable[n] = true;
    Image[n].swap(image.pixels);
    Release(image.pixels);
    sys.iFrames[n] = image.frames;
    iFramesW[n] = image.perRow;
    iFramesWz[n] = image.cellFraction;
    iSize[n] = image.side;
    sys.iFramesSquare[n] = image.sprite;
    sys.iSizeScaled[n] = (float)image.cell / sys.CanvasTargetWidth;
    FromFile[n] = true;
    ImageChanged(n);
}

void ZARNSys::InstallSheet(int n, const unsigned char* rgba, unsigned w, unsigned h, unsigned sprite)
{
    if (n < 0 || n > 104 || sprite == 0 || sprite >= w) return;
    iFrames[n] = -1;
    ForgetBlur(n);
    std::vector<unsigned char> px(rgba, rgba + (size_t)w * h * 4), none;
    PreparedImage image;
    PrepareSheet(image, px, w, h, sprite, "built-in sheet");
    Install(*this, n, image, none);
    Droppable[n] = false;  // nothing to decode them from again
    FromFile[n] = false;
}

void ZARNSys::GetPNG(int n, const char* path, unsigned sprite)
{
    if (n < 0 || n > 99) {
        printf("Image number out of bounds");
        fflush(stdout);
        return;
    }
    iFrames[n] = -1;
    ForgetBlur(n);

    std::vector<unsigned char> file, fresh;
    bool readable = false;
    PreparedImage image;
    bool ahead = TakePrefetched(path, sprite, file, readable, image);
    bool freshReadable = ReadWhole(path, fresh);
    if (!ahead || freshReadable != readable || fresh != file)
        image = PrepareImage(fresh, freshReadable, path, sprite);
    Install(*this, n, image, fresh);
    ReturnFreedMemory();
}

// Screens.cpp: the front end's pictures: "icons", "options", "menu_back", "menu_front", "logo"
// and the framework's "ZARNLogo".
//
// These are drawn larger than the sprites and with smooth (4x4 sampled) edges; they share the
// sprites' palette and dark outlines so menu and play field look like one game.

#include <algorithm>

#include "AssetGen.h"
#include "SpriteFrames.h"

namespace assetgen {

namespace {

constexpr int AA = 4;

// A disc button: shaded face, a lighter rim and a soft dark outline.
void ButtonDisc(Image& im, float c, float r, RGBA dark, RGBA mid, RGBA light)
{
    Fill(im, Disc(c, c, r), [=](float x, float y) {
        float t = std::clamp((y - (c - r)) / (2 * r), 0.0f, 1.0f);
        RGBA base = Mix(light, dark, t);
        float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / r;
        if (d > 0.86f) base = Mix(base, mid, 0.6f);
        return base;
    }, AA);
    // glossy highlight on the upper half
    Fill(im, Ellipse(c, c - r * 0.45f, r * 0.62f, r * 0.32f), WithAlpha(pal::White, 0.22f), AA);
}

// A toothed wheel round (c, c): a tooth reaches `tip` wherever cos(teeth x angle) is above `cut`,
// the rim between teeth stops at `root`, and a hole of radius `hole` stays open in the middle.
Shape Gear(float c, int teeth, float cut, float tip, float root, float hole)
{
    return [=](float x, float y) {
        float dx = x - c, dy = y - c;
        float r = std::sqrt(dx * dx + dy * dy);
        float a = std::atan2(dy, dx);
        float edge = std::cos(a * teeth) > cut ? tip : root;
        return r <= edge && r >= hole;
    };
}

// Light in the upper left to dark in the lower right, across `span` pixels through (c, c).
Paint Diagonal(float c, float span, RGBA light, RGBA dark)
{
    return [=](float x, float y) { return Mix(light, dark, std::clamp((x + y - 2 * c) / span + 0.5f, 0.0f, 1.0f)); };
}

Image Icon(int k)
{
    Image im(64, 64);
    const float c = 32;
    switch (k) {
    case IconResume:  // resume: play
        ButtonDisc(im, c, 26, Rgb(20, 120, 60), Rgb(40, 160, 80), Rgb(120, 230, 120));
        Fill(im, Polygon({25, 18, 47, 32, 25, 46}), pal::White, AA);
        break;
    case IconQuit:  // quit: power
        ButtonDisc(im, c, 26, Rgb(150, 30, 50), Rgb(190, 50, 64), Rgb(255, 120, 110));
        Fill(im, Minus(Ring(c, c + 2, 14, 9.5f), Polygon({c, c + 2, c - 10, 8, c + 10, 8})), pal::White, AA);
        Fill(im, Capsule(c, 14, c, 30, 2.6f), pal::White, AA);
        break;
    case IconBack:  // back
        ButtonDisc(im, c, 26, Rgb(30, 70, 150), Rgb(50, 100, 190), Rgb(120, 170, 255));
        Fill(im, Polygon({16, 32, 30, 18, 30, 26, 46, 26, 46, 38, 30, 38, 30, 46}), pal::White, AA);
        break;
    case IconGearRing:  // gear, outer toothed ring
        Fill(im, Gear(c, 8, 0.25f, 29, 24, 16.5f), Diagonal(c, 64, Rgb(236, 236, 248), Rgb(140, 146, 176)), AA);
        Fill(im, Ring(c, c, 20, 18.5f), WithAlpha(Rgb(100, 104, 140), 0.8f), AA);
        break;
    case IconGearCog:  // gear, inner cog spinning the other way
        Fill(im, Gear(c, 6, 0.2f, 14.5f, 11.5f, 4.5f), Diagonal(c, 40, pal::OrangeLight, pal::OrangeDark), AA);
        break;
    case IconCredits:  // credits: star
        ButtonDisc(im, c, 26, Rgb(80, 40, 130), Rgb(110, 60, 170), Rgb(180, 130, 240));
        Fill(im, Star(c, c + 1, 17, 7.5f, 5, 0), VGradient(14, 50, Rgb(255, 244, 160), pal::Gold), AA);
        break;
    case IconHeart:  // heart (spare)
        ButtonDisc(im, c, 26, Rgb(150, 40, 90), Rgb(190, 60, 110), Rgb(255, 140, 180));
        Fill(im, Union(Union(Disc(c - 7, c - 4, 8), Disc(c + 7, c - 4, 8)), Polygon({c - 14.6f, c, c + 14.6f, c, c, c + 16})), pal::White, AA);
        break;
    case IconPause:  // pause (spare)
        ButtonDisc(im, c, 26, Rgb(30, 110, 120), Rgb(40, 150, 160), Rgb(120, 230, 230));
        Fill(im, RoundBox(22, 19, 29, 45, 2), pal::White, AA);
        Fill(im, RoundBox(35, 19, 42, 45, 2), pal::White, AA);
        break;
    default:
        break;
    }
    if (k != IconBackdropTile) SoftOutline(im, pal::Ink, 2);
    return im;
}

// The tiling backdrop of the overlay screens: drawn at 30% over a slowly turning colour, so it is
// light and quiet; every motif is painted with its wrapped copies, so the tile repeats seamlessly.
Image BackgroundTile()
{
    Image im(64, 64);
    for (auto& p : im.px) p = Rgb(150, 150, 170);
    auto wrapped = [&](const std::function<Shape(float, float)>& at, RGBA col) {
        for (int oy = -64; oy <= 64; oy += 64)
            for (int ox = -64; ox <= 64; ox += 64) Fill(im, at(float(ox), float(oy)), col, AA);
    };
    // diagonal stripes of soft lozenges with a star at each crossing
    wrapped([](float ox, float oy) { return Polygon({ox + 0, oy + 32, ox + 32, oy + 0, ox + 64, oy + 32, ox + 32, oy + 64}); },
            Rgb(166, 166, 188));
    wrapped([](float ox, float oy) { return Star(ox + 0, oy + 0, 11, 4.5f, 4, 0); }, Rgb(210, 210, 228));
    wrapped([](float ox, float oy) { return Star(ox + 32, oy + 32, 7, 2.8f, 4, 45); }, Rgb(196, 196, 220));
    wrapped([](float ox, float oy) { return Disc(ox + 32, oy + 0, 2.5f); }, Rgb(124, 124, 150));
    wrapped([](float ox, float oy) { return Disc(ox + 0, oy + 32, 2.5f); }, Rgb(124, 124, 150));
    return im;
}

// ---- option icons (32-pixel, pixel-art with outline) --------------------------------------------

Image OptionIcon(int k)
{
    Image im(32, 32);
    const RGBA w = pal::White, g = Rgb(190, 196, 220);
    switch (k) {
    case OptionIconBack:  // back arrow
        Fill(im, Polygon({4, 16, 15, 5, 15, 11, 27, 11, 27, 21, 15, 21, 15, 27}), VGradient(5, 27, w, g));
        break;
    case OptionIconSound:  // sound: speaker and waves
        Fill(im, Polygon({5, 12, 10, 12, 16, 6, 16, 26, 10, 20, 5, 20}), VGradient(6, 26, w, g));
        Fill(im, Intersect(Ring(15, 16, 8, 6), Box(19, 0, 32, 32)), w);
        Fill(im, Intersect(Ring(15, 16, 13, 11), Box(21, 0, 32, 32)), w);
        break;
    case OptionIconMusic:  // music: two beamed notes
        Fill(im, Ellipse(9, 24, 4, 3, -20), w);
        Fill(im, Ellipse(23, 21, 4, 3, -20), w);
        Fill(im, Box(11.5f, 7, 13.5f, 24), w);
        Fill(im, Box(25.5f, 4, 27.5f, 21), w);
        Fill(im, Polygon({11.5f, 7, 27.5f, 3, 27.5f, 8, 11.5f, 12}), w);
        break;
    case OptionIconScreen:  // screen
        Fill(im, RoundBox(3, 5, 29, 23, 2), g);
        Fill(im, Box(6, 8, 26, 20), VGradient(8, 20, Rgb(120, 200, 255), Rgb(60, 110, 200)));
        Fill(im, Box(14, 23, 18, 27), g);
        Fill(im, RoundBox(9, 26, 23, 29, 1), w);
        break;
    case OptionIconTrophy:  // trophy (spare)
        Fill(im, Polygon({8, 4, 24, 4, 22, 15, 18, 19, 14, 19, 10, 15}), VGradient(4, 19, pal::OrangeLight, pal::Gold));
        Fill(im, Ring(8, 9, 5, 3), pal::Gold);
        Fill(im, Ring(24, 9, 5, 3), pal::Gold);
        Fill(im, Box(14, 19, 18, 24), pal::Gold);
        Fill(im, RoundBox(9, 24, 23, 28, 1), pal::OrangeDark);
        break;
    case OptionIconGlobe:  // globe (spare)
        Fill(im, Disc(16, 16, 12), Rgb(80, 160, 240));
        Fill(im, Ellipse(12, 12, 5, 4, 20), pal::Grass);
        Fill(im, Ellipse(21, 20, 4, 5, -30), pal::Grass);
        break;
    case OptionIconDebug:  // debug: a bug
        for (int s = -1; s <= 1; s += 2)
            for (int l = 0; l < 3; l++) Fill(im, Capsule(16, 13 + l * 5.0f, 16 + s * 12.0f, 10 + l * 7.0f, 0.8f), g);
        Fill(im, Ellipse(16, 18, 7, 9), VGradient(9, 27, Rgb(140, 230, 110), pal::GrassDark));
        Fill(im, Box(15.5f, 11, 16.5f, 27), pal::Ink);
        Fill(im, Disc(16, 8, 4), g);
        Fill(im, Capsule(14, 5, 11, 1.5f, 0.7f), g);
        Fill(im, Capsule(18, 5, 21, 1.5f, 0.7f), g);
        break;
    case OptionIconController:  // controller
        Fill(im, Union(RoundBox(5, 10, 27, 22, 5), Union(Disc(8, 21, 5), Disc(24, 21, 5))), VGradient(10, 26, w, g));
        Fill(im, Box(7, 15, 13, 17), pal::Ink);
        Fill(im, Box(9, 13, 11, 19), pal::Ink);
        Fill(im, Disc(22, 14.5f, 1.6f), pal::Red);
        Fill(im, Disc(25, 17.5f, 1.6f), Rgb(80, 160, 240));
        break;
    case OptionIconInvert:  // invert: arrows up and down
        Fill(im, Polygon({10, 3, 17, 12, 12.5f, 12, 12.5f, 27, 7.5f, 27, 7.5f, 12, 3, 12}), w);
        Fill(im, Polygon({22, 29, 15, 20, 19.5f, 20, 19.5f, 5, 24.5f, 5, 24.5f, 20, 29, 20}), g);
        break;
    case OptionIconLife: {  // a life: the hero's face
        Image hero = PlayerSprite(FramePlayerWalk);
        Blit(im, hero, 0, 0);
        return im;
    }
    case OptionIconName:  // name: a person with a tag
        Fill(im, Disc(16, 10, 6), w);
        Fill(im, Intersect(Ellipse(16, 28, 11, 10), Box(0, 0, 32, 28)), g);
        Fill(im, RoundBox(10, 20, 22, 26, 1), pal::Gold);
        Fill(im, Box(12, 22.5f, 20, 23.5f), pal::OrangeDark);
        break;
    case OptionIconMotion:  // motion: speed lines behind a ball
        Fill(im, Disc(21, 16, 7), VGradient(9, 23, w, g));
        Fill(im, Capsule(3, 10, 11, 10, 1.2f), w);
        Fill(im, Capsule(1, 16, 11, 16, 1.2f), w);
        Fill(im, Capsule(3, 22, 11, 22, 1.2f), w);
        break;
    default:
        break;
    }
    Outline(im, pal::Ink);
    return im;
}

float Hills(float x, float base, float amp, float f1, float f2, float ph)
{
    return base - amp * (0.6f * std::sin(x * f1 + ph) + 0.4f * std::sin(x * f2 + ph * 1.7f));
}

}  // namespace

Image MakeIcons()
{
    Image sheet(3 * 64, 3 * 64);
    for (int k = 0; k < IconBackdropTile; k++) Blit(sheet, Icon(k), (k % 3) * 64, (k / 3) * 64);
    Blit(sheet, BackgroundTile(), (IconBackdropTile % 3) * 64, (IconBackdropTile / 3) * 64);
    return sheet;
}

Image MakeOptions()
{
    Image sheet(4 * 32, 3 * 32);
    for (int k = 0; k < OptionIconFrames; k++) Blit(sheet, OptionIcon(k), (k % 4) * 32, (k / 4) * 32);
    return sheet;
}

// ---- title backdrop ----------------------------------------------------------------------------
// Drawn 2.25 times enlarged at the centre of the screen, so only roughly the middle 360 x 270
// pixels show on a landscape canvas; the horizon sits low in that window, under the logo.

Image MakeMenuBack()
{
    const int N = 512;
    Image im(N, N);
    // sky: night blue at the top to a warm glow at the horizon
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float t = y / 330.0f;
            RGBA c = t < 0.6f ? Mix(pal::Night, pal::Dusk, t / 0.6f) : Mix(pal::Dusk, Rgb(236, 128, 112), std::min(1.0f, (t - 0.6f) / 0.4f));
            im.At(x, y) = c;
        }
    Rng rng(0xBAC4);
    for (int i = 0; i < 140; i++) {
        float x = rng.Range(0, N), y = rng.Range(0, 250), r = rng.Range(0.5f, 1.5f);
        float a = 0.35f + 0.65f * (1 - y / 250.0f);
        Fill(im, Disc(x, y, r), WithAlpha(Rgb(255, 250, 230), a * rng.Range(0.4f, 1.0f)), 2,
             int(x - 3), int(y - 3), int(x + 3), int(y + 3));
    }
    // a big pale moon behind the hills
    Fill(im, Disc(350, 210, 44), WithAlpha(Rgb(255, 236, 200), 0.18f), 2);
    Fill(im, Disc(350, 210, 34), Rgb(255, 232, 196), 2);
    Fill(im, Disc(340, 200, 7), Rgb(240, 206, 176), 2);
    Fill(im, Disc(362, 222, 5), Rgb(240, 206, 176), 2);
    // clouds
    for (int i = 0; i < 7; i++) {
        float x = rng.Range(40, 470), y = rng.Range(150, 270), w = rng.Range(30, 60);
        RGBA col = WithAlpha(Rgb(255, 200, 200), 0.22f);
        Fill(im, Union(Ellipse(x, y, w, w * 0.22f), Ellipse(x - w * 0.3f, y - w * 0.12f, w * 0.4f, w * 0.22f)), col, 2);
    }
    // far hills, then near hills
    Fill(im, [](float x, float y) { return y > Hills(x, 300, 18, 0.021f, 0.047f, 1.0f); }, VGradient(270, 340, Rgb(92, 70, 140), Rgb(60, 46, 104)), 2);
    Fill(im, [](float x, float y) { return y > Hills(x, 330, 14, 0.033f, 0.071f, 2.5f); }, VGradient(300, 512, Rgb(44, 92, 110), Rgb(8, 14, 30)), 2);
    // the ring of columns: grassy blocks with gaps, like the play field
    const int col = 44, top = 362;
    for (int i = -1; i < N / col + 1; i++) {
        if (i == 3 || i == 4 || i == 9) continue;
        float x0 = i * col + 14.0f, x1 = x0 + col;
        Fill(im, Box(x0, top + 8, x1 - 1, N), VGradient(top, N, pal::Soil, Rgb(60, 30, 40)), 2);
        Fill(im, Box(x1 - 3, top + 8, x1 - 1, N), WithAlpha(pal::Ink, 0.35f), 2);
        Fill(im, RoundBox(x0 - 1, top, x1, top + 12, 4), VGradient(top, top + 12, pal::GrassLight, pal::GrassDark), 2);
        for (int s = 0; s < 3; s++) {
            float sx = x0 + rng.Range(6, col - 8), sy = rng.Range(top + 22, N - 20.0f), r = rng.Range(3, 6);
            Fill(im, Ellipse(sx, sy, r * 1.3f, r), BallShade(sx, sy, r * 1.3f, r, Rgb(96, 80, 110), Rgb(140, 120, 150), Rgb(180, 164, 190)), 2);
        }
    }
    // two trees on the near hills, in the play field's background colours
    for (auto [x, h] : {std::pair{120.0f, 60.0f}, {420.0f, 46.0f}}) {
        Fill(im, Box(x - 2, 340 - h * 0.4f, x + 2, 350), Rgb(52, 40, 62), 2);
        Fill(im, Disc(x, 340 - h * 0.6f, h * 0.36f), BallShade(x, 340 - h * 0.6f, h * 0.36f, h * 0.36f, Rgb(30, 74, 80), Rgb(44, 104, 96), Rgb(70, 136, 110), false), 2);
    }
    return im;
}

// Foreground frame: grass tufts and leaves in the corners over a transparent middle.
Image MakeMenuFront()
{
    const int N = 512;
    Image im(N, N);
    Rng rng(0xF407);
    for (int i = 0; i < 90; i++) {
        float x = rng.Range(-10, N + 10);
        float edge = std::min(x, N - x);
        float h = rng.Range(20, 60) * (edge < 120 ? 1.6f : 0.7f);
        float lean = rng.Range(-12, 12);
        RGBA c = Mix(pal::GrassDark, pal::Grass, rng.Unit());
        Fill(im, Polygon({x - 4, float(N), x + lean, N - h, x + 4, float(N)}), c, 2);
    }
    for (int i = 0; i < 14; i++) {
        bool left = i % 2 == 0;
        float x = left ? rng.Range(0, 90) : rng.Range(N - 90, N), y = rng.Range(0, 70);
        Fill(im, Ellipse(x, y, 18, 7, rng.Range(-60, 60)), Mix(Rgb(30, 74, 80), Rgb(70, 136, 110), rng.Unit()), 2);
    }
    SoftOutline(im, pal::Ink, 1);
    return im;
}

// ---- title -------------------------------------------------------------------------------------------

namespace {

// Grows a coverage mask by r pixels (a rounded square brush, r passes of a 3x3 maximum).
Coverage Dilate(const Coverage& in, int r)
{
    Coverage a = in;
    for (int pass = 0; pass < r; pass++) {
        Coverage b = a;
        bool diag = pass % 2 == 1;  // alternate to get an octagon, close to a disc
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++) {
                float m = a.At(x, y);
                m = std::max({m, a.At(x - 1, y), a.At(x + 1, y), a.At(x, y - 1), a.At(x, y + 1)});
                if (diag) m = std::max({m, a.At(x - 1, y - 1), a.At(x + 1, y - 1), a.At(x - 1, y + 1), a.At(x + 1, y + 1)});
                b.v[size_t(y) * b.w + x] = m;
            }
        a = b;
    }
    return a;
}

// Places a word's coverage into a canvas-sized mask, bent along an arch.
Coverage Arch(const Coverage& word, int W, int H, int cx, int cy, float lift)
{
    Coverage out;
    out.w = W;
    out.h = H;
    out.v.assign(size_t(W) * H, 0.0f);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float u = (x - cx) / float(word.w) + 0.5f;
            if (u < 0 || u > 1) continue;
            float dy = -lift * std::sin(u * kPi);
            float sx = x - cx + word.w / 2.0f, sy = y - cy + word.h / 2.0f - dy;
            int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            float fx = sx - ix, fy = sy - iy;
            float v = word.At(ix, iy) * (1 - fx) * (1 - fy) + word.At(ix + 1, iy) * fx * (1 - fy) +
                      word.At(ix, iy + 1) * (1 - fx) * fy + word.At(ix + 1, iy + 1) * fx * fy;
            out.v[size_t(y) * W + x] = v;
        }
    return out;
}

void PaintMask(Image& im, const Coverage& m, const Paint& p, int dx = 0, int dy = 0)
{
    for (int y = 0; y < im.h; y++)
        for (int x = 0; x < im.w; x++) {
            float a = m.At(x - dx, y - dy);
            if (a > 0.002f) im.Over(x, y, p(x + 0.5f, y + 0.5f), a);
        }
}

Image Enlarge(const Image& src, int k)
{
    Image out(src.w * k, src.h * k);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) out.At(x, y) = src.At(x / k, y / k);
    return out;
}

}  // namespace

Image MakeLogo()
{
    const int N = 1024;
    Image im(N, N);
    // as large as fits 880 pixels across
    Coverage probe = RenderWord("Wumplet", 200, -5);
    Coverage word = RenderWord("Wumplet", 200 * 880.0f / probe.w, -5);
    Coverage mask = Arch(word, N, N, 512, 520, -40);
    Coverage thick = Dilate(mask, 14);
    Coverage rim = Dilate(mask, 5);
    // drop shadow, dark outline, light rim, then the face
    PaintMask(im, thick, [](float, float) { return WithAlpha(Rgb(10, 6, 24), 0.45f); }, 10, 14);
    PaintMask(im, thick, [](float, float) { return pal::Ink; });
    PaintMask(im, rim, [](float, float) { return Rgb(255, 250, 235); });
    PaintMask(im, mask, [](float x, float y) {
        float t = std::clamp((y - 330) / 300.0f, 0.0f, 1.0f);
        RGBA c = Mix(Rgb(255, 238, 120), Rgb(255, 122, 48), t);
        // a soft diagonal sheen
        float band = std::sin((x * 0.6f + y) * 0.018f);
        if (band > 0.93f) c = Mix(c, pal::White, 0.35f);
        return c;
    });
    // the hero jumping off the end of the word
    Image hero = Enlarge(PlayerSprite(FramePlayerAir), 4);
    Blit(im, hero, 800, 262);
    // tagline
    Coverage tag = RenderWord("jump  stomp  kick", 56, 2);
    Coverage tagMask = Arch(tag, N, N, 512, 688, 0);
    PaintMask(im, Dilate(tagMask, 6), [](float, float) { return pal::Ink; });
    PaintMask(im, tagMask, [](float, float) { return Rgb(190, 240, 255); });
    // nothing outside the central band: the menu draws over the rest
    for (int y = 0; y < N; y++)
        if (y < 256 || y >= 768)
            for (int x = 0; x < N; x++) im.At(x, y) = RGBA{};
    return im;
}

// The framework's badge: a rounded hexagon with a big Z and the name below. It is shown at half
// size, so every stroke is at least six pixels wide.
Image MakeZarnLogo()
{
    const int N = 800;
    Image im(N, N);
    const float cx = 400, cy = 330;
    std::vector<float> hex, inner;
    for (int i = 0; i < 6; i++) {
        float a = Deg(30.0f + i * 60.0f);
        hex.push_back(cx + 290 * std::cos(a));
        hex.push_back(cy + 290 * std::sin(a));
        inner.push_back(cx + 250 * std::cos(a));
        inner.push_back(cy + 250 * std::sin(a));
    }
    Fill(im, Polygon(hex), [=](float x, float y) {
        float t = std::clamp((x - 110 + y - 40) / 1000.0f, 0.0f, 1.0f);
        return Mix(Rgb(90, 230, 240), Rgb(236, 80, 220), t);
    }, 2);
    Fill(im, Polygon(inner), VGradient(80, 580, Rgb(40, 30, 90), Rgb(16, 10, 40)), 2);
    // grid lines inside, the "frame"
    for (int i = -4; i <= 4; i++) {
        Fill(im, Intersect(Polygon(inner), Box(cx + i * 52 - 1.5f, 0, cx + i * 52 + 1.5f, N)), WithAlpha(Rgb(120, 100, 220), 0.35f), 2);
        Fill(im, Intersect(Polygon(inner), Box(0, cy + i * 52 - 1.5f, N, cy + i * 52 + 1.5f)), WithAlpha(Rgb(120, 100, 220), 0.35f), 2);
    }
    Coverage z = RenderWord("Z", 430, 0);
    Coverage zm = Arch(z, N, N, int(cx), int(cy) + 10, 0);
    PaintMask(im, Dilate(zm, 10), [](float, float) { return WithAlpha(Rgb(10, 6, 24), 0.9f); }, 8, 10);
    PaintMask(im, zm, [](float, float y) {
        float t = std::clamp((y - 150) / 360.0f, 0.0f, 1.0f);
        return Mix(pal::White, Rgb(120, 230, 255), t);
    });
    Coverage name = RenderWord("ZARNFrame", 104, 0);
    Coverage nm = Arch(name, N, N, int(cx), 712, 0);
    PaintMask(im, Dilate(nm, 8), [](float, float) { return pal::Ink; });
    PaintMask(im, nm, VGradient(650, 770, pal::White, Rgb(200, 190, 255)));
    return im;
}

}  // namespace assetgen

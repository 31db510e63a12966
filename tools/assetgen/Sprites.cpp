// Sprites.cpp: the play field's sheets: "gfx" (hero, walkers, ground), "gfxb" (shield glow),
// "trees" and "particles".
//
// Sprites are drawn at 2x with nearest sampling, so they are pixel art: hard-edged shapes with
// three-tone ball shading and a dark outline. Everything faces right; the game mirrors it. Feet
// rest on row 30 with the outline on row 31, which is where the ground line falls.

#include <algorithm>
#include <tuple>

#include "AssetGen.h"
#include "EnemyKinds.h"
#include "SpriteFrames.h"

namespace assetgen {

namespace {

constexpr int S = 32;

// Frames run left to right, then down: with 6 across and a side of 32, frame 8 lands at column 2,
// row 1, pixel (64, 32).
void Place(Image& sheet, const Image& cell, int frame, int across, int side)
{
    Blit(sheet, cell, (frame % across) * side, (frame / across) * side);
}

// ---- the hero ---------------------------------------------------------------------------------

void Eye(Image& im, float x, float y, float h, bool closed = false, float lookX = 1.0f)
{
    if (closed) {
        Fill(im, Box(x - 1.5f, y, x + 1.5f, y + 1), pal::Ink);
        return;
    }
    Fill(im, Ellipse(x, y, 2.2f, h), pal::White);
    // A positive lookX moves the pupil and the glint to the right; the white stays where it is.
    Fill(im, Ellipse(x + 0.8f * lookX, y + 0.3f, 1.2f, h * 0.62f), pal::Ink);
    Fill(im, Box(x + 0.5f * lookX, y - h * 0.55f, x + 0.5f * lookX + 1, y - h * 0.55f + 1), pal::White);
}

}  // namespace

// Paints from back to front: far foot, sprout, body, arm, near foot, face. It sits outside the
// unnamed namespace because the option icons and the logo draw the hero with it too.
Image PlayerSprite(int frame)
{
    Image im(S, S);
    const bool air = frame >= FramePlayerAir;
    // Maps the walk steps onto one full turn, so the step after the last would match the first and
    // the loop has no jump.
    float p = (frame % FramePlayerWalkSteps) / float(FramePlayerWalkSteps) * 2 * kPi;
    // Rounding moves the body by whole pixels, which keeps its edges from changing shape between
    // frames. The absolute sine lifts it twice per cycle, once for each stride.
    float bob = air ? -1.0f : -std::round(std::fabs(std::sin(p)) * 1.2f);
    float cx = 15.5f, cy = 18.5f + bob;
    const RGBA shoe = Rgb(150, 44, 64), shoeLight = Rgb(214, 84, 92);

    // feet behind the body
    float fa = air ? 5.5f : 5.0f * std::sin(p), fb = -fa;
    // The two lifts take opposite signs of the cosine, so while walking at most one foot is off
    // the ground.
    float la = air ? 2.0f : std::max(0.0f, -std::cos(p)) * 2.0f, lb = air ? 1.0f : std::max(0.0f, std::cos(p)) * 2.0f;
    auto foot = [&](float dx, float lift, bool front) {
        float x = cx + dx + 1, y = 28.2f - lift;
        // The foot behind the body is darkened to set it apart from the near one.
        Fill(im, Ellipse(x, y, 3.6f, 2.4f), front ? shoe : Scale(shoe, 0.78f));
        Fill(im, Box(x - 1.5f, y - 2.0f, x + 0.5f, y - 1.2f), front ? shoeLight : shoe);
    };
    // Drawn before the body so that the body covers its top; the other foot follows after the
    // body.
    foot(fb, lb, false);

    // sprout on top: the wumplet's leaf
    Fill(im, Capsule(cx - 0.5f, cy - 9, cx + 0.5f, cy - 12.5f, 0.7f), pal::GrassDark);
    Fill(im, Ellipse(cx + 3.0f, cy - 13.0f, 3.2f, 1.6f, -25), pal::Grass);
    Fill(im, Ellipse(cx + 2.4f, cy - 13.4f, 1.6f, 0.7f, -25), pal::GrassLight);
    Fill(im, Ellipse(cx - 2.2f, cy - 12.0f, 2.2f, 1.2f, 30), pal::GrassDark);

    // body
    float rx = 10.5f, ry = air ? 10.0f : 9.5f;
    Fill(im, Ellipse(cx, cy, rx, ry), BallShade(cx, cy, rx, ry, pal::OrangeDark, pal::Orange, pal::OrangeLight));
    // Clipping to an ellipse one pixel smaller than the body leaves an orange edge round the cream
    // belly.
    Fill(im, Intersect(Ellipse(cx + 2.5f, cy + 4.0f, 6.5f, 5.0f), Ellipse(cx, cy, rx - 1, ry - 1)), pal::Cream);
    // little arm
    float armY = air ? cy - 3 : cy + 1 + std::sin(p) * 1.0f;
    // In the air the arm is raised and tilted back; on the ground it swings up and down by a pixel
    // at most.
    Fill(im, Ellipse(cx - 7.5f, armY, 2.6f, 3.2f, air ? -40.0f : 15.0f), pal::OrangeDark);
    Fill(im, Ellipse(cx - 7.8f, armY - 0.4f, 1.6f, 2.2f, air ? -40.0f : 15.0f), pal::Orange);

    foot(fa, la, true);

    // face, looking ahead
    Eye(im, cx + 4.5f, cy - 3.0f, 3.0f);
    Eye(im, cx + 9.0f, cy - 3.0f, 2.6f);
    Fill(im, Ellipse(cx + 3.0f, cy + 1.2f, 1.6f, 0.9f), Rgb(255, 120, 120));
    if (air)
        Fill(im, Ellipse(cx + 7.5f, cy + 2.2f, 1.3f, 1.5f), pal::Ink);
    else
        Fill(im, Box(cx + 6.0f, cy + 1.6f, cx + 8.5f, cy + 2.5f), pal::Ink);
    // Comes last because the outline has to follow the silhouette of all the parts together.
    Outline(im, pal::Ink);
    return im;
}

namespace {

// ---- walker 1: the capped gloomcap -------------------------------------------------------------

Image Gloomcap(int frame, bool knocked)
{
    Image im(S, S);
    // Six frames make one full turn. MakeGfx passes frames 0 to EnemyWalkSteps - 1, so this
    // divisor has to change with that constant; the other two walkers use the same 6.
    float p = frame / 6.0f * 2 * kPi;
    // Frames 1, 2, 4 and 5 have an absolute sine of 0.87, which rounds to one pixel up; frames 0
    // and 3 stay down.
    float bob = knocked ? 0 : -std::round(std::fabs(std::sin(p)));
    float cx = 16, cy = 18 + bob;
    const RGBA cap = Rgb(176, 70, 190), capDark = Rgb(112, 40, 140), capLight = Rgb(226, 132, 232);
    const RGBA stalk = Rgb(246, 222, 196), stalkDark = Rgb(204, 168, 150);
    // feet
    for (int k = 0; k < 2; k++) {
        float dx = (k ? 1 : -1) * (4.0f + (knocked ? 0 : 2.5f * std::sin(p + k * kPi)));
        // The max drops the negative half of the sine, so the feet lift in turn. In frame 1 the
        // first foot rises by 1.3 pixels while the second stays down.
        float lift = knocked ? 0 : std::max(0.0f, std::sin(p + k * kPi)) * 1.5f;
        Fill(im, Ellipse(cx + dx, 28.5f - lift, 3.0f, 2.0f), k ? Rgb(92, 52, 60) : Rgb(70, 40, 52));
    }
    // stalk body with face
    Fill(im, RoundBox(cx - 7, cy - 2, cx + 7, cy + 9, 4), BallShade(cx, cy + 3, 8, 7, stalkDark, stalk, pal::White));
    // cap
    Shape capShape = Intersect(Ellipse(cx, cy - 1, 13.5f, 11.0f), Box(0, 0, S, cy + 0.5f));
    // The same shape is used again below to clip the spots, so they cannot spill over the edge of
    // the cap.
    Fill(im, capShape, BallShade(cx, cy - 3, 13, 9, capDark, cap, capLight));
    Fill(im, Box(cx - 13, cy - 0.5f, cx + 13, cy + 0.5f), capDark);
    for (auto [x, y, r] : {std::tuple{cx - 6.0f, cy - 6.5f, 2.2f}, {cx + 3.0f, cy - 8.5f, 2.6f}, {cx + 9.0f, cy - 3.5f, 1.6f},
                           {cx - 10.0f, cy - 2.5f, 1.4f}})
        Fill(im, Intersect(Disc(x, y, r), capShape), pal::Cream);
    // face: grumpy brows and eyes looking ahead
    if (knocked) {
        // Two crossed strokes per eye make an X for the knocked-out face.
        for (float ex : {cx + 1.0f, cx + 5.5f}) {
            Fill(im, Capsule(ex - 1.3f, cy + 2, ex + 1.3f, cy + 4.6f, 0.5f), pal::Ink);
            Fill(im, Capsule(ex - 1.3f, cy + 4.6f, ex + 1.3f, cy + 2, 0.5f), pal::Ink);
        }
        Fill(im, Ellipse(cx + 3.5f, cy + 7.0f, 1.5f, 1.0f), pal::Ink);
    } else {
        Fill(im, Box(cx + 0.5f, cy + 2, cx + 2, cy + 5.5f), pal::Ink);
        Fill(im, Box(cx + 5, cy + 2, cx + 6.5f, cy + 5.5f), pal::Ink);
        Fill(im, Capsule(cx - 0.5f, cy + 1.2f, cx + 2.5f, cy + 2.0f, 0.5f), pal::Ink);
        Fill(im, Box(cx + 2, cy + 6.8f, cx + 5, cy + 7.6f), pal::Ink);
    }
    // Drawn after everything else so the feet, stalk and cap share one outline.
    Outline(im, pal::Ink);
    return im;
}

// ---- walker 2: the shellback and its shell ------------------------------------------------------

const RGBA kShell = Rgb(52, 170, 196), kShellDark = Rgb(28, 104, 150), kShellLight = Rgb(140, 226, 232);
const RGBA kSkin = Rgb(160, 214, 84), kSkinDark = Rgb(96, 150, 56);

// Shared by the walking shellback and the lone shell. It adds no outline, because the callers
// first add their own parts and then outline the whole.
void Shell(Image& im, float cx, float cy)
{
    // The box cuts the ellipse flat at cy + 4.5, and the cream rim painted afterwards, from cy + 3
    // to cy + 6, hides the cut.
    Shape dome = Intersect(Ellipse(cx, cy + 2, 11.5f, 10.0f), Box(0, 0, S, cy + 4.5f));
    Fill(im, dome, BallShade(cx, cy, 11, 9, kShellDark, kShell, kShellLight));
    // plates
    Fill(im, Intersect(Ring(cx, cy + 2, 6.5f, 5.4f), dome), kShellDark);
    // The plate lines are clipped to the dome because some of them reach beyond its curve.
    Fill(im, Intersect(Box(cx - 0.5f, cy - 9, cx + 0.5f, cy - 3.5f), dome), kShellDark);
    Fill(im, Intersect(Capsule(cx - 6, cy - 1, cx - 10, cy - 4, 0.5f), dome), kShellDark);
    Fill(im, Intersect(Capsule(cx + 6, cy - 1, cx + 10, cy - 4, 0.5f), dome), kShellDark);
    // rim
    Fill(im, RoundBox(cx - 12, cy + 3, cx + 12, cy + 6, 1.5f), pal::Cream);
    Fill(im, Box(cx - 11, cy + 5, cx + 11, cy + 6), Rgb(220, 196, 150));
}

Image Shellback(int frame)
{
    Image im(S, S);
    float p = frame / 6.0f * 2 * kPi;
    float bob = -std::round(std::fabs(std::sin(p)) * 0.8f);
    // Left of centre, to leave room in the cell for the head at 25.5.
    float cx = 14, cy = 19.5f + bob;
    for (int k = 0; k < 2; k++) {
        float dx = (k ? 1 : -1) * (5.0f + 2.5f * std::sin(p + k * kPi));
        float lift = std::max(0.0f, std::sin(p + k * kPi)) * 1.5f;
        Fill(im, Ellipse(cx + dx, 27.8f - lift, 2.6f, 2.6f), k ? kSkin : kSkinDark);
    }
    // head, forward and up
    float hx = 25.5f, hy = 16.5f + bob + std::sin(p * 2) * 0.5f;
    // The neck runs from inside the shell to the head, so it stretches with the nod and no gap
    // opens between them.
    Fill(im, Capsule(cx + 8, cy + 3, hx - 1, hy + 2, 2.5f), kSkinDark);
    Fill(im, Ellipse(hx, hy, 4.8f, 4.4f), BallShade(hx, hy, 4.8f, 4.4f, kSkinDark, kSkin, Rgb(214, 240, 150)));
    Eye(im, hx + 1.5f, hy - 1.0f, 2.2f);
    Fill(im, Box(hx + 2.0f, hy + 2.2f, hx + 4.2f, hy + 2.9f), pal::Ink);
    // Painted after the feet and neck so that it covers the ends that tuck under it.
    Shell(im, cx, cy);
    Outline(im, pal::Ink);
    return im;
}

// Centred in the cell, unlike the walking version, since there is no head to make room for.
Image LoneShell()
{
    Image im(S, S);
    Shell(im, 16, 20);
    // closed shell: a dark opening where the head went in
    Fill(im, Ellipse(16, 25.2f, 7, 1.3f), Rgb(20, 40, 60));
    Outline(im, pal::Ink);
    return im;
}

// ---- walker 3: the bomb carrier, and its bomb -----------------------------------------------------

void Bomb(Image& im, float cx, float cy, float r, bool lit, bool flash)
{
    // The flash swaps all three shading tones together, so the bomb keeps its round look in red.
    const RGBA body = flash ? Rgb(210, 60, 70) : Rgb(60, 56, 84);
    const RGBA dark = flash ? Rgb(140, 30, 48) : Rgb(30, 26, 48);
    const RGBA light = flash ? Rgb(255, 170, 150) : Rgb(128, 126, 168);
    Fill(im, Disc(cx, cy, r), BallShade(cx, cy, r, r, dark, body, light));
    Fill(im, Box(cx - 2, cy - r - 2, cx + 2, cy - r + 1), Rgb(150, 150, 172));
    Fill(im, Box(cx - 2, cy - r - 2, cx - 1, cy - r + 1), Rgb(200, 200, 220));
    // fuse curling up to the right
    Fill(im, Capsule(cx, cy - r - 2, cx + 2.5f, cy - r - 5, 0.6f), Rgb(200, 170, 120));
    // The carried bomb passes false and shows a bare fuse; the spark appears on the bombs LitBomb
    // draws.
    if (lit) {
        float sx = cx + 3, sy = cy - r - 6;
        // The flash frame has a larger star turned by 45 degrees, so switching between the two
        // frames makes the spark flicker.
        Fill(im, Star(sx, sy, flash ? 5.0f : 3.8f, 1.4f, 4, flash ? 45.0f : 0.0f), pal::Gold);
        Fill(im, Disc(sx, sy, 1.2f), pal::White);
    }
}

Image BombCarrier(int frame)
{
    Image im(S, S);
    float p = frame / 6.0f * 2 * kPi;
    // Feet aside, the whole figure hangs from this offset, including the bomb and arms, so they
    // rise together.
    float bob = -std::round(std::fabs(std::sin(p)));
    float cx = 15, cy = 22 + bob;
    const RGBA body = Rgb(236, 84, 64), bodyDark = Rgb(168, 44, 52), bodyLight = Rgb(255, 150, 110);
    for (int k = 0; k < 2; k++) {
        float dx = (k ? 1 : -1) * (3.5f + 2.5f * std::sin(p + k * kPi));
        float lift = std::max(0.0f, std::sin(p + k * kPi)) * 1.5f;
        Fill(im, Ellipse(cx + dx, 28.6f - lift, 2.6f, 1.9f), k ? Rgb(90, 40, 60) : Rgb(66, 30, 48));
    }
    Fill(im, Ellipse(cx, cy, 7.5f, 6.5f), BallShade(cx, cy, 7.5f, 6.5f, bodyDark, body, bodyLight));
    // little horns
    Fill(im, Polygon({cx - 5, cy - 4, cx - 3, cy - 9, cx - 1.5f, cy - 5}), bodyDark);
    Fill(im, Polygon({cx + 2, cy - 5.5f, cx + 4.5f, cy - 9.5f, cx + 5, cy - 4}), bodyDark);
    Eye(im, cx + 2.5f, cy - 0.5f, 2.2f);
    Eye(im, cx + 6.0f, cy - 0.5f, 2.0f);
    Fill(im, Box(cx + 3, cy + 3, cx + 6, cy + 3.8f), pal::Ink);
    // the bomb held over the head with both arms
    float by = 10.0f + bob + std::sin(p * 2) * 0.5f;
    // The hands are tied to the bomb's height, so the arms stretch and shrink as it sways.
    Fill(im, Capsule(cx - 6, cy - 1, cx - 5, by + 3, 1.2f), bodyDark);
    Fill(im, Capsule(cx + 6, cy - 1, cx + 5, by + 3, 1.2f), bodyDark);
    Bomb(im, cx, by, 6.0f, false, false);
    Outline(im, pal::Ink);
    return im;
}

Image LitBomb(bool flash)
{
    Image im(S, S);
    // The body ends at 21.5 + 8 = 29.5, close to the ground row, and the larger spark reaches up
    // to 2.5, so both stay inside the cell.
    Bomb(im, 15, 21.5f, 8.0f, true, flash);
    Outline(im, pal::Ink);
    return im;
}

// ---- ground ------------------------------------------------------------------------------------------

// The game tints the ground with (80, 255, 80): red and blue reach the screen at under a third.
// So a tile is designed in on-screen colours (red and blue at most 80) and then has its red and
// blue lifted by the inverse of the tint; drawn tinted it shows the intended grass and soil.
constexpr float kGroundTintRB = 80.0f / 255.0f;

// Gives the same colour as Rgb; it marks values chosen as they should look after the tint. Red and
// blue above 80 would be clipped by UndoGroundTint and come out darker than written.
RGBA Shown(int r, int g, int b) { return Rgb(r, g, b); }

// Divides out the tint: a red of 52 becomes 52 / 80 = 0.65 of full, and the tint brings it back to
// 52. Green is left alone because the tint passes it in full. Running it twice would lift the
// colours twice.
void UndoGroundTint(Image& im)
{
    for (RGBA& c : im.px) {
        c.r = std::min(1.0f, c.r / kGroundTintRB);
        c.b = std::min(1.0f, c.b / kGroundTintRB);
    }
}

Image GroundTile(int variant)
{
    Image im(S, S);
    // The seed depends on the variant alone, so each variant gets its own stones, roots and grass
    // edge.
    Rng rng(0x6A0D + variant * 977);
    const RGBA grassLight = Shown(78, 244, 66), grass = Shown(52, 198, 48), grassDark = Shown(26, 130, 40);
    const RGBA soil = Shown(74, 52, 38), soilDark = Shown(42, 28, 26), soilLight = Shown(80, 64, 44);
    const RGBA stone = Shown(62, 66, 72), stoneDark = Shown(34, 34, 44), stoneLight = Shown(80, 96, 80);
    // soil in strata, darker with depth
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            float t = y / float(S);
            RGBA c = Mix(soil, soilDark, t * 0.75f);
            // The sine shifts the rows by at most one pixel, which makes the strata wavy; the
            // variant slides the wave sideways. Each run of seven rows has one dark and one light
            // line.
            int band = (y + int(std::sin((x + variant * 5) * 0.35f) * 1.5f)) % 7;
            if (band == 0) c = Mix(c, soilDark, 0.5f);
            if (band == 3) c = Mix(c, soilLight, 0.35f);
            im.At(x, y) = c;
        }
    // stones and pebbles
    for (int i = 0; i < 4; i++) {
        float x = rng.Range(4, 28), y = rng.Range(12, 28), r = rng.Range(1.5f, 3.2f);
        // An ellipse slightly larger and lower than the stone, minus the stone itself, leaves a
        // dark rim that is thickest underneath.
        Fill(im, Minus(Ellipse(x, y + 0.6f, r * 1.3f + 0.8f, r + 0.8f), Ellipse(x, y, r * 1.3f, r)), soilDark);
        Fill(im, Ellipse(x, y, r * 1.3f, r), BallShade(x, y, r * 1.3f, r, stoneDark, stone, stoneLight, false));
    }
    // a root or two
    for (int i = 0; i < 2; i++) {
        float x = rng.Range(3, 29);
        Fill(im, Capsule(x, 7, x + rng.Range(-4, 4), rng.Range(11, 16), 0.6f), Shown(64, 44, 30));
    }
    // grass cap with hanging blades; the same height at both edges so neighbours meet cleanly
    for (int x = 0; x < S; x++) {
        // Inner columns end at row 4, 5 or 6, while both outer columns are fixed at 5.
        int edge = (x == 0 || x == S - 1) ? 5 : 4 + int(rng.Next() % 3);
        for (int y = 0; y <= edge; y++) {
            RGBA c = y == 0 ? grassLight : (y == edge ? grassDark : grass);
            if (y == 1 && (x + variant) % 5 == 0) c = grassLight;
            im.At(x, y) = c;
        }
        // A dark line directly below the blades separates grass from soil; at most it falls on row
        // 7.
        im.At(x, edge + 1) = Shown(20, 40, 24);
    }
    // tufts poking up out of the grass on some columns
    for (int i = 0; i < 2 + variant % 2; i++) {
        // The start lies between 3 and 28, so the pixel beside it is at most 29 and stays clear of
        // the bevelled columns.
        int fx = 3 + int(rng.Next() % 26);
        // Rows 2 and 3 are within the grass cap, which reaches at least row 4, so these pixels
        // show up as lighter specks on it.
        im.At(fx, 2) = grassLight;
        im.At(fx + 1, 3) = grassLight;
    }
    // column bevel: light on the left, shadow on the right
    for (int y = 0; y < S; y++) {
        // Mixes into what is already painted, so the bevel has to follow the soil, stones and
        // grass.
        im.At(0, y) = Mix(im.At(0, y), Shown(80, 255, 80), 0.12f);
        im.At(S - 1, y) = Mix(im.At(S - 1, y), Shown(10, 12, 16), 0.5f);
        im.At(S - 2, y) = Mix(im.At(S - 2, y), Shown(10, 12, 16), 0.18f);
    }
    // Must stay the last step: everything above is in on-screen colours, and anything painted
    // later would be tinted without being corrected.
    UndoGroundTint(im);
    return im;
}

}  // namespace

// Builds a sheet of 6 by 6 cells. The frame constants decide where a picture goes, so a frame
// number of 36 or more would fall below the sheet.
Image MakeGfx()
{
    const int across = 6;
    Image sheet(across * S, 6 * S);
    for (int f = FramePlayerWalk; f < FramePlayerWalk + FramePlayerWalkSteps; f++) Place(sheet, PlayerSprite(f), f, across, S);
    Place(sheet, PlayerSprite(FramePlayerAir), FramePlayerAir, across, S);
    // The walker functions take a step counted from 0; the base constant is added only for the
    // position in the sheet.
    for (int f = 0; f < EnemyWalkSteps; f++) Place(sheet, Gloomcap(f, false), FrameWalker + f, across, S);
    for (int f = 0; f < EnemyWalkSteps; f++) Place(sheet, Shellback(f), FrameShellWalker + f, across, S);
    for (int f = 0; f < EnemyWalkSteps; f++) Place(sheet, BombCarrier(f), FrameBombWalker + f, across, S);
    for (int f = 0; f < FrameGroundTiles; f++) Place(sheet, GroundTile(f), FrameGround + f, across, S);
    // Reuses step 0 of the walker with the knocked flag, which stills the feet and crosses the
    // eyes.
    Place(sheet, Gloomcap(0, true), FrameKnockedOut, across, S);
    Place(sheet, LoneShell(), FrameShell, across, S);
    Place(sheet, LitBomb(false), FrameLitBomb, across, S);
    Place(sheet, LitBomb(true), FrameLitBombFlash, across, S);
    return sheet;
}

// ---- shield glow ---------------------------------------------------------------------------------
// Drawn stretched to 1.5 x 3 around the hero at half alpha, two frames over each other, so each
// frame is a round soft halo whose sparkles sit at different places.

Image MakeGfxB()
{
    Image sheet(5 * S, S);
    for (int f = 0; f < 5; f++) {
        Image im(S, S);
        // Swings the strength between about 0.7 and 1 over the five frames and closes the loop
        // smoothly.
        float pulse = 0.85f + 0.15f * std::cos(f / 5.0f * 2 * kPi);
        for (int y = 0; y < S; y++)
            for (int x = 0; x < S; x++) {
                float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
                // Distance as a share of a 14.5 pixel radius; pixels beyond 1 stay clear, so the
                // halo never touches the edge of its cell.
                float d = std::sqrt(dx * dx + dy * dy) / 14.5f;
                if (d > 1) continue;
                // A bell curve that peaks at 0.82 of the radius, about 12 pixels out, and forms
                // the bright ring. It also drives the colour, from blue towards near white.
                float rim = std::exp(-(d - 0.82f) * (d - 0.82f) / 0.012f);
                float inner = 0.22f * d * d;
                float a = std::clamp((rim * 0.95f + inner) * pulse, 0.0f, 1.0f);
                if (a < 0.02f) continue;
                im.At(x, y) = WithAlpha(Mix(Rgb(90, 200, 255), Rgb(230, 255, 255), rim), a);
            }
        for (int k = 0; k < 3; k++) {
            // The three sparkles stand 120 degrees apart and advance 24 degrees a frame. Five
            // frames make 120, so each one arrives where its neighbour began and the loop shows no
            // jump.
            float ang = Deg(f * 24.0f + k * 120.0f);
            float sx = 16 + std::sin(ang) * 11.5f, sy = 16 - std::cos(ang) * 11.5f;
            // A star 11.5 pixels out with points of 3.5 reaches 15 from the centre, just inside
            // the 16 available.
            Fill(im, Star(sx, sy, 3.5f, 1.0f, 4, f * 9.0f), pal::White, 2);
        }
        Blit(sheet, im, f * S, 0);
    }
    return sheet;
}

// ---- trees ---------------------------------------------------------------------------------------------
// Background silhouettes drawn eight times enlarged behind the play field: muted blue-greens,
// slightly see-through so the sky colour of the combo shows through them.

namespace {

constexpr int T = 64;
const RGBA kLeafDark = Rgb(18, 50, 54), kLeaf = Rgb(28, 70, 66), kLeafLight = Rgb(46, 96, 80);
const RGBA kBark = Rgb(34, 28, 44), kBarkLight = Rgb(54, 44, 62);

// Tapers from half-width w at the foot of the cell to 0.6 w at the top. Callers paint it before
// the leaves, which hide its upper end.
void Trunk(Image& im, float x, float top, float w)
{
    Fill(im, Polygon({x - w, 64, x - w * 0.6f, top, x + w * 0.6f, top, x + w, 64}), kBark);
    Fill(im, Box(x - w * 0.5f, top, x - w * 0.5f + 1, 63), kBarkLight);
}

void Puff(Image& im, float x, float y, float r)
{
    Fill(im, Disc(x, y, r), BallShade(x, y, r, r, kLeafDark, kLeaf, kLeafLight, false));
}

Image Tree(int kind)
{
    Image im(T, T);
    // Used by the mushroom's spots alone; the other kinds are fixed drawings.
    Rng rng(0x7EE5 + kind * 131);
    switch (kind) {
    case 0:  // round oak
        Trunk(im, 32, 36, 4);
        Puff(im, 22, 30, 12);
        Puff(im, 42, 30, 12);
        // The top puff comes last so that it overlaps the two side puffs.
        Puff(im, 32, 20, 15);
        break;
    case 1:  // pine
        Trunk(im, 32, 50, 3);
        for (int i = 0; i < 4; i++) {
            // From the bottom up the tiers stand at 54, 43, 32 and 21 with half-widths 20, 16, 12
            // and 8. Each is 16 tall but only 11 above the last, so neighbours overlap by 5 rows
            // and the trunk does not show between them.
            float y = 54 - i * 11, w = 20 - i * 4;
            Fill(im, Polygon({32 - w, y, 32, y - 16, 32 + w, y}), i % 2 ? kLeaf : kLeafDark);
            Fill(im, Polygon({32 - w * 0.2f, y - 2, 32, y - 14, 32 - w * 0.7f, y - 2}), kLeafLight);
        }
        break;
    case 2:  // birch
        Fill(im, Polygon({29, 64, 30, 24, 34, 24, 35, 64}), Rgb(96, 100, 114));
        for (int y = 28; y < 64; y += 7) Fill(im, Box(30, y, 33, y + 1), kBark);
        Puff(im, 32, 20, 11);
        Puff(im, 24, 26, 8);
        Puff(im, 40, 25, 8);
        break;
    case 3:  // palm
        Fill(im, Capsule(30, 64, 36, 18, 2.5f), kBark);
        for (int y = 22; y < 64; y += 5) Fill(im, Box(30, y, 36, y + 1), kBarkLight);
        for (int i = 0; i < 6; i++) {
            // Fans the six fronds from -100 to 100 degrees; the same angle both places a frond and
            // tilts it.
            float a = Deg(-100 + i * 40.0f);
            Fill(im, Ellipse(36 + std::cos(a) * 11, 17 + std::sin(a) * 7, 12, 3.2f, i * 40.0f - 100), i % 2 ? kLeaf : kLeafDark);
        }
        // Covers the point where the fronds meet at the top of the trunk.
        Puff(im, 36, 17, 3.5f);
        break;
    case 4:  // bush pair
        Trunk(im, 24, 46, 2.5f);
        Trunk(im, 42, 40, 3);
        Puff(im, 22, 40, 10);
        Puff(im, 42, 32, 13);
        Puff(im, 32, 46, 9);
        break;
    case 5:  // cypress
        Trunk(im, 32, 54, 2.5f);
        Fill(im, Ellipse(32, 30, 9, 27), BallShade(32, 30, 9, 27, kLeafDark, kLeaf, kLeafLight, false));
        break;
    case 6: {  // giant mushroom
        Fill(im, Polygon({28, 64, 29, 28, 35, 28, 36, 64}), Rgb(86, 80, 100));
        // The box keeps only the upper half of the ellipse, giving the cap a flat underside at row
        // 30.
        Shape cap = Intersect(Ellipse(32, 30, 26, 20), Box(0, 0, 64, 30));
        Fill(im, cap, BallShade(32, 22, 26, 14, Rgb(44, 30, 66), Rgb(64, 44, 86), Rgb(86, 62, 106), false));
        for (int i = 0; i < 5; i++) Fill(im, Intersect(Disc(rng.Range(12, 52), rng.Range(14, 27), rng.Range(2, 3.5f)), cap), Rgb(104, 90, 124));
        break;
    }
    case 7:  // willow
        Trunk(im, 32, 30, 3.5f);
        Puff(im, 32, 22, 16);
        for (int i = 0; i < 9; i++) {
            float x = 18 + i * 3.5f;
            // Strand 4 hangs straight and the others lean outwards by 0.6 pixels per place from
            // it. The lengths cycle through 40, 44 and 48 for a ragged hem.
            Fill(im, Capsule(x, 24, x + (i - 4) * 0.6f, 40 + (i % 3) * 4.0f, 1.6f), i % 2 ? kLeaf : kLeafDark);
        }
        break;
    default:  // cloud tree
        Trunk(im, 32, 44, 3);
        Puff(im, 32, 36, 9);
        Puff(im, 24, 24, 9);
        Puff(im, 40, 22, 10);
        Puff(im, 32, 12, 9);
        break;
    }
    // Sets one alpha for all painted pixels after the drawing is done. Painting with see-through
    // colours instead would make overlapping leaves and trunk denser than the rest.
    for (auto& c : im.px)
        if (c.a > 0) c.a = 0.62f;
    return im;
}

}  // namespace

Image MakeTrees()
{
    Image sheet(3 * T, 3 * T);
    // Nine cells take kinds 0 to 8; the last one reaches the default case in Tree.
    for (int k = 0; k < 9; k++) Blit(sheet, Tree(k), (k % 3) * T, (k / 3) * T);
    return sheet;
}

// ---- particles ------------------------------------------------------------------------------------------
// White shapes with a grey core shadow: the game tints them by hue. Row = shape family, column = a
// turned and resized variant, so a burst of one row still looks lively.

Image MakeParticles()
{
    Image sheet(12 * S, 12 * S);
    for (int row = 0; row < 12; row++)
        for (int col = 0; col < 12; col++) {
            Image im(S, S);
            // As 7 and 12 share no factor, the twelve columns get twelve different sizes from 0.62
            // to 1 in shuffled order: column 1 gives 0.86 and column 5 the full 1.
            float k = 0.62f + 0.38f * ((col * 7) % 12) / 11.0f;  // size
            float rot = col * 30.0f;
            float c = 16;
            Shape s;
            switch (row) {
            case 0: s = Disc(c, c, 9 * k); break;
            // A four-pointed star looks the same after 90 degrees, so the turn is quartered to
            // steps of 7.5; steps of 30 would repeat after three columns.
            case 1: s = Star(c, c, 14 * k, 3.2f * k, 4, rot / 4); break;
            case 2: s = Star(c, c, 13 * k, 5.5f * k, 5, rot); break;
            case 3: s = Ring(c, c, 12 * k, 7.5f * k); break;
            case 4: s = Polygon({c, c - 13 * k, c + 8 * k, c, c, c + 13 * k, c - 8 * k, c}); break;
            case 5: s = Union(Box(c - 11 * k, c - 3 * k, c + 11 * k, c + 3 * k), Box(c - 3 * k, c - 11 * k, c + 3 * k, c + 11 * k)); break;
            case 6: s = Union(Union(Disc(c - 5 * k, c - 3 * k, 6 * k), Disc(c + 5 * k, c - 3 * k, 6 * k)),
                              Polygon({c - 10.6f * k, c, c + 10.6f * k, c, c, c + 12 * k}));
                break;
            case 7: s = Polygon({c, c - 12 * k, c + 10 * k, c + 8 * k, c - 10 * k, c + 8 * k}); break;
            case 8: s = Ellipse(c, c, 11 * k, 4.5f * k, rot); break;
            case 9: s = Capsule(c - 12 * k, c, c + 12 * k, c, 2.6f * k); break;
            case 10: s = Minus(Disc(c, c, 11 * k), Disc(c + 5 * k, c - 4 * k, 9 * k)); break;
            default:
                s = Union(Union(Disc(c - 6 * k, c + 4 * k, 4 * k), Disc(c + 6 * k, c + 3 * k, 3.2f * k)), Disc(c, c - 6 * k, 3.6f * k));
                break;
            }
            // Picks rows 4, 6, 7, 10 and 11. Discs and rings need no turning, rows 1, 2 and 8
            // already take the angle, and rows 5 and 9 get the same treatment in the next branch.
            if (row >= 4 && row != 5 && row != 8 && row != 9) {
                // turn the shapes that have no rotation of their own
                float a = Deg(rot), ca = std::cos(a), sa = std::sin(a);
                Shape base = s;
                // Captures by value because the new shape is called after this block's variables
                // are gone.
                s = [=](float x, float y) {
                    float dx = x - c, dy = y - c;
                    return base(c + dx * ca + dy * sa, c - dx * sa + dy * ca);
                };
            } else if (row == 5 || row == 9) {
                float a = Deg(rot), ca = std::cos(a), sa = std::sin(a);
                Shape base = s;
                s = [=](float x, float y) {
                    float dx = x - c, dy = y - c;
                    // Turning the sample point backwards turns the shape forwards. In row 9 at 90
                    // degrees, the point 10 below the centre is looked up 10 to its right, which
                    // lies on the level bar, so the bar appears upright.
                    return base(c + dx * ca + dy * sa, c - dx * sa + dy * ca);
                };
            }
            // soft halo, then the shape with a bright centre
            Image glow(S, S);
            // This image serves just as a coverage mask; its alpha is blurred below and its colour
            // is never read.
            Fill(glow, s, Rgb(255, 255, 255, 1.0f), 4);
            for (int y = 0; y < S; y++)
                for (int x = 0; x < S; x++) {
                    // Adds up the alpha of the 5 by 5 block round the pixel, so the halo reaches
                    // two pixels beyond the shape. A full block of 25 would give 0.6, but the cap
                    // of 0.35 is already met at about 15.
                    float m = 0;
                    for (int dy = -2; dy <= 2; dy++)
                        for (int dx = -2; dx <= 2; dx++) m += glow.Get(x + dx, y + dy).a;
                    if (m > 0) im.At(x, y) = WithAlpha(pal::White, std::min(0.35f, m / 25.0f * 0.6f));
                }
            // Painted over the halo, so the faint white remains visible just outside the shape.
            Fill(im, s, [&](float x, float y) {
                // Distance is measured against the variant's own size, so small and large ones
                // shade alike from white to grey.
                float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / (13 * k);
                return Mix(pal::White, Rgb(196, 196, 196), std::clamp(d, 0.0f, 1.0f));
            }, 4);
            Blit(sheet, im, col * S, row * S);
        }
    return sheet;
}

}  // namespace assetgen

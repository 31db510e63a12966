// The draw state and the records that drawing calls append: setters and their clamps, the palette
// and HSV colours, blend records, shape geometry, image and text records, the hand-over with its
// statistics line, the list's capacity, and the Button query. No window: nothing is rendered.
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Fixture for the tests below, which drive the global ThisGame and read the effects back from the
// global ASys: setters show up in ASys.DrawSet, drawing calls in ASys.Draw with ASys.DrawTo as the
// record count. Both objects outlive a test, so SetUp has to bring them back to a known state.
class DrawRecordsTest : public ::testing::Test {
protected:
    // The 800 by 450 canvas fixes the numbers expected further down: records hold positions
    // relative to the canvas centre, so 400 and 225 are subtracted from what a test passes in.
    // ResetDraw comes last so that a test starts from default colour, size and rotation whatever
    // the previous one left.
    void SetUp() override
    {
        ASys.SysInitDrawState();
        ASys.SysInitImages();
        ASys.DrawTo = 0;
        ASys.CurBlend = BlendNormal;
        ASys.DrawDropped = 0;
        TestSupport::SetCanvas(800, 450);
        ThisGame.ShowStats = 0;
        ThisGame.OverscanAmount = 0;
        ThisGame.ResetDraw();
    }
    // Records lie end to end in one array of doubles, so record i starts RecordSlots doubles after
    // record i - 1. The pointer looks into the live list without checking DrawTo; assert the count
    // first, or values from an earlier row may be read.
    static const double* Rec(int i) { return ASys.Draw + i * ZARNSys::RecordSlots; }
    // Returns a copy of the first eight state slots, so later setter calls cannot change what was
    // captured.
    static std::vector<float> Colours()
    {
        return std::vector<float>(ASys.DrawSet, ASys.DrawSet + 8);
    }
};

// Alpha first, then red, green, blue; colour 1 then colour 2.
using Eight = std::vector<float>;

// Alpha is given as 0 to 1 but stored as 0 to 255, so 0.2 becomes 51 and 0.5 becomes 127.5. In the
// gradient row the first colour given, 10, 20, 30, lands in entries 4 to 7, while the second lands
// in entries 0 to 3 with 600 and alpha 2 both cut to 255.
TEST_F(DrawRecordsTest, ColourSettersClampAndFillBothColours)
{
    // The setters are lambdas without captures, which works because they act on the global
    // ThisGame. A new case needs just a name, the calls and the eight expected entries.
    struct Row {
        const char* name;
        std::function<void()> set;
        Eight expect;
    } rows[] = {
        {"SetCol clamps, keeps alphas", [] { ThisGame.SetAlpha(0.2f); ThisGame.SetCol(300, -5, 128); },
         {51, 255, 0, 128, 51, 255, 0, 128}},
        {"SetCol with alpha", [] { ThisGame.SetCol(0, 0, 0, 0.5f); }, {127.5, 0, 0, 0, 127.5, 0, 0, 0}},
        {"SetCol alpha clamps", [] { ThisGame.SetCol(1, 2, 3, 7); }, {255, 1, 2, 3, 255, 1, 2, 3}},
        {"SetGradient: first colour is colour 2", [] { ThisGame.SetGradient(10, 20, 30, 0.5f, 40, 50, 600, 2); },
         {255, 40, 50, 255, 127.5, 10, 20, 30}},
        {"SetAlpha below 0", [] { ThisGame.SetAlpha(-1); }, {0, 255, 255, 255, 0, 255, 255, 255}},
        {"Alpha above 1", [] { ThisGame.SetCol(9, 9, 9, 0); ThisGame.Alpha(2); }, {255, 9, 9, 9, 255, 9, 9, 9}},
        {"Ink(12) orange", [] { ThisGame.Ink(12); }, {255, 255, 128, 0, 255, 255, 128, 0}},
        {"Ink(7)", [] { ThisGame.Ink(7); }, {255, 180, 0, 255, 255, 180, 0, 255}},
        {"Ink(-3) white", [] { ThisGame.SetCol(0, 0, 0, 0); ThisGame.Ink(-3); }, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"Ink(-10) black", [] { ThisGame.Ink(-10); }, {255, 0, 0, 0, 255, 0, 0, 0}},
        {"InkRot(0) red", [] { ThisGame.InkRot(0); }, {255, 255, 0, 0, 255, 255, 0, 0}},
        {"InkRot(120) green", [] { ThisGame.InkRot(120); }, {255, 0, 255, 0, 255, 0, 255, 0}},
        {"InkRot(240) blue", [] { ThisGame.InkRot(240); }, {255, 0, 0, 255, 255, 0, 0, 255}},
        {"InkRot(360) red", [] { ThisGame.InkRot(360); }, {255, 255, 0, 0, 255, 255, 0, 0}},
        {"InkRot(30) between", [] { ThisGame.InkRot(30); }, {255, 255, 127.5, 0, 255, 255, 127.5, 0}},
        {"InkRot(NaN) takes hue 0", [] { ThisGame.InkRot(std::nanf("")); }, {255, 255, 0, 0, 255, 255, 0, 0}},
        {"InkRot(-60) negative sector", [] { ThisGame.InkRot(-60); }, {255, 255, 0, 255, 255, 255, 0, 255}},
        {"InkRot(h, 0) grey", [] { ThisGame.InkRot(77, 0, 0.5f); }, {255, 127.5, 127.5, 127.5, 255, 127.5, 127.5, 127.5}},
        {"HSV value above 1 clamps", [] { ThisGame.HSV2RGB(0, 1, 2); }, {255, 255, 0, 0, 255, 255, 0, 0}},
    };
    for (const Row& r : rows) {
        // Rows depend on this reset: "SetAlpha below 0" expects the white that ResetDraw leaves,
        // not the colour of the row before it.
        ThisGame.ResetDraw();
        r.set();
        Eight got = Colours();
        for (int i = 0; i < 8; i++) EXPECT_NEAR(got[i], r.expect[i], 1e-3) << r.name << ", entry " << i;
    }
}

// Each row checks one slot of the draw state. Thickness is stored halved, so SetLineThickness(4)
// gives 2 and the floor of 0.025 stands for a thickness of 0.05. Height is stored negative, so a y
// scale of 3 turns -400 into -1200. SetDepth with one argument also fills the second depth slot,
// 32.
TEST_F(DrawRecordsTest, SizeRotationThicknessDepthSmoothing)
{
    struct Row {
        const char* name;
        std::function<void()> set;
        int index;
        float expect;
    } rows[] = {
        {"ResetDraw width", [] {}, 11, 400},
        {"ResetDraw height is negative", [] {}, 12, -400},
        {"ResetDraw half-thickness", [] {}, 9, 0.5f},
        {"ResetDraw depth", [] {}, 31, 0.5f},
        {"SetSize(2)", [] { ThisGame.SetSize(2); }, 12, -800},
        {"SetSize(2, 3) x", [] { ThisGame.SetSize(2, 3); }, 11, 800},
        {"SetSize(2, 3) y", [] { ThisGame.SetSize(2, 3); }, 12, -1200},
        {"SetRot", [] { ThisGame.SetRot(33); }, 8, 33},
        {"SetLineThickness(0) raised", [] { ThisGame.SetLineThickness(0); }, 9, 0.025f},
        {"SetLineThickness(4)", [] { ThisGame.SetLineThickness(4); }, 9, 2},
        {"Width", [] { ThisGame.Width(3); }, 9, 1.5f},
        {"Thick", [] { ThisGame.Thick(5); }, 9, 2.5f},
        {"SetLineWidth", [] { ThisGame.SetLineWidth(1); }, 9, 0.5f},
        {"SetLineThick", [] { ThisGame.SetLineThick(0.01f); }, 9, 0.025f},
        {"SetDepth(d)", [] { ThisGame.SetDepth(0.3f); }, 32, 0.3f},
        {"Depth(a, b)", [] { ThisGame.Depth(1, 2); }, 32, 2},
        {"Smooth", [] { ThisGame.Smooth(1); }, 49, 1},
        {"SetSmooth", [] { ThisGame.SetSmooth(3); }, 49, 3},
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        r.set();
        EXPECT_FLOAT_EQ(ASys.DrawSet[r.index], r.expect) << r.name;
    }
    // Slot 31 now holds 7, so the 0 read below comes from GetCol's range check and not from an
    // empty slot. An index below the range gives 0 in the same way.
    ThisGame.SetDepth(7, 8);
    EXPECT_EQ(ThisGame.GetCol(31), 0) << "the depth pair is stored past GetCol's range";
    EXPECT_EQ(ThisGame.GetCol(-1), 0);
    // Red sits in slot 1 because alpha takes slot 0.
    ThisGame.SetCol(12, 0, 0);
    EXPECT_EQ(ThisGame.GetCol(1), 12);
    EXPECT_EQ(ThisGame.GetCol(30), 0);
}

// The clear colour takes seven neighbouring slots: three for the colour now on screen, three for
// the target and one divisor. CLS and SetCLS write both colours and set the divisor to 1, while
// FadeCLS leaves the current colour alone.
TEST_F(DrawRecordsTest, ClearColourSetters)
{
    float* d = ASys.DrawSet;
    ThisGame.CLS(300, -1, 20);
    // The end of the range is one past the divisor, so the copy covers seven slots. This and the
    // similar checks below rely on those slots staying adjacent and in this order.
    EXPECT_EQ(std::vector<float>(d + DrawSlot::ClearNow, d + DrawSlot::ClearDivisor + 1), (std::vector<float>{255, 0, 20, 255, 0, 20, 1}));
    ThisGame.FadeCLS(0, 0, 400, 0.5f);
    EXPECT_EQ(std::vector<float>(d + DrawSlot::ClearNow, d + DrawSlot::ClearDivisor + 1), (std::vector<float>{255, 0, 20, 0, 0, 255, 1}))
        << "fading keeps the colour on screen and a divisor below 1 becomes 1";
    ThisGame.FadeCLS(0, 0, 0, 10);
    EXPECT_EQ(d[DrawSlot::ClearDivisor], 10);
    ThisGame.SetCLS(1, 2, 3);
    EXPECT_EQ(std::vector<float>(d + DrawSlot::ClearNow, d + DrawSlot::ClearDivisor + 1), (std::vector<float>{1, 2, 3, 1, 2, 3, 1}));
    // The three channels follow a sine 120 degrees apart. Around 64 with a swing of 64, red gets
    // sin 0 and stays at 64, green gets sin 120 and rises to about 119.4, and blue gets sin 240
    // and falls to about 8.6.
    ThisGame.SetCLSRot(0, 0, 64);
    EXPECT_NEAR(d[DrawSlot::ClearNow], 64, 1e-3);
    EXPECT_NEAR(d[DrawSlot::ClearNow + 1], 64 + 64 * 0.8660254, 1e-2);
    EXPECT_NEAR(d[DrawSlot::ClearNow + 2], 64 - 64 * 0.8660254, 1e-2);
    // Target and current colour are equal, so no fade starts by itself at the next render.
    EXPECT_EQ(d[DrawSlot::ClearTarget], d[DrawSlot::ClearNow]);
    ThisGame.SetCLSRot(90, 100, 200);  // red would be 300: clamped
    EXPECT_EQ(d[DrawSlot::ClearNow], 255);
}

// Eased every render, also without a window.
TEST_F(DrawRecordsTest, ClearColourEasesOncePerRender)
{
    // CLS sets current colour and target to white; FadeCLS then moves just the target to black.
    // The order matters, since a CLS after the fade call would overwrite the target.
    ThisGame.CLS(255, 255, 255);
    ThisGame.FadeCLS(0, 0, 0, 10);
    std::vector<float> seen;
    for (int i = 0; i < 3; i++) {
        ASys.RenderSys(0);
        seen.push_back(ASys.DrawSet[DrawSlot::ClearNow]);
    }
    // A render moves the colour by the remaining distance over the divisor: 255 - 25.5 = 229.5,
    // then 229.5 - 22.95 = 206.55, then 206.55 - 20.655 = 185.895. The steps shrink, so a second
    // easing in the same render would show up here.
    EXPECT_NEAR(seen[0], 229.5, 1e-3);
    EXPECT_NEAR(seen[1], 206.55, 1e-3);
    EXPECT_NEAR(seen[2], 185.895, 1e-3);
    ThisGame.FadeCLS(0, 0, 0, 0.5f);
    ASys.RenderSys(0);
    EXPECT_EQ(ASys.DrawSet[DrawSlot::ClearNow], 0) << "divisor 1 jumps at the next render";

    // A divisor that is not a number becomes 1; one never set (0) jumps instead of dividing by it.
    ThisGame.FadeCLS(0, 0, 0, std::nanf(""));
    EXPECT_EQ(ASys.DrawSet[DrawSlot::ClearDivisor], 1);
    ThisGame.CLS(255, 255, 255);
    ThisGame.FadeCLS(0, 0, 0, 10);
    // Written straight into the slot because FadeCLS raises a divisor below 1 to 1, so the setter
    // cannot produce this state.
    ASys.DrawSet[DrawSlot::ClearDivisor] = 0;
    ASys.RenderSys(0);
    EXPECT_EQ(ASys.DrawSet[DrawSlot::ClearNow], 0);
}

// CurBlend remembers the mode in force, and SetBlend appends a record just when the mode differs
// from it. Going back to normal after additive therefore does need a record, while repeating
// additive does not.
TEST_F(DrawRecordsTest, BlendRecordsAreNeverRedundant)
{
    ThisGame.SetBlend(BlendNormal);
    EXPECT_EQ(ASys.DrawTo, 0) << "the normal mode right after a hand-over";
    ThisGame.SetBlend(BlendAdditive);
    ThisGame.SetBlend(BlendAdditive);
    ASSERT_EQ(ASys.DrawTo, 1);
    EXPECT_EQ(Rec(0)[RecordSlot::Kind], KindBlend);
    EXPECT_EQ(Rec(0)[RecordSlot::BlendMode], BlendAdditive);
    ThisGame.SetBlend(BlendNormal);
    EXPECT_EQ(ASys.DrawTo, 2);
    // Leaves a mode other than normal in force, to show that BufferGame puts CurBlend back to
    // normal along with emptying the list. Without that, the next frame's first SetBlend would be
    // compared with a stale mode.
    ThisGame.SetBlend(BlendScreen);
    ThisGame.BufferGame();
    EXPECT_EQ(ASys.CurBlend, BlendNormal);
    EXPECT_EQ(ASys.DrawTo, 0);
    ThisGame.SetBlend(1);
    EXPECT_EQ(ASys.DrawTo, 0);
}

// A record takes a copy of the draw state at the time of the call, so later setters do not affect
// it.
TEST_F(DrawRecordsTest, EveryRecordCarriesTheStateStamp)
{
    ThisGame.SetGradient(1, 2, 3, 0.2f, 4, 5, 6, 0.4f);
    ThisGame.SetRot(12);
    ThisGame.SetLineThickness(3);
    ThisGame.SetDepth(0.25f, 0.75f);
    ThisGame.Rect(0, 0, 1, 1);
    const double* r = Rec(0);
    // The second gradient colour comes first, with alpha 0.4 * 255 = 102, then the first with 0.2
    // * 255 = 51. Rotation 12 follows, then thickness 3 halved to 1.5, and after one zero the
    // depth pair.
    const double expect[16] = {102, 4, 5, 6, 51, 1, 2, 3, 12, 1.5, 0, 0.25, 0.75, 0, 0, 0};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(r[RecordSlot::Colour1 + i], expect[i], 1e-4) << "slot " << RecordSlot::Colour1 + i;
}

// Centred shapes store their middle, and the _UL forms first turn the corner into a middle: a 10
// by 4 box at 0,0 has its middle at 5,2, stored as -395,-223. Quads, triangles and lines store
// corner points instead. A radius is doubled and then scaled, so radius 5 at size 2 gives 20.
TEST_F(DrawRecordsTest, ShapeGeometry)
{
    // In the Tri rows the corners sit at 0, 120 and 240 degrees on an ellipse of half-axes 10 and
    // 20: corner 1 is 10 * sin 120 = 8.66 across and -20 * cos 120 = 10 down. Rotation shifts
    // those angles, so at 90 degrees corner 0 lies at 10,0 and the ellipse itself does not turn.
    // Line corners lie half the thickness to either side, and a line of zero length still yields
    // finite corners.
    struct Row {
        const char* name;
        std::function<void()> draw;
        int kind;
        std::vector<double> slots;  // slots 1.. in order
    } rows[] = {
        {"Rect", [] { ThisGame.Rect(100, 50, 20, 10); }, KindRect, {-300, -175, 20, -10}},
        {"Rect square", [] { ThisGame.Rect(400, 225, 6); }, KindRect, {0, 0, 6, -6}},
        {"Plot at size 3", [] { ThisGame.SetSize(3); ThisGame.Plot(400, 225); }, KindRect, {0, 0, 3, -3}},
        {"Circle at size 2", [] { ThisGame.SetSize(2); ThisGame.Circle(0, 0, 5); }, KindOval, {-400, -225, 20, -20}},
        {"Oval", [] { ThisGame.Oval(400, 225, 30, 10); }, KindOval, {0, 0, 30, -10}},
        {"Oval radius", [] { ThisGame.Oval(400, 225, 4); }, KindOval, {0, 0, 8, -8}},
        {"Circle w h", [] { ThisGame.Circle(400, 225, 4, 6); }, KindOval, {0, 0, 4, -6}},
        {"Fan", [] { ThisGame.Fan(400, 225, 10); }, KindFan, {0, 0, 20, -20}},
        {"Rect_UL box 0,0 to 10,4", [] { ThisGame.Rect_UL(0, 0, 10, 4); }, KindRect, {-395, -223, 10, -4}},
        {"Rect_UL square", [] { ThisGame.Rect_UL(0, 0, 6); }, KindRect, {-397, -222, 6, -6}},
        {"Rect_UL offsets unscaled", [] { ThisGame.SetSize(2); ThisGame.Rect_UL(0, 0, 6); }, KindRect, {-397, -222, 12, -12}},
        {"Oval_UL", [] { ThisGame.Oval_UL(0, 0, 10, 4); }, KindOval, {-395, -223, 10, -4}},
        {"Oval_UL radius", [] { ThisGame.Oval_UL(0, 0, 3); }, KindOval, {-397, -222, 6, -6}},
        {"Circle_UL", [] { ThisGame.Circle_UL(1, 1, 2); }, KindOval, {-397, -222, 4, -4}},
        {"Quad", [] { ThisGame.Quad(1, 2, 3, 4, 5, 6, 7, 8); }, KindQuad, {-399, -223, -397, -221, -395, -219, -393, -217}},
        {"FullTri", [] { ThisGame.FullTri(400, 225, 410, 225, 400, 235); }, KindTri, {0, 0, 10, 0, 0, 10}},
        {"Tri: corner 0 on top", [] { ThisGame.Tri(400, 225, 10, 20); }, KindTri, {0, -20, 8.660254, 10, -8.660254, 10}},
        {"Tri rotated 90", [] { ThisGame.SetRot(90); ThisGame.Tri(400, 225, 10, 20); }, KindTri, {10, 0, -5, 17.320508, -5, -17.320508}},
        {"Tri_Fix moves down by h e / 2", [] { ThisGame.Tri_Fix(400, 225, 10, 20, 1); }, KindTri, {0, -10, 8.660254, 20, -8.660254, 20}},
        {"Line, thickness 2", [] { ThisGame.SetLineThickness(2); ThisGame.Line(400, 225, 410, 225); }, KindQuad, {0, 1, 10, 1, 10, -1, 0, -1}},
        {"Line downwards", [] { ThisGame.SetLineThickness(2); ThisGame.Line(400, 225, 400, 235); }, KindQuad, {-1, 0, -1, 10, 1, 10, 1, 0}},
        {"Line of zero length", [] { ThisGame.SetLineThickness(2); ThisGame.Line(400, 225, 400, 225); }, KindQuad, {1, 0, 1, 0, -1, 0, -1, 0}},
        {"Quad ignores size", [] { ThisGame.SetSize(5); ThisGame.Quad(400, 225, 401, 225, 401, 226, 400, 226); }, KindQuad, {0, 0, 1, 0, 1, 1, 0, 1}},
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        // Empties the list so that the row's shape becomes record 0.
        ASys.DrawTo = 0;
        r.draw();
        // Fatal on purpose: if nothing was appended, Rec(0) would still show the previous row's
        // shape.
        ASSERT_EQ(ASys.DrawTo, 1) << r.name;
        EXPECT_EQ(Rec(0)[RecordSlot::Kind], r.kind) << r.name;
        for (size_t i = 0; i < r.slots.size(); i++) EXPECT_NEAR(Rec(0)[RecordSlot::X + i], r.slots[i], 2e-3) << r.name << ", slot " << 1 + i;
    }
}

// These three kinds keep their geometry unrotated and carry the angle in the Rotation slot, unlike
// Tri, whose corners are already turned when stored.
TEST_F(DrawRecordsTest, RotationIsStampedForTheRendererToHonour)
{
    ThisGame.SetRot(45);
    ThisGame.Rect(400, 225, 10, 10);
    ThisGame.Oval(400, 225, 10, 10);
    ThisGame.Fan(400, 225, 10);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Rec(i)[RecordSlot::Rotation], 45) << "record " << i;
}

TEST_F(DrawRecordsTest, ImageRecords)
{
    // Makes slot 5 count as loaded; drawing calls for an image that is not loaded append nothing,
    // as the rows at the end show.
    ThisGame.CreateBuffer(5, 32);
    ThisGame.DrawImg(5, 100, 50, 3);
    ASSERT_EQ(ASys.DrawTo, 1);
    const double* r = Rec(0);
    EXPECT_EQ(std::vector<double>(r, r + 5), (std::vector<double>{11, -300, -175, 400, -400}));
    EXPECT_EQ(r[RecordSlot::ImageNumber], 5);
    EXPECT_EQ(r[RecordSlot::Frame], 3);

    // The scale is 1.5625, so the default width of 400 becomes 625.
    ASys.CanvasImageScale = 800.0f / 512;  // a portrait canvas draws images larger
    ThisGame.DrawImg(5, 0, 0);
    EXPECT_NEAR(Rec(1)[RecordSlot::Width], 625, 1e-3);
    EXPECT_EQ(Rec(1)[RecordSlot::Frame], 0);

    ThisGame.DrawBlur(5, 400, 225, 2);
    EXPECT_EQ(Rec(2)[RecordSlot::Kind], KindImageBlur);
    // The eight corner values move to centre coordinates and fill slots 1 to 8, so 0,0 becomes
    // -400,-225. The last argument is the frame.
    ThisGame.QuadImg(5, 0, 0, 10, 0, 10, 10, 0, 10, 1);
    EXPECT_EQ(std::vector<double>(Rec(3), Rec(3) + 9), (std::vector<double>{12, -400, -225, -390, -225, -390, -215, -400, -215}));
    EXPECT_EQ(Rec(3)[RecordSlot::Frame], 1);
    // The rows below compare against this count of 4, so a wrong count has to stop the test here.
    ASSERT_EQ(ASys.DrawTo, 4);

    // Not loaded, or outside the table: nothing is appended; only DrawBlur and QuadImg say so.
    struct Row {
        const char* name;
        std::function<void()> draw;
        const char* log;
    } rows[] = {
        {"DrawImg unloaded", [] { ThisGame.DrawImg(6, 0, 0); }, ""},
        {"DrawImg -1", [] { ThisGame.DrawImg(-1, 0, 0); }, ""},
        {"DrawImg 105", [] { ThisGame.DrawImg(105, 0, 0); }, ""},
        {"DrawImg 100000", [] { ThisGame.DrawImg(100000, 0, 0, 1, 0.5f); }, ""},
        {"DrawBlur unloaded", [] { ThisGame.DrawBlur(6, 0, 0); }, "Missing Image 6"},
        {"DrawBlur 300", [] { ThisGame.DrawBlur(300, 0, 0); }, ""},
        {"QuadImg unloaded", [] { ThisGame.QuadImg(6, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, "Missing Image 6"},
        {"QuadImg -7", [] { ThisGame.QuadImg(-7, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, ""},
    };
    for (const Row& row : rows) {
        // Googletest allows one stdout capture at a time, so each row must fetch its output before
        // the next one starts capturing.
        testing::internal::CaptureStdout();
        row.draw();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ASys.DrawTo, 4) << row.name;
        // An empty log string means the call must print nothing at all, not that its output is
        // ignored.
        if (*row.log)
            EXPECT_NE(out.find(row.log), std::string::npos) << row.name << ": " << out;
        else
            EXPECT_EQ(out, "") << row.name;
    }
}

// Adds a font slot to the base fixture and a way to read the record list back as glyphs.
class TextRecordsTest : public DrawRecordsTest {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so it is called by name. It must run first,
        // because it initialises the image table that the font slot is then created in.
        DrawRecordsTest::SetUp();
        ThisGame.CreateBuffer(60, 64);  // any loaded slot will do as the font: only records are checked
        ThisGame.SetFont(60);
    }
    // One drawn character in canvas coordinates; the frame is the character code minus 32, so a
    // space is frame 0.
    struct Glyph {
        double x, y;
        int frame;
    };
    static std::vector<Glyph> Glyphs()
    {
        std::vector<Glyph> g;
        // Adding half the canvas size undoes the centring, so a stored x of -295 reads as 105.
        // Every record in the list is taken for a glyph, so nothing else may have been drawn
        // before.
        for (int i = 0; i < ASys.DrawTo; i++) g.push_back({Rec(i)[RecordSlot::X] + rw2, Rec(i)[RecordSlot::Y] + rh2, (int)Rec(i)[RecordSlot::Frame]});
        return g;
    }
};

// A string's width is the sum of its characters' widths times the text size: H is 14 and i is 4,
// so "Hi" gives 18, or 9 at half size. The character rows include both sides of the printable
// range, where code 127 gives -1 and code 31 gives 0.
TEST_F(TextRecordsTest, Widths)
{
    EXPECT_FLOAT_EQ(ThisGame.StringWidth(std::string("Hi")), 18);
    EXPECT_FLOAT_EQ(ThisGame.StringWidth(std::string("")), 0);
    EXPECT_FLOAT_EQ(ThisGame.StringWidth(std::string("A\nB")), 28) << "a line feed has no width";
    EXPECT_FLOAT_EQ(ThisGame.StringWidth(std::string("\xC3\xA9")), 0) << "codes above 127";
    struct Row {
        char c;
        float w;
    } rows[] = {{' ', 14}, {'!', 4}, {'"', 11}, {'0', 15}, {'@', 24}, {'M', 21}, {'W', 21}, {'\\', 14},
                {'`', 4},  {'i', 4}, {'m', 24}, {'|', 4},  {'~', 24}, {'{', 10}, {'\x7f', -1}, {'\x1f', 0}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(ThisGame.CharWidth(r.c), r.w) << "code " << (int)r.c;
    ThisGame.SetSize(0.5f);
    EXPECT_FLOAT_EQ(ThisGame.StringWidth(std::string("Hi")), 9);
}

// A string's first glyph sits 14 times the size after the start, and later ones follow by the
// width of the character before. Centring shifts the start by half the width: 100 - 9 + 14 = 105
// for "Hi"; right alignment shifts it by the full width, giving 96. A single left-aligned
// character is offset by 7 instead. At 90 degrees the same steps run along y.
TEST_F(TextRecordsTest, PenPositions)
{
    struct Row {
        const char* name;
        std::function<void()> draw;
        std::vector<Glyph> expect;
    } rows[] = {
        {"centred", [] { ThisGame.Text(100, 50, std::string("Hi"), AlignCentre); }, {{105, 50, 'H' - 32}, {119, 50, 'i' - 32}}},
        {"left", [] { ThisGame.Text(100, 50, std::string("Hi")); }, {{114, 50, 'H' - 32}, {128, 50, 'i' - 32}}},
        {"right", [] { ThisGame.Text(100, 50, std::string("Hi"), AlignRight); }, {{96, 50, 'H' - 32}, {110, 50, 'i' - 32}}},
        {"half size", [] { ThisGame.SetSize(0.5f); ThisGame.Text(100, 50, std::string("Hi")); },
         {{107, 50, 'H' - 32}, {114, 50, 'i' - 32}}},
        {"rotated 90 walks down", [] { ThisGame.SetRot(90); ThisGame.Text(100, 50, std::string("Hi")); },
         {{100, 64, 'H' - 32}, {100, 78, 'i' - 32}}},
        {"empty", [] { ThisGame.Text(100, 50, std::string("")); }, {}},
        {"line feed stays on the line", [] { ThisGame.Text(0, 0, std::string("A\nB")); },
         {{14, 0, 'A' - 32}, {28, 0, '\n' - 32}, {28, 0, 'B' - 32}}},
        {"int", [] { ThisGame.Text(0, 0, 42); }, {{14, 0, '4' - 32}, {29, 0, '2' - 32}}},
        {"float has six decimals", [] { ThisGame.Text(0, 0, 1.5f); },
         {{14, 0, '1' - 32}, {29, 0, '.' - 32}, {33, 0, '5' - 32}, {48, 0, '0' - 32}, {63, 0, '0' - 32},
          {78, 0, '0' - 32}, {93, 0, '0' - 32}, {108, 0, '0' - 32}}},
        {"char is centred by default", [] { ThisGame.Text(100, 50, 'A'); }, {{92.5, 50, 'A' - 32}}},
        {"char left", [] { ThisGame.Text(100, 50, 'A', AlignLeft); }, {{107, 50, 'A' - 32}}},
        {"char above 127", [] { ThisGame.Text(100, 50, '\xC3', AlignCentre); }, {{107, 50, (int)(signed char)'\xC3' - 32}}},
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        ASys.DrawTo = 0;
        r.draw();
        std::vector<Glyph> got = Glyphs();
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(got.size(), r.expect.size()) << r.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].x, r.expect[i].x, 1e-3) << r.name << ", glyph " << i;
            EXPECT_NEAR(got[i].y, r.expect[i].y, 1e-3) << r.name << ", glyph " << i;
            EXPECT_EQ(got[i].frame, r.expect[i].frame) << r.name << ", glyph " << i;
        }
    }
}

TEST_F(TextRecordsTest, MissingFontDrawsNothing)
{
    // SetUp loaded slot 60 but not 61, so the font number is accepted here and Text then finds no
    // image for it.
    ThisGame.SetFont(61);
    ThisGame.Text(0, 0, std::string("Hello"));
    EXPECT_EQ(ASys.DrawTo, 0);
}

// BufferGame appends the statistics line to the finished frame, hands the list over and empties
// it. The counters start at 59 and the line shows 60, so they are raised before it is written. The
// polygon figure is the previous frame's 7; the new count of 12 replaces it afterwards.
TEST_F(TextRecordsTest, HandOverWithTheStatisticsLine)
{
    ThisGame.Rect(1, 1, 1, 1);
    ThisGame.ShowStats = 1;
    ThisGame.UpdatesPerSecond = 59;
    ThisGame.RendersPerSecond = 59;
    ThisGame.PolysLastFrame = 7;
    ASys.PolyCount = 12;
    // A leftover rotation, there to prove that the statistics line does not inherit the caller's
    // draw state.
    ThisGame.SetRot(30);
    ThisGame.BufferGame();
    EXPECT_EQ(ThisGame.UpdatesPerSecond, 60);
    EXPECT_EQ(ThisGame.RendersPerSecond, 60);
    const std::string line = "Update 60fps - Render 60fps - Polys 7";
    // One record for the rectangle and one per character of the line, spaces included.
    ASSERT_EQ(DrawToRT, 1 + (int)line.size());
    // Skips the rectangle: a record is 30 doubles long, so the line's first glyph is record 1.
    const double* first = DrawR + 30;
    EXPECT_EQ(first[RecordSlot::Frame], 'U' - 32);
    EXPECT_NEAR(first[RecordSlot::X] + rw2, 8 + 7, 1e-3) << "left-aligned at 8, half size";
    EXPECT_NEAR(first[RecordSlot::Y] + rh2, 450 - 8, 1e-3) << "the bottom of the canvas";
    EXPECT_EQ(first[RecordSlot::Width], 200) << "text size 0.5";
    EXPECT_EQ(first[RecordSlot::Rotation], 0) << "the draw state was reset";
    EXPECT_EQ(ThisGame.PolysLastFrame, 12);
    EXPECT_EQ(ASys.DrawTo, 0);

    iBump = 1;  // a very tall window keeps the line above the bottom strip
    ThisGame.BufferGame();
    // Nothing was drawn since the last hand-over, so the statistics line now starts at record 0.
    EXPECT_NEAR(DrawR[RecordSlot::Y] + rh2, 450 - 40, 1e-3);
    ThisGame.ShowStats = 0;
}

TEST_F(DrawRecordsTest, AFullListDropsTheRestAndSaysSoOncePerFrame)
{
    testing::internal::CaptureStdout();
    // Overfills the list by 100 rectangles; the blend call after it is refused too, which makes
    // the 101 in the message.
    for (int i = 0; i < ZARNSys::DrawCapacity + 100; i++) ThisGame.Rect(1, 1, 1, 1);
    ThisGame.SetBlend(2);
    EXPECT_EQ(ASys.DrawTo, 16666);
    EXPECT_EQ(ASys.CurBlend, 1) << "a dropped blend record does not change the mode";
    ThisGame.BufferGame();
    EXPECT_EQ(DrawToRT, 16666);
    // A second, short frame: had the dropped count not been cleared at the hand-over, it would be
    // reported again here.
    ThisGame.Rect(1, 1, 1, 1);
    ThisGame.BufferGame();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(DrawToRT, 1);
    size_t at = out.find("Draw list full: 101 records dropped this frame");
    EXPECT_NE(at, std::string::npos) << out;
    // The search resumes just after the first hit. If there was none, at + 1 wraps to 0 and the
    // whole output is searched, which is harmless.
    EXPECT_EQ(out.find("Draw list full", at + 1), std::string::npos) << "one line, for the one frame";
}

// Button draws the image and also tests the pointer against it. At size 1 a pointer 16 away on
// both axes still counts and 17 does not; at size 2 a distance of 30 is inside. Image numbers that
// cannot be drawn give 0 and append nothing.
TEST_F(DrawRecordsTest, ButtonReportsAHeldPointerOverTheImage)
{
    ThisGame.CreateBuffer(3, 32);
    // Clears the other touch entries as well, so that no pointer state from outside this test can
    // count as a press.
    memset(ASys.Touch, 0, sizeof ASys.Touch);
    struct Row {
        const char* name;
        float size, px, py;
        int down, image;
        int expect;
    } rows[] = {
        {"over, button up", 1, 100, 100, 0, 3, 0},
        {"over, button held", 1, 100, 100, 1, 3, 1},
        {"on the edge, held", 1, 116, 84, 1, 3, 1},
        {"just outside, held", 1, 117, 100, 1, 3, 0},
        {"twice the size reaches further", 2, 130, 100, 1, 3, 1},
        {"image -1", 1, 100, 100, 1, -1, 0},
        {"image 100", 1, 100, 100, 1, 100, 0},
    };
    for (const Row& r : rows) {
        ThisGame.ResetDraw();
        ThisGame.SetSize(r.size);
        ASys.DrawTo = 0;
        ASys.Touch[0][TouchPosX] = r.px;
        ASys.Touch[0][TouchPosY] = r.py;
        ASys.Touch[0][TouchPrimary] = (float)r.down;
        EXPECT_EQ(ThisGame.Button(r.image, 100, 100, 0), r.expect) << r.name;
        // The image appears whether or not the button reports a press, so the record count depends
        // on the image number alone.
        EXPECT_EQ(ASys.DrawTo, r.image == 3 ? 1 : 0) << r.name << ": the image is drawn";
    }
    // A level, not a click: held for several polls, reported on each.
    ThisGame.ResetDraw();
    ASys.Touch[0][TouchPosX] = ASys.Touch[0][TouchPosY] = 100;
    ASys.Touch[0][TouchPrimary] = 1;
    // The touch state stays untouched between the calls, so a Button that reacted just to the
    // first press would fail at poll 1.
    for (int poll = 0; poll < 3; poll++) EXPECT_EQ(ThisGame.Button(3, 100, 100, 0), 1) << "poll " << poll;
}

}  // namespace

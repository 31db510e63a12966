// Scoreboard.cpp: the local best-five and last-five tables, their side panel on the difficulty
// page, the in-play score line, and the loading screen.
//
// The board in use is always the one of the difficulty selected on the menu; a run cannot change
// it, so a finished run lands on the board it was played on.
#include "MyGame.h"

#include <cmath>

namespace {

const int PanelCycle = 300;     // updates a side-panel page stays
const int PanelLeave = 270;     // from here the page slides out

}  // namespace

// A score as stored: truncated toward zero, and never outside what an int holds.
int MyGame::StoredScore(float score)
{
    if (!(score > -2147483520.0f)) return -2147483647 - 1;
    if (score >= 2147483520.0f) return 2147483647;
    return (int)score;
}

int MyGame::BoardBase()
{
    int b = Settings[SettingDifficulty];
    if (b < DifficultyEasy || b > DifficultyHard) b = b < DifficultyEasy ? DifficultyEasy : DifficultyHard;
    return BoardSlots * b;
}

void MyGame::HandleDefaultScoreboards()
{
    int b = BoardBase();
    int v = StoredScore(Score);

    int k = -1;
    for (int i = 0; i < BestCount && k < 0; i++)
        if ((float)LocalScores[b + BestFirst + i] < Score) k = i;
    if (k >= 0) {
        for (int i = BestCount - 1; i > k; i--) LocalScores[b + BestFirst + i] = LocalScores[b + BestFirst + i - 1];
        LocalScores[b + BestFirst + k] = v;
        if (k == 0) SendScores(0);
    }

    for (int i = RecentCount - 1; i > 0; i--) LocalScores[b + RecentFirst + i] = LocalScores[b + RecentFirst + i - 1];
    LocalScores[b + RecentFirst] = v;
}

void MyGame::DisplayScoreboard()
{
    int b = BoardBase();

    ScorePanelTimer++;
    if (ScorePanelTimer < 0 || ScorePanelTimer > PanelCycle) {
        ScorePanelTimer = 0;
        ScorePanelPage++;
    }
    if (ScorePanelTimer <= 29) ScorePanelSlide -= 16;
    if (ScorePanelTimer > PanelLeave) ScorePanelSlide += 16;
    if (ScorePanelSlide < -180) ScorePanelSlide = -180;
    if (ScorePanelSlide > 64) ScorePanelSlide = 64;

    float px = (float)(int)(ScrW + 90 - 8 + ScorePanelSlide);
    if (Settings[SettingMotionReduction] == 1) px = ScrW - 98;

    ResetDraw();
    SetCol(0, 0, 0, 0.5f);
    Rect(px, ScrH / 2, 180, 360);

    if (ScorePanelPage > PanelOnline) ScorePanelPage = PanelTopFive;
    if (ScorePanelPage == PanelOnline && OnlineReady == 0) ScorePanelPage = PanelTopFive;

    static const char* const titles[3] = {"Top 5", "Last 5", "Top Online"};
    ResetDraw();
    SetSize(1);
    Text(px, ScrH / 2 - 170, titles[ScorePanelPage], AlignCentre);

    if (ScorePanelPage == PanelOnline) SetSize(0.75f);
    for (int i = 0; i < 5; i++) {
        float base = ScrH / 2 - 139.5f + 67 * i;
        float x = px + 90, y = base + 30;
        int score;
        bool wobble = false;
        if (ScorePanelPage == PanelTopFive) {
            score = LocalScores[b + BestFirst + i];
            wobble = score == LocalScores[b + RecentFirst] && score > 0;
        } else if (ScorePanelPage == PanelLastFive) {
            score = LocalScores[b + RecentFirst + i];
        } else {
            score = OnlineScores[b + i];
            wobble = score == LocalScores[b + BestFirst] && OnlineScores[b] > 0;
        }
        float dx = 0, dy = 0;
        if (wobble) {
            dx = 4 * Sin(0.25f * Mills());
            dy = -3 * Cos(0.4f * Mills());
        }
        if (ScorePanelPage == PanelOnline) Text(px - 90 + 8 + dx, base + dy, fstr("%.12s", OnlineNames[b + i]), AlignLeft);
        Text(x + dx, y + dy, fstr("%08d", score), AlignRight);
    }

    if (AnyPointerDown || (IsPressed(Joy(VKeyButton4)) && KeyLatch[LatchScorePage] == 0)) {
        KeyLatch[LatchScorePage] = 1;
        ScorePanelTimer = PanelLeave;
    }
    if (IsReleased(Joy(VKeyButton4)) && !AnyPointerDown) KeyLatch[LatchScorePage] = 0;
    OfferBestRun(px);
}

void MyGame::DefaultScoreDisplay(int showLives)
{
    if (std::fabs(ShownScore - Score) < 1) {
        ShownScore = Score;
    } else {
        ShownScore = ShownScore - (ShownScore - Score) / 6;
        if (std::fabs(ShownScore - Score) < 2) ShownScore = Score;
    }
    if (HideHud) return;

    int b = BoardBase();
    ResetDraw();
    SetSize(1);
    SetCol(150, 255, 150, 0.8f);
    Text(ScrW / 2, 20, fstr("%08d", StoredScore(ShownScore)), AlignCentre);

    // The place just above the current score; the best once it is beaten, fifth while below all.
    int p = 5;
    for (int i = 4; i >= 0; i--)
        if (Score > LocalScores[b + i]) p = i - 1;
    if (p <= 0) p = 0;
    if (p == 5) p = 4;
    SetSize(0.5f);
    SetCol(150, 220, 255, 0.8f);
    Text(ScrW / 2 + 180, 16, fstr("%s %08d", nth(p + 1), LocalScores[b + p]), AlignCentre);

    if (OnlineReady == 1) {
        int q = 4;
        for (int i = 4; i >= 0; i--)
            if (Score > OnlineScores[b + i]) q = i - 1;
        if (q < 0) q = 0;
        SetCol(255, 220, 150, 0.8f);
        Text(ScrW / 2 - 128, 16, fstr("%.12s %08d", OnlineNames[b + q], OnlineScores[b + q]), AlignRight);
    }

    if (showLives == 1) {
        SetCol(255, 255, 255, 0.75f);
        SetSize(0.6f);
        int icons = (int)std::ceil(Lives);
        if (icons > 100) icons = 100;
        for (int c = 0; c < icons; c++) DrawImg(ImageOptionIcons, ScrW / 2 - (Lives - 1) * 9 - 96 + 18 * c, 16, OptionIconLife);
    }
}

void MyGame::LoadingScreen()
{
    int s = LoadStep;
    CLS(40, 0, 80);
    CLSGradient(40, 0, 80, 1, 80, 0, 40, 1);

    // The logo's 25 x 25 cells rise and settle in a wave that sweeps from the top-left corner.
    ResetDraw();
    if (s >= 6) {
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 25; c++) {
                float a = 6.0f * s - c - r;
                float z = Sin(a);
                if (z < 0.5f) z = 0;
                if (a > 135) z = 0.5f;
                if (z < 0.5f) continue;
                SetSize(z);
                DrawImg(ImageFrameworkLogo, ScrW / 2 - 200 + 16 * c, ScrH / 2 - 400 * z + 16 * r, 25 * r + c);
            }
    }

    SetBlend(BlendNormal);
    SetSize(1);
    SetAlpha(1.5f - s / 60.0f);
    Text(ScrW / 2, ScrH - 32, "Loading...", AlignCentre);
}

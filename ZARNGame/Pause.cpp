// Pause.cpp: the pause screen that stands in for the play step while the game is paused.
//
// Three round buttons (Quit, Resume, Options) in a row that sinks out of view after a while
// without input and rises again on the next one. Pausing latched every key, so the key that
// paused the game cannot also resume it.
#include "MyGame.h"

namespace {

const int IdleLimit = -359;     // 360 updates without input and the row sinks
const int SlideMax = 480;

}  // namespace

void MyGame::PauseMenu()
{
    SetCLSRot(Mills() / 32.0f, 0, 40);
    ResetDraw();
    SetSize(1);
    Text(100, 100, "Paused!", AlignLeft);

    float y = (float)(int)(ScrH - 128 + PauseSlide);

    PauseIdle--;
    if (PauseIdle >= IdleLimit) PauseSlide -= 64;
    else PauseSlide += 4;
    if (PauseSlide < 0) PauseSlide = 0;
    if (PauseSlide > SlideMax) PauseSlide = SlideMax;
    if (AnyPointerDown) PauseIdle = 0;

    if (Joy(VKeyButton1) < InputReleased && Joy(VKeyButton2) < InputReleased && Joy(VKeyBack) < InputReleased &&
        Joy(VKeyStart) < InputReleased)
        KeyLatch[LatchConfirm] = 0;
    bool confirm = (Joy(VKeyButton1) > InputPressed || Joy(VKeyButton2) > InputPressed || Joy(VKeyBack) > InputPressed ||
                    Joy(VKeyStart) > InputPressed) &&
                   KeyLatch[LatchConfirm] == 0;

    GearAngle = (GearAngle + 1) % 360;

    struct Spot {
        int id;
        float x;
        int frame;
    } spots[3] = {
        {PauseResume, ScrW / 2, IconResume},
        {PauseQuit, ScrW * 0.25f, IconQuit},
        {PauseOptions, ScrW * 0.75f, IconGearRing},
    };
    for (const Spot& s : spots) {
        bool hl = PauseCursor == s.id;
        ResetDraw();
        SetSize(hl ? 1.5f : 1.0f);
        if (s.id == PauseOptions) SetRot(-GearAngle);
        bool clicked = Button(ImageIcons, s.x, y, s.frame) == 1;
        if (s.id == PauseOptions) {
            SetRot(GearAngle);
            DrawImg(ImageIcons, s.x, y, IconGearCog);
        }
        bool byKey = hl && confirm;
        if (!clicked && !byKey) continue;
        if (byKey) PauseIdle = 0;
        confirm = false;  // one press, one button

        if (s.id == PauseOptions) {
            Overlay = OverlayOptions;
        } else {
            Paused = 0;
        }
        PlaySFX(SoundConfirm, 1);
        LockKeys();
        if (s.id == PauseQuit) EndGame(EndQuit);
    }

    if (Joy(VKeyRight) > InputPressed && KeyLatch[LatchSideways] == 0) {
        KeyLatch[LatchSideways] = 1;
        PauseCursor++;
        PlaySFX(SoundMove);
        PauseIdle = 0;
    }
    if (Joy(VKeyLeft) > InputPressed && KeyLatch[LatchSideways] == 0) {
        KeyLatch[LatchSideways] = 1;
        PauseCursor--;
        PlaySFX(SoundMove);
        PauseIdle = 0;
    }
    if (PauseCursor < PauseQuit) PauseCursor = PauseOptions;
    if (PauseCursor > PauseOptions) PauseCursor = PauseQuit;
    if (Joy(VKeyLeft) < InputReleased && Joy(VKeyRight) < InputReleased) KeyLatch[LatchSideways] = 0;
}

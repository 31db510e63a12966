// NameEntry.cpp: the online name, twelve reels of 64 characters chosen with the direction keys.
//
// The name lives in six Settings entries so it is saved with the settings; each entry packs two 6-bit
// codes. A settings file may hold anything there, so every code read back is cut to its six bits.
#include "MyGame.h"

namespace {

const int kSlots = 12;
const int kCodes = 64;
const char* const kNoName = "Enter Your Name";

}  // namespace

int MyGame::NameCode(int slot)
{
    if (slot < 0 || slot >= kSlots) return 0;
    int packed = Settings[SettingName + slot / 2];
    return (slot % 2 ? packed >> 8 : packed) & (kCodes - 1);
}

void MyGame::SetNameCode(int slot, int code)
{
    if (slot < 0 || slot >= kSlots) return;
    int even = slot - slot % 2;
    int lo = slot == even ? code : NameCode(even);
    int hi = slot == even ? NameCode(even + 1) : code;
    Settings[SettingName + slot / 2] = (hi & (kCodes - 1)) * 256 + (lo & (kCodes - 1));
}

std::string MyGame::ShowName()
{
    std::string name;
    int used = 0;
    for (int s = 0; s < kSlots; s++) {
        int c = NameCode(s);
        name += Char64b(c);
        if (c != 0) used++;
    }
    return used > 0 ? name : kNoName;
}

void MyGame::EnterYourName()
{
    AddPlatBG();
    ResetDraw();
    SetSize(1.5f);
    SetGradient(255, 255, 64, 1, 255, 128, 64, 1);
    Text(ScrW / 2, 32, kNoName, 1);

    // The options screen hands over its cursor; anything outside the twelve slots starts at 0.
    if (OptionCursor < 0 || OptionCursor >= kSlots) OptionCursor = 0;

    for (int s = 0; s < kSlots; s++) {
        float x = ScrW / 2 - 220 + 40 * s, y = ScrH / 2;
        bool here = s == OptionCursor;
        int c = NameCode(s);
        ResetDraw();
        if (here) SetCol(0, 128, 0, 0.5f);
        else SetCol(0, 0, 0, 0.5f);
        Rect(x, y, 36, 64);
        SetCol(255, 255, 255, 1);
        Text(x, y, std::string(1, Char64b(c)), 1);
        if (!here) continue;

        SetAlpha(0.7f);
        for (int j = -4; j <= 4; j++) Text(x, y + 64 * j, std::string(1, Char64b((c + j + kCodes) % kCodes)), 1);

        if (Joy(0) > 0.3f && KeyLatch[0] < 1) {
            c = (c + kCodes - 1) % kCodes;
            KeyLatch[0] = KeyLatch[2];
            KeyLatch[2] -= 8;
            PlaySFX(99, 0.5f);
        }
        if (Joy(2) > 0.3f && KeyLatch[0] < 1) {
            c = (c + 1) % kCodes;
            KeyLatch[0] = KeyLatch[2];
            KeyLatch[2] -= 8;
            PlaySFX(99, 0.6f);
        }
        SetNameCode(s, c);
    }

    // A held direction repeats after 30, 22, 14, 6 and then every 2 updates.
    if (KeyLatch[0] > 0) KeyLatch[0]--;
    if (KeyLatch[2] <= 1) KeyLatch[2] = 2;
    if (Joy(0) < 0.3f && Joy(2) < 0.3f) {
        KeyLatch[0] = 0;
        KeyLatch[2] = 30;
    }

    if (Joy(1) < 0.3f && Joy(3) < 0.3f) KeyLatch[1] = 0;
    if (Joy(1) > 0.4f && KeyLatch[1] == 0) {
        KeyLatch[1] = 1;
        OptionCursor = (OptionCursor + 1) % kSlots;
        PlaySFX(98, 1.2f);
    }
    if (Joy(3) > 0.4f && KeyLatch[1] == 0) {
        KeyLatch[1] = 1;
        OptionCursor = (OptionCursor + kSlots - 1) % kSlots;
        PlaySFX(98, 0.8f);
    }

    bool quit = PlayKey(99), enter = PlayKey(98);
    if (Joy(10) < 0.3f && Joy(11) < 0.3f && !quit && !enter) KeyLatch[11] = 0;

    // Enter also drives action 1, so it is kept out of "next" and left to "done".
    if (Joy(10) > 0.4f && !enter && KeyLatch[11] == 0 && OptionCursor <= kSlots - 2) {
        SetNameCode(OptionCursor + 1, NameCode(OptionCursor));
        OptionCursor++;
        KeyLatch[11] = 1;
        PlaySFX(98, 1.5f);
    }
    if (Joy(11) > 0.4f && KeyLatch[11] == 0) {
        SetNameCode(OptionCursor, 0);
        if (OptionCursor > 0) OptionCursor--;
        KeyLatch[11] = 1;
        PlaySFX(98, 0.5f);
    }
    if ((Joy(12) > 0.4f || Joy(13) > 0.4f || quit || enter) && KeyLatch[11] == 0) {
        OptionCursor = 0;
        Overlay = OverlayOptions;
        LockKeys();
    }
}

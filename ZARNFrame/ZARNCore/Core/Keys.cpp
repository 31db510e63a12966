// Keys.cpp: the game's view of the virtual keys and of the fixed-key slots merged with controllers.
//
// The binding table and the per-poll values live in the platform layer; these forward, and keep
// every index inside its table.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

namespace {

const float PadPressed = 0.5f;  // twice the virtual keys' dead zone

bool Usable(int j) { return ASys.Joy[j][PadRested] == 1.0f && ASys.Joy[j][PadPresent] == 1.0f; }

// Whether controller j holds fixed-key slot `slot` through its pad, stick or first buttons.
bool PadHoldsSlot(int j, int slot)
{
    const float* pad = ASys.Joy[j];
    float ax = pad[PadAxis], ay = pad[PadAxis + 1];
    switch (slot) {
    case KeySlotUp: return pad[PadButtonUp] > PadPressed || ay < -PadPressed;
    case KeySlotLeft: return pad[PadButtonLeft] > PadPressed || ax < -PadPressed;
    case KeySlotRight: return pad[PadButtonRight] > PadPressed || ax > PadPressed;
    case KeySlotDown: return pad[PadButtonDown] > PadPressed || ay > PadPressed;
    case KeySlotEnter: return pad[PadButtonStart] > PadPressed;
    case KeySlotEscape: return pad[PadButtonBack] > PadPressed;
    default: return slot >= KeySlotAction1 && slot <= KeySlotAction6 && pad[slot - KeySlotAction1] > PadPressed;
    }
}

}  // namespace

void ZARNCore::SetKey(int vkey, int code) { ASys.DefineKey(vkey, code); }
void ZARNCore::SetKeys(const std::vector<KeyBinding>& bindings) { ASys.DefineKeys(bindings.data(), (int)bindings.size()); }

int ZARNCore::KeyValue(int vkey, int row)
{
    if (vkey < 0 || vkey >= VirtualKeyCount || row < 0 || row >= BindingRows) return 0;
    return ASys.redef[row * VirtualKeyCount + vkey];
}

void ZARNCore::FlushKeys() { ASys.ClearKeys(); }
void ZARNCore::LockForGet() { ASys.LockAll(); }
int ZARNCore::GetKey() { return ASys.AnyKey(); }
std::string ZARNCore::KeyName(int code) { return ASys.ButtonName(code); }
float ZARNCore::Joy(int vkey) { return ASys.vKey(vkey); }

void ZARNCore::HoldJoy(int vkey, float value)
{
    if (vkey >= 0 && vkey < VirtualKeyCount) ASys.Keyv[vkey] = value;
}

int ZARNCore::PlayKey(int slot)
{
    int result = ASys.IsBut(slot);
    if (slot < 0 || slot >= KeySlotsCleared) return 0;
    if (JoystickAsKeys == 1)
        for (int j = 0; j < PadCount; j++)
            if (Usable(j) && PadHoldsSlot(j, slot)) result = 1;
    return result;
}

int ZARNCore::PlayKeyAll(int slot) { return PlayKey(slot); }

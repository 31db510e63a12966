// KeyDefaults.cpp: the bindings a fresh installation starts with.
//
// The saved table is replayed over these at launch, so each binding here is one push onto its
// virtual key's list, in the order below; a full saved table pushes every default out.
#include "MyGame.h"

#include <GLFW/glfw3.h>

namespace {

struct Binding {
    int vkey;
    int key;
};

const Binding KeyboardDefaults[] = {
    {VKeyUp, GLFW_KEY_UP}, {VKeyRight, GLFW_KEY_RIGHT}, {VKeyDown, GLFW_KEY_DOWN},
    {VKeyLeft, GLFW_KEY_LEFT}, {VKeyUp, GLFW_KEY_KP_8}, {VKeyRight, GLFW_KEY_KP_6},
    {VKeyDown, GLFW_KEY_KP_5}, {VKeyLeft, GLFW_KEY_KP_4}, {VKeyButton1, GLFW_KEY_Z},
    {VKeyButton2, GLFW_KEY_X}, {VKeyButton3, GLFW_KEY_C}, {VKeyButton4, GLFW_KEY_V},
    {VKeyLeftShoulder, GLFW_KEY_B}, {VKeyRightShoulder, GLFW_KEY_N}, {VKeyUp, GLFW_KEY_W},
    {VKeyRight, GLFW_KEY_D}, {VKeyDown, GLFW_KEY_S}, {VKeyLeft, GLFW_KEY_A},
    {VKeyButton1, GLFW_KEY_K}, {VKeyButton2, GLFW_KEY_L}, {VKeyButton3, GLFW_KEY_J},
    {VKeyButton4, GLFW_KEY_I}, {VKeyLeftShoulder, GLFW_KEY_U}, {VKeyRightShoulder, GLFW_KEY_O},
    {VKeyButton1, GLFW_KEY_SPACE}, {VKeyButton1, GLFW_KEY_ENTER}, {VKeyButton1, GLFW_KEY_KP_ENTER},
    {VKeyButton2, GLFW_KEY_LEFT_CONTROL}, {VKeyButton2, GLFW_KEY_RIGHT_CONTROL}, {VKeyButton3, GLFW_KEY_LEFT_ALT},
    {VKeyButton3, GLFW_KEY_RIGHT_ALT}, {VKeyButton4, GLFW_KEY_LEFT_SHIFT}, {VKeyButton4, GLFW_KEY_RIGHT_SHIFT},
    {VKeyStart, GLFW_KEY_ESCAPE}, {VKeyBack, GLFW_KEY_BACKSPACE},
};

// Virtual key, then the controller button that drives it on every controller.
const Binding PadDefaults[] = {
    {VKeyUp, PadButtonUp}, {VKeyRight, PadButtonRight}, {VKeyDown, PadButtonDown}, {VKeyLeft, PadButtonLeft},
    {VKeyButton1, 0}, {VKeyButton2, 1}, {VKeyButton3, 2}, {VKeyButton4, 3},
    {VKeyLeftShoulder, 4}, {VKeyRightShoulder, 5}, {VKeyStart, PadButtonStart}, {VKeyBack, PadButtonBack},
};

}  // namespace

void MyGame::KeyDefaults()
{
    for (const Binding& b : KeyboardDefaults) SetKey(b.vkey, b.key);
    for (int j = 0; j < PadCount; j++)
        for (const Binding& b : PadDefaults) SetKey(b.vkey, PadBinding(j, b.key));
}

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
    {0, GLFW_KEY_UP},           {1, GLFW_KEY_RIGHT},         {2, GLFW_KEY_DOWN},
    {3, GLFW_KEY_LEFT},         {0, GLFW_KEY_KP_8},          {1, GLFW_KEY_KP_6},
    {2, GLFW_KEY_KP_5},         {3, GLFW_KEY_KP_4},          {10, GLFW_KEY_Z},
    {11, GLFW_KEY_X},           {12, GLFW_KEY_C},            {13, GLFW_KEY_V},
    {14, GLFW_KEY_B},           {15, GLFW_KEY_N},            {0, GLFW_KEY_W},
    {1, GLFW_KEY_D},            {2, GLFW_KEY_S},             {3, GLFW_KEY_A},
    {10, GLFW_KEY_K},           {11, GLFW_KEY_L},            {12, GLFW_KEY_J},
    {13, GLFW_KEY_I},           {14, GLFW_KEY_U},            {15, GLFW_KEY_O},
    {10, GLFW_KEY_SPACE},       {10, GLFW_KEY_ENTER},        {10, GLFW_KEY_KP_ENTER},
    {11, GLFW_KEY_LEFT_CONTROL}, {11, GLFW_KEY_RIGHT_CONTROL}, {12, GLFW_KEY_LEFT_ALT},
    {12, GLFW_KEY_RIGHT_ALT},   {13, GLFW_KEY_LEFT_SHIFT},   {13, GLFW_KEY_RIGHT_SHIFT},
    {8, GLFW_KEY_ESCAPE},       {9, GLFW_KEY_BACKSPACE},
};

// Virtual key, then the controller button that drives it on every controller.
const Binding PadDefaults[] = {
    {0, 10}, {1, 11}, {2, 12}, {3, 13}, {10, 0}, {11, 1},
    {12, 2}, {13, 3}, {14, 4}, {15, 5}, {8, 7},  {9, 6},
};

}  // namespace

void MyGame::KeyDefaults()
{
    for (const Binding& b : KeyboardDefaults) SetKey(b.vkey, b.key);
    for (int j = 0; j < 4; j++)
        for (const Binding& b : PadDefaults) SetKey(b.vkey, 500 + 100 * j + b.key);
}

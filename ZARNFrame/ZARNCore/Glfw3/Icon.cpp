// Icon.cpp: the window's icon, the game's own application icon at the sizes title bars and
// task switchers use.
//
// The pictures are read once, at start-up, and given to every window SetScreen opens: a switch
// to or from full screen makes a new window, which would otherwise come up without one.
#include "ZARN_glfw3.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <string>
#include <vector>

namespace {

const int IconSizes[] = {16, 32, 48};  // the desktop picks the closest; larger ones only cost memory
const int IconCount = sizeof IconSizes / sizeof IconSizes[0];

std::vector<unsigned char> IconPixels[IconCount];
GLFWimage IconImages[IconCount];
int IconsLoaded = 0;

}  // namespace

// A missing or broken picture is left out silently: the icon is a nicety, and the log's numbered
// lines are the game's own.
void ZARNSys::LoadWindowIcon(const char* dataFolder)
{
    IconsLoaded = 0;
    for (int i = 0; i < IconCount; i++) {
        std::string path = std::string(dataFolder) + "/appicon_" + std::to_string(IconSizes[i]) + ".png";
        std::vector<unsigned char>& px = IconPixels[IconsLoaded];
        unsigned w = 0, h = 0;
        px.clear();
        if (lodepng::decode(px, w, h, path) != 0 || w != (unsigned)IconSizes[i] || h != w) continue;
        IconImages[IconsLoaded] = GLFWimage{(int)w, (int)h, px.data()};
        IconsLoaded++;
    }
}

void ZARNSys::ApplyWindowIcon()
{
    if (window != nullptr && IconsLoaded > 0) glfwSetWindowIcon(window, IconsLoaded, IconImages);
}

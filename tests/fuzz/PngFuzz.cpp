// PngFuzz.cpp: PNG files through the image loader, as single images and as sprite sheets. The
// first two bytes of an input are the sprite side the game would ask for (so sides that do not
// divide the picture, or exceed it, come up); the rest is the file.
#include "FuzzSupport.h"
#include "Glfw3/Internals.h"

namespace {
const int ImageSlot = 7;
const unsigned SideRange = 1024;  // sides past the largest picture a seed has add nothing
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::QuietLog();
    ASys.SysInitImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in{data, size};
    unsigned side = (in.Take() | (unsigned)in.Take() << 8) % SideRange;
    std::string path = FuzzSupport::WriteFile("input.png", in.data, in.size);
    ASys.GetPNG(ImageSlot, path.c_str(), side);
    if (ASys.iFrames[ImageSlot] >= 0) {
        // What was installed must be the square texture the renderer will index.
        size_t texels = (size_t)iSize[ImageSlot] * iSize[ImageSlot] * 4;
        if (Image[ImageSlot].size() != texels) abort();
    }
    return 0;
}

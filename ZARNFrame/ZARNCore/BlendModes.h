// BlendModes.h: the modes of ZARNCore::SetBlend, carried by blend records to the renderer. A list
// starts in BlendNormal; any other number changes nothing.
#pragma once

enum BlendModeNumber : int {
    BlendNormal = 1,     // over what is there, by the source's alpha
    BlendAdditive = 2,   // the source's colour times its alpha added
    BlendScreen = 3,     // lightens by the inverse of the source's colour
};

// BlendModes.h: the modes of ZARNCore::SetBlend, carried by blend records to the renderer. A list
// starts in BlendNormal; any other number changes nothing.
/// @file
/// The blend modes of ZARNCore::SetBlend.
#pragma once

/// How what is drawn next combines with the picture under it. A frame starts in BlendNormal.
enum BlendModeNumber : int {
    /// Over what is there, by the source's alpha.
    BlendNormal = 1,     // over what is there, by the source's alpha
    /// The source's colour times its alpha added (glows, sparks).
    BlendAdditive = 2,   // the source's colour times its alpha added
    /// Lightens by the inverse of the source's colour.
    BlendScreen = 3,     // lightens by the inverse of the source's colour
};

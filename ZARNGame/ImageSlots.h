// ImageSlots.h: the game's image slots. The loader fills each slot once and every drawing call
// names the slot it draws from.
#pragma once

enum ImageSlot : int {
    ImageSprites = 0,         // "gfx": player, enemies, ground, 32-pixel frames
    ImageShieldGlow = 1,      // "gfxb": the shield glow around the player, 32-pixel frames
    ImageTrees = 5,           // "trees", 64-pixel frames
    ImageIcons = 50,          // "icons", 64-pixel frames: the round buttons of menu and pause
    ImageFont = 51,           // "entplain"
    ImageOptionIcons = 52,    // "options", 32-pixel frames: bar icons and the back arrow
    ImageMenuBack = 53,       // "menu_back"
    ImageLogo = 54,           // "logo"
    ImageParticles = 55,      // "particles"
    ImagePlatformBack = 56,   // a pixel buffer painted once by MakePlatBG
    ImageMenuFront = 57,      // "menu_front"
    ImageFrameworkLogo = 60,  // "ZARNLogo", shown while loading
};

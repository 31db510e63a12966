// FontWidths.h: the advance of every glyph of the bitmap font, in font pixels.
//
// Shared by the text code and by the asset generator that draws the font sheet, so each glyph's ink
// is made to fit exactly the advance the text code will give it.
/// @file
/// The advance of every glyph of a font sheet, for a game that draws its own font for ZARNCore::LoadFont.
#pragma once

// Codes 32..163; only 32..127 are ever read (chars are signed).
/// Advance of the glyph of code c in font pixels (a 32-pixel cell), at fontw[c - 32]; codes 32..127 are read. Draw each glyph's ink centred in its cell and about this wide.
inline constexpr int fontw[132] = {
    15, 5,  12, 19, 15, 22, 15, 5,  10, 10, 15, 15, 5,  15, 5,  15,  // space ! " # $ % & ' ( ) * + , - . /
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 5,  5,  15, 15, 15, 15,  // 0-9 : ; < = > ?
    25, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 22, 15, 15,  // @ A-O
    15, 15, 15, 15, 15, 15, 16, 22, 15, 15, 15, 10, 15, 10, 12, 16,  // P-Z [ \ ] ^ _
    5,  15, 15, 15, 15, 15, 15, 15, 15, 5,  10, 15, 5,  25, 15, 15,  // ` a-o
    15, 15, 15, 15, 15, 15, 15, 22, 15, 15, 15, 11, 5,  12, 25, 0,   // p-z { | } ~ DEL
};

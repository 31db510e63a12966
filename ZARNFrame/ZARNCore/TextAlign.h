// TextAlign.h: the alignment factor of ZARNCore::Text. It is a continuous factor of half the
// text's width moved back along the baseline, so values between these three are allowed too.
/// @file
/// The alignment factors of ZARNCore::Text: half the text's width is moved back along the baseline this many times, so values in between are allowed too.
#pragma once

/// The text starts at the given point.
const float AlignLeft = 0;     // the text starts at the given point
/// The text is centred on the given point.
const float AlignCentre = 1;   // the text is centred on it
/// The text ends at the given point.
const float AlignRight = 2;    // the text ends at it

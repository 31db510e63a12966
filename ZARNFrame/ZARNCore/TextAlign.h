// TextAlign.h: the alignment factor of ZARNCore::Text. It is a continuous factor of half the
// text's width moved back along the baseline, so values between these three are allowed too.
#pragma once

const float AlignLeft = 0;     // the text starts at the given point
const float AlignCentre = 1;   // the text is centred on it
const float AlignRight = 2;    // the text ends at it

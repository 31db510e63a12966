// DrawCommon.h: what the drawing front ends share: appending records and loading image files, and
// where every loader finds its file.
#pragma once

#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <string>

// Copies the draw state into the record at `base` (Draw.cpp).
void Getdef(int base);

// Starts a record of `kind` and returns its first slot, or -1 when the list is full (the record is
// counted as dropped and reported once at the hand-over).
inline int OpenRecord(RecordKind kind)
{
    if (ASys.DrawTo >= ZARNSys::DrawCapacity) {
        ASys.DrawDropped++;
        return -1;
    }
    int base = ASys.DrawTo * ZARNSys::RecordSlots;
    ASys.Draw[base + RecordSlot::Kind] = kind;
    return base;
}

// Stamps the draw state and commits the record.
inline void CloseRecord(int base)
{
    Getdef(base);
    ASys.DrawTo++;
}

// LoadImg and LoadFont differ only in the log line: `label` is "Load Image : " or "Load Font  : ".
void LoadImageFile(ZARNCore& core, const char* label, int n, std::string name, int sprite);

// The file a loader reads for `name` (its extension rule applied): an absolute name as it is;
// otherwise `dataPath` (the name under Data/<GameNum>/) when that file is there, else the name
// under HomeDir when that one is. With neither, one line on standard error names both places and
// `dataPath` is returned, so the loader's own failure follows in the log (Paths.cpp).
std::string FindAsset(ZARNCore& core, const std::string& name, const std::string& dataPath);

// Explains on standard error why a sound or music file that is there will not play: not an
// Ogg Vorbis stream ("OggS"), nor a WAVE file of 8- or 16-bit integer PCM in one or two channels.
// Prints nothing for a playable or a missing file (FindAsset speaks for those) (Paths.cpp).
void ExplainUnplayable(const std::string& path);

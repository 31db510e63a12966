// Music.cpp: the game's music calls. The stream itself lives in the platform layer; this picks the
// decoder by the name's ending and keeps the three parameters in range.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

// The three spellings of each ending that pick a decoder; any other name plays nothing.
static bool EndsWith(const std::string& name, const char* lower, const char* title, const char* upper)
{
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    return tail == lower || tail == title || tail == upper;
}

static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ZARNCore::PlayMusic(std::string name) { PlayMusic(name, 1); }

void ZARNCore::PlayMusic(std::string name, int loop)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    bool ogg = EndsWith(name, ".ogg", ".Ogg", ".OGG"), wav = EndsWith(name, ".wav", ".Wav", ".WAV");
    if (!ogg && !wav) return;  // no decoder for it: nothing starts, nothing is logged
    std::string found = FindAsset(*this, name, fstr("%s/Data/%i/audio/%s", HomeDir, GameNum, name.c_str()));
    ExplainUnplayable(found);
    const char* path = fstr("%s", found.c_str());
    if (ogg) ASys.PlayMusic_Ogg_Sys(path, loop);
    else ASys.PlayMusic_Wav_Sys(path, loop);
}

void ZARNCore::StopMusic() { ASys.StopMusicSys(); }

void ZARNCore::MusicHandler()
{
    ASys.MusicVolB = MusicVol;
    if (ASys.MusicPlaying > 0) ASys.HandleMusicSys();
}

void ZARNCore::MusicPitch(float p) { ASys.MusicSet[1] = Clamp(p, 0.25f, 4.0f); }
void ZARNCore::MusicPan(float p) { ASys.MusicSet[3] = Clamp(p, -1.0f, 1.0f); }
void ZARNCore::MusicVolume(float v) { ASys.MusicSet[2] = Clamp(v, 0.0f, 1.0f); }

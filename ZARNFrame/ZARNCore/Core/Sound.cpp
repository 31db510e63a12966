// Sound.cpp: the game's sound-effect calls: data-folder paths, the effects volume and the random
// pitch of the plainest play.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "DrawCommon.h"

// Callers may write Windows-style separators; the file system wants slashes.
static void Slashes(std::string& name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
}

// Knows three spellings only: a name ending in ".wAv" counts as bare, and LoadSFX appends another
// ".wav".
static bool EndsWav(const std::string& name)
{
    // Below four characters, size() - 4 would wrap to a huge unsigned value and substr would
    // throw.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    return tail == ".wav" || tail == ".Wav" || tail == ".WAV";
}

void ZARNCore::LoadSFX(int n)
{
    Debuglog(fstr("Load SFX   : %i", n));
    // Pads to two digits: 7 gives "07.wav", 123 gives "123.wav". The std::string copies the pool
    // slot, so later fstr calls cannot overwrite it.
    std::string file = fstr("%02i.wav", n);
    std::string path = FindAsset(*this, file, fstr("%s/Data/%i/audio/%s", HomeDir, GameNum, file.c_str()));
    ExplainUnplayable(path);
    ASys.GetWAV(n, fstr("%s", path.c_str()));
}

void ZARNCore::LoadSFX(int n, std::string name)
{
    Debuglog(fstr("Load Wave %s to %i", name.c_str(), n));
    // Must come before file is built, because both the lookup name and the full path take their
    // separators from it.
    Slashes(name);
    std::string file = EndsWav(name) ? name : name + ".wav";
    std::string path = FindAsset(*this, file, fstr("%s/Data/%i/audio/%s", HomeDir, GameNum, file.c_str()));
    ExplainUnplayable(path);
    ASys.GetWAV(n, fstr("%s", path.c_str()));
}

void ZARNCore::PlaySFX(int n) { ASys.PlayWAV(n, tRnd(0.8f, 1.2f), SFXVol, 0, 0); }
void ZARNCore::PlaySFX(int n, float pitch) { ASys.PlayWAV(n, pitch, SFXVol, 0, 0); }

// The given volume scales SFXVol: 0.5 with SFXVol at 0.5 passes 0.25.
void ZARNCore::PlaySFX(int n, float pitch, float volume)
{
    ASys.PlayWAV(n, pitch, SFXVol * volume, 0, 0);
}

void ZARNCore::PlaySFX(int n, float pitch, float volume, float pan)
{
    ASys.PlayWAV(n, pitch, SFXVol * volume, pan, 0);
}

void ZARNCore::PlaySFX(int n, float pitch, float volume, float pan, int loop)
{
    ASys.PlayWAV(n, pitch, SFXVol * volume, pan, loop);
}

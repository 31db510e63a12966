// Sound.cpp: the game's sound-effect calls: data-folder paths, the effects volume and the random
// pitch of the plainest play.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

// Callers may write Windows-style separators; the file system wants slashes.
static void Slashes(std::string& name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
}

static bool EndsWav(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    return tail == ".wav" || tail == ".Wav" || tail == ".WAV";
}

void ZARNCore::LoadSFX(int n)
{
    Debuglog(fstr("Load SFX   : %i", n));
    ASys.GetWAV(n, fstr("%s/Data/%i/audio/%02i.wav", HomeDir, GameNum, n));
}

void ZARNCore::LoadSFX(int n, std::string name)
{
    Debuglog(fstr("Load Wave %s to %i", name.c_str(), n));
    Slashes(name);
    if (EndsWav(name))
        ASys.GetWAV(n, fstr("%s/Data/%i/audio/%s", HomeDir, GameNum, name.c_str()));
    else
        ASys.GetWAV(n, fstr("%s/Data/%i/audio/%s.wav", HomeDir, GameNum, name.c_str()));
}

void ZARNCore::PlaySFX(int n) { ASys.PlayWAV(n, tRnd(0.8f, 1.2f), SFXVol, 0, 0); }
void ZARNCore::PlaySFX(int n, float pitch) { ASys.PlayWAV(n, pitch, SFXVol, 0, 0); }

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

// Main.cpp: assetgen <output folder> [--no-music] [name ...]
//
// Writes the game's data folder: the PNG sheets at the top, audio/NN.wav and audio/overworld.ogg
// below. Given names, only those files are made (handy while drawing one sheet).

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AssetGen.h"

using namespace assetgen;

// Turns the command line into a set of asset names, calls the maker for each wanted one and saves
// the result under the output folder. The folders are created and the fonts loaded before the
// first maker runs. From then on a failed write or an unknown name is reported and counted but
// does not stop the run, and the count decides the exit status.
static bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test, so the handle is released even after a short write, and data
    // that fails to leave the buffer on closing counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: assetgen <output folder> [--no-music] [name ...]\n");
        return 2;
    }
    std::string out = argv[1];
    bool music = true;
    std::vector<std::string> only;
    for (int i = 2; i < argc; i++) {
        if (!std::strcmp(argv[i], "--no-music"))
            music = false;
        else
            only.push_back(argv[i]);
    }
    auto wanted = [&](const std::string& name) {
        if (only.empty()) return true;
        for (auto& o : only)
            if (o == name) return true;
        return false;
    };
    // The results go unchecked: mkdir also fails when the folder is already there, and one that
    // could not be made shows up below as failed writes.
    mkdir(out.c_str(), 0755);
    mkdir((out + "/audio").c_str(), 0755);
    if (!LoadFonts(ASSETGEN_FONT_DIR)) {
        std::fprintf(stderr, "assetgen: cannot read the DejaVu fonts in %s\n", ASSETGEN_FONT_DIR);
        return 1;
    }

    // make holds a function, not a picture, so a sheet that is not wanted costs nothing.
    struct Sheet {
        const char* name;
        std::function<Image()> make;
    };
    const Sheet sheets[] = {
        {"entplain", MakeFontSheet}, {"gfx", MakeGfx},           {"gfxb", MakeGfxB},
        {"trees", MakeTrees},        {"particles", MakeParticles}, {"icons", MakeIcons},
        {"options", MakeOptions},    {"menu_back", MakeMenuBack},  {"menu_front", MakeMenuFront},
        {"logo", MakeLogo},          {"ZARNLogo", MakeZarnLogo},
        // the application icon at the sizes desktops use (the window takes three of them)
        {"appicon_16", [] { return MakeAppIcon(16); }},   {"appicon_24", [] { return MakeAppIcon(24); }},
        {"appicon_32", [] { return MakeAppIcon(32); }},   {"appicon_48", [] { return MakeAppIcon(48); }},
        {"appicon_64", [] { return MakeAppIcon(64); }},   {"appicon_128", [] { return MakeAppIcon(128); }},
        {"appicon_256", [] { return MakeAppIcon(256); }},
    };
    int failures = 0;
    // Unknown names make the exit status 1, yet the known ones beside them are still made.
    for (const std::string& o : only) {
        bool known = o == "sounds" || o == "music";
        for (const Sheet& s : sheets) known = known || o == s.name;
        if (!known) {
            std::fprintf(stderr, "assetgen: no asset called %s\n", o.c_str());
            failures++;
        }
    }
    for (const Sheet& s : sheets) {
        if (!wanted(s.name)) continue;
        std::string path = out + "/" + s.name + ".png";
        if (!SavePNG(path, s.make())) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    // One name covers the whole set of sounds; number 7 goes to audio/07.wav.
    if (wanted("sounds")) {
        for (const Sound& s : MakeSounds()) {
            char name[64];
            std::snprintf(name, sizeof name, "/audio/%02d.wav", s.number);
            if (!WriteBytes(out + name, WaveBytes(s.samples, 1, kRate))) {
                std::fprintf(stderr, "assetgen: cannot write %s%s\n", out.c_str(), name);
                failures++;
            }
        }
    }
    // --no-music wins even when music is named.
    if (music && wanted("music")) {
        std::string path = out + "/audio/overworld.ogg";
        if (!WriteOgg(path, MakeMusic(), kRate)) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}

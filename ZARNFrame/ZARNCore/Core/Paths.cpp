// Paths.cpp: where the game reads its data and keeps the player's files.
//
// Run from its build folder the game keeps everything beside the program. An installed game
// (ZARN_INSTALLED_DATA), or one that asks with SaveInPlayerFolder, keeps each player's files in the
// player's own data folder, named after the game's title. A macOS application is often started with "/" as its working
// directory and its bundle may not be writable, so there the saves go to application support.
#include "ZARNCore.h"
#include "DrawCommon.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// $HOME, or the account's home when the variable is missing (as under some service managers).
const char* PlayerHome()
{
    const char* home = getenv("HOME");
    if (home != nullptr && *home != 0) return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? pw->pw_dir : nullptr;
}

// The player's data folder of the running game, from its title.
std::string PlayerFolderOf(const char* title)
{
    return ZARNCore::PlayerDataFolder(getenv("XDG_DATA_HOME"), PlayerHome(), ZARNCore::FolderName(title));
}

}  // namespace

// The folder of the running program itself, whatever name it was started by.
std::string ZARNCore::ProgramFolder()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

std::string ZARNCore::FolderName(std::string title)
{
    std::string name;
    bool gap = false;
    for (unsigned char c : title) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        if (!keep) {
            gap = !name.empty();
            continue;
        }
        if (gap) name += '-';
        gap = false;
        name += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name.empty() ? "zarnframe-game" : name;
}

std::string ZARNCore::PlayerDataFolder(const char* xdgDataHome, const char* home, const std::string& name)
{
    // A relative XDG_DATA_HOME is invalid and must be ignored, not taken from the working directory.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/" + name;
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/" + name;
    return "";
}

std::string ZARNCore::PlayerDataFolder(const char* xdgDataHome, const char* home)
{
    return PlayerDataFolder(xdgDataHome, home, "wumplet");
}

bool ZARNCore::MakeFolders(const std::string& path)
{
    for (size_t cut = 1; cut <= path.size(); cut++) {
        if (cut < path.size() && path[cut] != '/') continue;
        std::string part = path.substr(0, cut);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ZARNCore::LaunchPath(const char* argv0)
{
#ifdef ZARN_INSTALLED_DATA
    // The data folder sits at a fixed place relative to the program, so an unpacked copy of the
    // package runs as well as the installed one.
    std::string program = ProgramFolder();
    std::string data = program.empty() ? ZARN_INSTALLED_DATA_FALLBACK : program + "/" + ZARN_INSTALLED_DATA;
    char tidy[PATH_MAX];
    if (realpath(data.c_str(), tidy) != nullptr) data = tidy;
    (void)argv0;
    return data + "/wumplet";
#else
    return argv0;
#endif
}

std::string ZARNCore::SaveDir()
{
#ifdef ZARN_MAC_SHELL
    const char* home = getenv("HOME");
    if (home == nullptr || *home == 0) return HomeDir;
    std::string dir = std::string(home) + "/Library/Application Support/Wumplet";
    MakeFolders(dir);
    return dir;
#else
#ifndef ZARN_INSTALLED_DATA
    if (SaveInPlayerFolder == 0) return HomeDir;
#endif
    std::string dir = PlayerFolderOf(GameTitle);
    if (dir.empty()) return HomeDir;  // nowhere of the player's own: the file layer reports the failure
    MakeFolders(dir);
    return dir;
#endif
}

const char* ZARNCore::ShotDir()
{
#ifndef ZARN_INSTALLED_DATA
    if (SaveInPlayerFolder == 0) return HomeDir;
#endif
    // Asked at every poll; the environment and the title do not change during a run, so it is
    // worked out once.
    static std::string folder;
    if (folder.empty()) folder = PlayerFolderOf(GameTitle);
    return folder.empty() ? HomeDir : folder.c_str();
}

static bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindAsset(ZARNCore& core, const std::string& name, const std::string& dataPath)
{
    if (!name.empty() && name[0] == '/') return name;
    if (IsFile(dataPath)) return dataPath;
    std::string beside = std::string(core.HomeDir) + "/" + name;
    if (IsFile(beside)) return beside;
    // On standard error, so the numbered log keeps exactly the loader's own failure line.
    fprintf(stderr, "ZARNFrame: missing file: %s is neither %s nor %s\n", name.c_str(), dataPath.c_str(), beside.c_str());
    return dataPath;
}

// The fields of a canonical WAVE header that decide whether it plays: every file the loaders
// accept has them at these offsets, whatever follows the format chunk.
namespace WaveHeader {
const int Bytes = 36, Riff = 0, Wave = 8, Fmt = 12, Format = 20, Channels = 22, Bits = 34;
}

static int Little16(const unsigned char* p) { return p[0] | p[1] << 8; }

static bool Playable(const unsigned char* h, size_t got)
{
    using namespace WaveHeader;
    if (got >= 4 && memcmp(h, "OggS", 4) == 0) return true;
    if (got < (size_t)Bytes || memcmp(h + Riff, "RIFF", 4) || memcmp(h + Wave, "WAVE", 4) || memcmp(h + Fmt, "fmt ", 4))
        return false;
    int channels = Little16(h + Channels), bits = Little16(h + Bits);
    return Little16(h + Format) == 1 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

void ExplainUnplayable(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return;
    unsigned char head[WaveHeader::Bytes];
    size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    if (!Playable(head, got))
        fprintf(stderr, "ZARNFrame: sound not playable: %s is neither Ogg Vorbis nor 8- or 16-bit PCM WAVE in one or two channels\n",
                path.c_str());
}

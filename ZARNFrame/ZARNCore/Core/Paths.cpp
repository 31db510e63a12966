// Paths.cpp: where the game reads its data and keeps the player's files.
//
// Run from its build folder the game keeps everything beside the program. An installed game
// (ZARN_INSTALLED_DATA) reads a shared, read-only data folder and keeps each player's files in the
// player's own data folder. A macOS application is often started with "/" as its working
// directory and its bundle may not be writable, so there the saves go to application support.
#include "ZARNCore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

#ifdef ZARN_INSTALLED_DATA
// $HOME, or the account's home when the variable is missing (as under some service managers).
const char* PlayerHome()
{
    const char* home = getenv("HOME");
    if (home != nullptr && *home != 0) return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? pw->pw_dir : nullptr;
}

// The folder of the running program itself, whatever name it was started by.
std::string ProgramFolder()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}
#endif

}  // namespace

std::string ZARNCore::PlayerDataFolder(const char* xdgDataHome, const char* home)
{
    // A relative XDG_DATA_HOME is invalid and must be ignored, not taken from the working directory.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/wumplet";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/wumplet";
    return "";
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
#elif defined(ZARN_INSTALLED_DATA)
    std::string dir = PlayerDataFolder(getenv("XDG_DATA_HOME"), PlayerHome());
    if (dir.empty()) return HomeDir;  // nowhere of the player's own: the file layer reports the failure
    MakeFolders(dir);
    return dir;
#else
    return HomeDir;
#endif
}

const char* ZARNCore::ShotDir()
{
#ifdef ZARN_INSTALLED_DATA
    // Asked at every poll; the environment does not change during a run, so it is worked out once.
    static std::string folder;
    if (folder.empty()) folder = PlayerDataFolder(getenv("XDG_DATA_HOME"), PlayerHome());
    return folder.empty() ? HomeDir : folder.c_str();
#else
    return HomeDir;
#endif
}

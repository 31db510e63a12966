// Paths.cpp: the folder that holds the settings and score files.
//
// On Linux that is the program's own folder. A macOS application is often started with "/" as
// its working directory and its bundle may not be writable, so there the files live in the
// player's application-support folder instead.
#include "ZARNCore.h"

#include <sys/stat.h>

#include <cstdlib>

std::string ZARNCore::SaveDir()
{
#ifdef ZARN_MAC_SHELL
    const char* home = getenv("HOME");
    if (home == nullptr || *home == 0) return HomeDir;
    std::string dir = std::string(home) + "/Library";
    mkdir(dir.c_str(), 0755);
    dir += "/Application Support";
    mkdir(dir.c_str(), 0755);
    dir += "/Wumplet";
    mkdir(dir.c_str(), 0755);
    return dir;
#else
    return HomeDir;
#endif
}

// FuzzSupport.cpp: the private folder (in memory where the system allows) and the quiet log of the
// fuzz targets.
#include "FuzzSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace FuzzSupport {

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

static void RemoveFolder() { nftw(Folder().c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

// Where the inputs' files go: memory (/dev/shm) when the system has it, so that writing an input
// costs no disk; otherwise TMPDIR or /tmp.
static const char* MemoryFolder()
{
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

const std::string& Folder()
{
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = std::string(MemoryFolder()) + "/wumplet-fuzz.XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        folder = pattern;
        atexit(RemoveFolder);
    }
    return folder;
}

std::string WriteFile(const char* name, const uint8_t* data, size_t size)
{
    std::string path = Folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(path.c_str());
        abort();
    }
    return path;
}

void QuietLog()
{
    if (freopen("/dev/null", "w", stdout) == nullptr) perror("/dev/null");
}

}  // namespace FuzzSupport

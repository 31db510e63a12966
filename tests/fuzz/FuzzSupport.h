// FuzzSupport.h: what every fuzz target shares: a private folder for the files the loaders open
// (they take paths, not bytes), a quiet game log, and a byte reader for the inputs' small headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzSupport {

// Writes `size` bytes to `name` in this process's private folder (on /dev/shm where there is one)
// and returns the path.
std::string WriteFile(const char* name, const uint8_t* data, size_t size);
// The private folder (made on first use, removed at exit).
const std::string& Folder();
// The game logs every load to standard output; at fuzzing speed that would drown libFuzzer's
// own lines (which go to standard error).
void QuietLog();

// Takes header bytes off the front of an input; past its end it gives 0.
struct Bytes {
    const uint8_t* data;
    size_t size;
    uint8_t Take()
    {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
};

}  // namespace FuzzSupport

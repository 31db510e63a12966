// RunFile.h: a recorded run as bytes and back: what every update of the run read (elapsed time,
// virtual keys, whether play stood still, a quit from the pause menu, the canvas) and what it
// claims (score, updates). Pure functions without globals, so a fuzzer and the score server can
// read runs without the game.
#pragma once

#include "Difficulties.h"
#include "ZARNVirtualKeys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RunFile {

const char Magic[4] = {'W', 'R', 'U', 'N'};
const int FormatVersion = 1;
const std::size_t MaxBytes = 1 << 20;                 // a longer file is refused unread
const uint32_t MaxUpdates = 3u * 60 * 60 * 60;        // three hours of 60 Hz updates
const int KeyCount = VirtualKeyCount;
const int ElapsedLeast = 5, ElapsedMost = 128;        // the update's clamped milliseconds
const int StickSteps = 64;                            // a live key's value is a whole number of 1/64ths

// Bits of Update::flags.
enum UpdateFlag : uint8_t {
    FlagHalted = 1,  // the play step did not run: paused, or an overlay over the paused run
    FlagQuit = 2,    // the pause menu ended the run in this update
    FlagsKnown = FlagHalted | FlagQuit,
};

// The generator's fields, as ZARNCore::RandomState holds them.
struct Random {
    int32_t seed = 0, count = 0, bit = 0, plus = 0, out = 0, tSeed = 0;
};

struct Update {
    uint8_t elapsedMs = 16;  // ElapsedLeast..ElapsedMost
    uint8_t flags = 0;       // UpdateFlag bits
    float keys[KeyCount] = {};  // Joy() of each virtual key as the step read it

    // Flags and keys, bit for bit; the elapsed time is kept apart and not compared.
    bool operator==(const Update& o) const;
    bool operator!=(const Update& o) const { return !(*this == o); }
};

// Consecutive equal updates, as the recorder keeps them and the file stores them (the elapsed
// times go apart, in a stream of their own).
struct Span {
    Update update;
    uint32_t count = 1;
};

struct Canvas {
    uint32_t update = 0;  // the first update that read this size
    float width = 0, height = 0;
};

struct Run {
    uint32_t gameVersion = 0;
    uint8_t difficulty = 0;       // a DifficultyNumber
    Random random;                // before the run's first update
    std::vector<Canvas> canvas;   // the first at update 0, then each change
    std::vector<Span> spans;      // keys and flags, run-length
    std::vector<uint8_t> elapsed; // per update, ElapsedLeast..ElapsedMost
    int32_t score = 0;            // the score as filed at the end
    uint32_t updates = 0;         // updates in the run, the last one's number plus one
};

// Appends one update to a run being recorded: equal neighbours share a span.
void Append(Run& run, const Update& u, float width, float height);

// The file's bytes.
std::string Write(const Run& run);

// Reads a file; on refusal returns false and says why in reason, run left unspecified.
bool Read(const uint8_t* data, std::size_t size, Run& run, std::string& reason);
bool Read(const std::string& bytes, Run& run, std::string& reason);

// The update of number i, from a run that Read accepted (spans walked in order by the caller).
struct Cursor {
    std::size_t span = 0;
    uint32_t within = 0;
    uint32_t next = 0;       // the update the next call returns
    std::size_t canvas = 0;
};
// Fills u, width and height with the next update; false past the last.
bool Next(const Run& run, Cursor& at, Update& u, float& width, float& height);

uint32_t Crc32(const uint8_t* data, std::size_t size);

}  // namespace RunFile

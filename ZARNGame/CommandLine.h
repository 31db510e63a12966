// CommandLine.h: the few options the wumplet program answers before it opens a window.
//
// --help and --version answer and exit; --verify replays a run file without a window and --watch
// shows one in it; anything else is a mistake that is reported with the usage rather than
// silently ignored.
#pragma once

#include <cstdio>
#include <string>

enum class StartAction { Play, Help, Version, Verify, Watch, Refuse };

struct CommandLine {
    StartAction action = StartAction::Play;
    std::string refused;  // the argument that made the line a mistake
    std::string file;     // the run file of --verify and --watch
    bool fileMissing = false;  // refused because --verify or --watch came without its file
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
std::string UsageText();
std::string VersionText();
// Prints what a non-playing action asks for; returns the exit status, or -1 when the game should
// start (to play, or to show line.file for --watch once that file has been read).
int AnswerCommandLine(const CommandLine& line, FILE* out, FILE* err);

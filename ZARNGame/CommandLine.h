// CommandLine.h: the few options the wumplet program answers before it opens a window.
//
// The game itself takes no arguments; --help and --version answer and exit, anything else is a
// mistake that is reported with the usage rather than silently ignored.
#pragma once

#include <cstdio>
#include <string>

enum class StartAction { Play, Help, Version, Refuse };

struct CommandLine {
    StartAction action = StartAction::Play;
    std::string refused;  // the argument that made the line a mistake
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
std::string UsageText();
std::string VersionText();
// Prints what a non-playing action asks for; returns the exit status, or -1 when the game should start.
int AnswerCommandLine(const CommandLine& line, FILE* out, FILE* err);

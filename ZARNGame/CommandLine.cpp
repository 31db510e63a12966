// CommandLine.cpp: reads argv before start-up, so --help and --version never open a window.
//
// The first argument decides, as in most command-line programs: `--help --bogus` still helps.
#include "CommandLine.h"
#include "BuildConfig.h"

#include <cstring>

namespace {

struct OptionName {
    const char* text;
    StartAction action;
};

const OptionName Options[] = {
    {"--help", StartAction::Help},
    {"-h", StartAction::Help},
    {"--version", StartAction::Version},
};

// Exit statuses: 0 answered, 2 a usage mistake (the usual convention of command-line tools).
const int ExitAnswered = 0;
const int ExitMisused = 2;

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    if (argc < 2) return line;
    const char* arg = argv[1] ? argv[1] : "";
    for (const OptionName& o : Options)
        if (strcmp(arg, o.text) == 0) {
            line.action = o.action;
            return line;
        }
    line.action = StartAction::Refuse;
    line.refused = arg;
    return line;
}

std::string UsageText()
{
    return "Usage: wumplet [--help | --version]\n"
           "Wumplet, a small arcade game: run and jump along a ring of columns, stomp walkers and kick\n"
           "their shells. Started without options it opens its window and plays.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "An installed game keeps its settings, scores and screenshots in\n"
           "${XDG_DATA_HOME:-~/.local/share}/wumplet/; one started from its build folder keeps\n"
           "them beside the program. See wumplet(6).\n";
}

std::string VersionText() { return std::string("Wumplet ") + WUMPLET_VERSION + "\n"; }

int AnswerCommandLine(const CommandLine& line, FILE* out, FILE* err)
{
    switch (line.action) {
    case StartAction::Play:
        return -1;
    case StartAction::Help:
        fputs(UsageText().c_str(), out);
        return ExitAnswered;
    case StartAction::Version:
        fputs(VersionText().c_str(), out);
        return ExitAnswered;
    case StartAction::Refuse:
        break;
    }
    bool option = line.refused.size() > 1 && line.refused[0] == '-';
    fprintf(err, "wumplet: %s '%s'\n", option ? "unknown option" : "unexpected argument", line.refused.c_str());
    fputs(UsageText().c_str(), err);
    return ExitMisused;
}

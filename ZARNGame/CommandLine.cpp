// CommandLine.cpp: reads argv before start-up, so --help and --version never open a window.
//
// The first argument decides, as in most command-line programs: `--help --bogus` still helps.
#include "CommandLine.h"
#include "BuildConfig.h"
#include "MyGame.h"

#include <cstring>

namespace {

struct OptionName {
    const char* text;
    StartAction action;
    bool takesFile;  // the next argument is a run file
};

// Searched from the top with an exact, case-sensitive comparison, so abbreviations and the
// --option=value form match nothing and are refused.
const OptionName Options[] = {
    {"--help", StartAction::Help, false},
    {"-h", StartAction::Help, false},
    {"--version", StartAction::Version, false},
    {"--verify", StartAction::Verify, true},
    {"--watch", StartAction::Watch, true},
};

// Exit statuses: 0 answered, 1 a run file refused, 2 a usage mistake (the usual convention of
// command-line tools).
const int ExitAnswered = 0;
const int ExitRefused = 1;
const int ExitMisused = 2;

}  // namespace

// Only argv[1] selects the action and argv[2] is read just for a file name; later arguments are
// ignored. Without arguments the default CommandLine comes back, whose action is Play.
CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    if (argc < 2) return line;
    const char* arg = argv[1] ? argv[1] : "";
    for (const OptionName& o : Options)
        if (strcmp(arg, o.text) == 0) {
            // A missing, null or empty file name leaves the loop for the refusal below, so
            // `refused` then holds the option itself and the message reads: a run file is needed
            // after '--verify'.
            if (o.takesFile && (argc < 3 || !argv[2] || !*argv[2])) {
                line.fileMissing = true;
                break;
            }
            line.action = o.action;
            if (o.takesFile) line.file = argv[2];
            return line;
        }
    line.action = StartAction::Refuse;
    line.refused = arg;
    return line;
}

std::string UsageText()
{
    return "Usage: wumplet [--help | --version | --verify FILE | --watch FILE]\n"
           "Wumplet, a small arcade game: run and jump along a ring of columns, stomp walkers and kick\n"
           "their shells. Started without options it opens its window and plays.\n"
           "\n"
           "  -h, --help         show this help and exit\n"
           "      --version      show the version and exit\n"
           "      --verify FILE  replay a recorded run without a window and say whether it reaches\n"
           "                     the score and length it claims (exit status 0) or not (1)\n"
           "      --watch FILE   show a recorded run in the window; any key leaves\n"
           "\n"
           "The last run and the best run of each difficulty are kept as Run_*.run files beside the\n"
           "saves.\n"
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
    case StartAction::Verify:
        // The result becomes the exit status as it stands, so it has to keep to the 0 and 1 that
        // the usage text promises.
        return VerifyRunFile(line.file, out, err);
    case StartAction::Watch: {
        RunFile::Run run;
        std::string why;
        // This load only proves that the file can be read before the game starts. `run` is local
        // and lost on return, so the -1 carries no run data: whoever shows it works from
        // line.file.
        if (LoadRunFile(line.file, run, why)) return -1;
        fprintf(err, "wumplet: %s: refused: %s\n", line.file.c_str(), why.c_str());
        return ExitRefused;
    }
    case StartAction::Refuse:
        break;
    }
    // A lone "-" or an empty argument counts as an unexpected argument, not an option; the size
    // test also keeps the index valid for an empty string.
    bool option = line.refused.size() > 1 && line.refused[0] == '-';
    // fileMissing is tested first because '--verify' without its file also starts with a dash and
    // would otherwise be reported as unknown.
    const char* what = line.fileMissing ? "a run file is needed after" : option ? "unknown option" : "unexpected argument";
    fprintf(err, "wumplet: %s '%s'\n", what, line.refused.c_str());
    fputs(UsageText().c_str(), err);
    return ExitMisused;
}

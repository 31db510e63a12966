// main.cpp: process entry. --help, --version and --verify are answered before anything starts;
// otherwise the program's own path (or, installed, its shared data folder) gives the game its
// HomeDir, and --watch shows its run once the game has loaded.
#include "CommandLine.h"
#include "MyGame.h"

int main(int argc, char** argv)
{
    CommandLine line = ParseCommandLine(argc, argv);
    int status = AnswerCommandLine(line, stdout, stderr);
    if (status >= 0) return status;
    ThisGame.RequireWindow = 1;
    if (line.action == StartAction::Watch) {
        std::string why;
        ThisGame.WatchPending = LoadRunFile(line.file, ThisGame.Watched, why) ? 1 : 0;
        ThisGame.WatchThenQuit = 1;
    }
    ThisGame.Launch(ThisGame.LaunchPath(argc > 0 ? argv[0] : ".").c_str());
    return 0;
}

// main.cpp: process entry. --help and --version are answered before anything starts; otherwise
// the program's own path (or, installed, its shared data folder) gives the game its HomeDir.
#include "CommandLine.h"
#include "MyGame.h"

int main(int argc, char** argv)
{
    int status = AnswerCommandLine(ParseCommandLine(argc, argv), stdout, stderr);
    if (status >= 0) return status;
    ThisGame.RequireWindow = 1;
    ThisGame.Launch(ThisGame.LaunchPath(argc > 0 ? argv[0] : ".").c_str());
    return 0;
}

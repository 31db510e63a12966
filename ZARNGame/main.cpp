// main.cpp: process entry. Only argv[0] is used, to find the data folder beside the executable.
#include "MyGame.h"

int main(int argc, char** argv)
{
    ThisGame.RequireWindow = 1;
    ThisGame.Launch(argc > 0 ? argv[0] : ".");
    return 0;
}

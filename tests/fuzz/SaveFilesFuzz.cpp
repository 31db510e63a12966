// SaveFilesFuzz.cpp: the settings file and the score file as the game reads them at launch. The
// first byte of an input says which files exist (bit 0 settings, bit 1 scores); with both, the
// settings take the first 4,496 bytes that follow and the score file the rest.
#include "FuzzSupport.h"
#include "MyGame.h"
#include "ZARN_glfw3.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const size_t SettingsBytes = 4496;
const char* const SettingsName = "Settings.sav";

// A bound loopback port that never listens: a file that yields a valid online name makes Load
// submit its scores, and that attempt must be refused at once, never reach a real server.
int RefusingPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &len) != 0) abort();
    return ntohs(a.sin_port);  // the socket stays open for the life of the process
}

// The key table Launch puts in place before it reads the files; made once, since replaying the
// defaults for every input would cost more than reading the files.
int DefaultKeyTable[sizeof ASys.redef / sizeof ASys.redef[0]];

void MakeDefaultKeyTable(MyGame& g)
{
    g.FlushKeys();
    g.KeyDefaults();
    memcpy(DefaultKeyTable, ASys.redef, sizeof DefaultKeyTable);
}

// The defaults Launch puts in place before it reads the files.
void Defaults(MyGame& g)
{
    g.DefaultSettings();
    memset(g.LocalScores, 0, sizeof g.LocalScores);  // one call, not an instrumented loop of 22,000
    memcpy(ASys.redef, DefaultKeyTable, sizeof DefaultKeyTable);
}

void Place(const std::string& name, bool present, const uint8_t* data, size_t size)
{
    if (present) FuzzSupport::WriteFile(name.c_str(), data, size);
    else unlink((FuzzSupport::Folder() + "/" + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::QuietLog();
    MyGame& g = ThisGame;
    snprintf(g.HomeDir, sizeof g.HomeDir, "%s", FuzzSupport::Folder().c_str());
    snprintf(g.GameTitle, sizeof g.GameTitle, "Wumplet");
    g.GameNum = 4127;
    MyGame::ScoreHost = "127.0.0.1";
    URLPort = RefusingPort();
    MakeDefaultKeyTable(g);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MyGame& g = ThisGame;
    FuzzSupport::Bytes in{data, size};
    uint8_t which = in.Take();
    bool settings = which & 1, scores = which & 2;
    size_t settingsSize = settings && scores && in.size > SettingsBytes ? SettingsBytes : in.size;
    Place(SettingsName, settings, in.data, settingsSize);
    if (settings) in = {in.data + settingsSize, in.size - settingsSize};
    Place(g.ScoreFileName(), scores, in.data, in.size);
    Defaults(g);
    g.Load();
    g.FinishURLs();  // the submission at the end of loading is not left queued between inputs
    // What the screens index with must come back inside their ranges.
    for (int volume : {0, 1, 20})
        if (g.Settings[volume] < 0 || g.Settings[volume] > 10) abort();
    if (g.Settings[101] < 1 || g.Settings[101] > 3) abort();
    return 0;
}

// RunUploads.cpp: what makes a run rank online. The server issues tickets, each a seed signed for
// this player; a run started from a held ticket's seed, and only such a run, can be verified. A run
// that sets a new best goes up on the exchange worker, kept beside the saves until the server has
// taken it or refused it for good, and sent again at the next start otherwise. The upload is asked
// before the score submission that reports the best, so the table that comes back already has it,
// and the scores go once more when servers sharing a database have all read the run.
#include "MyGame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char* const SeedPath = "runs/seed?id=";
const char* const UploadPath = "runs?id=";
const char* const FirstPlacePath = "runs/first?board=";
const char* const TicketKey = "run-ticket";
const char* const FirstPlaceKey = "run-first";
const char* const SendMagic = "WSEND1";  // a kept upload: this word, identity, ticket, a newline, the run
// The server honours a ticket for four hours; one older than this is not used for a new run, so a
// long run still arrives within the ticket's life.
const int TicketUseMs = 3 * 3600 * 1000;
const std::size_t TicketTextMost = 64;
const std::size_t SendHeadMost = 128;
const int StatusTaken = 200, StatusRefused = 400;
// Servers sharing a database read each other's runs every second: a submission this long after a
// run was taken shows it whichever server it reaches (the one right after the upload may reach a
// server that has not read it yet).
const int ScoresAgainMs = 2500;

// The ticket goes into the upload's path: only the characters the server writes in one.
bool SaneTicketText(const std::string& t)
{
    if (t.empty() || t.size() > TicketTextMost) return false;
    for (char c : t)
        if (!(c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A kept upload: false when the file is missing or not one.
struct KeptRun {
    std::string identity, ticket, run;
};
bool ReadKept(const std::string& path, KeptRun& kept)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, SendHeadMost + RunFile::MaxBytes + 1)) return false;
    std::size_t eol = bytes.find('\n');
    if (eol == std::string::npos || eol > SendHeadMost) return false;
    char magic[8], identity[32], ticket[TicketTextMost + 2];
    std::string head = bytes.substr(0, eol);
    int used = 0;
    if (sscanf(head.c_str(), "%7s %31s %65s%n", magic, identity, ticket, &used) != 3 || used != (int)head.size() ||
        strcmp(magic, SendMagic) != 0 || !SaneTicketText(ticket))
        return false;
    kept = {identity, ticket, bytes.substr(eol + 1)};
    return true;
}

}  // namespace

std::string MyGame::OnlineIdentity()
{
    return Strip(SixDigitString(Settings[SettingIdDate], Settings[SettingIdTime], Settings[SettingIdNoise]));
}

bool MyGame::OnlineNamed() { return ShowName() != "Enter Your Name"; }

// ---- Tickets -----------------------------------------------------------------------------------

// A ticket this player may still start a run from.
bool MyGame::TicketUsable()
{
    return !HeldTicket.text.empty() && HeldTicket.identity == OnlineIdentity() && Mills() - HeldTicket.gotMs < TicketUseMs;
}

void MyGame::KeepTicketReady()
{
    if (!OnlineNamed() || TicketAsked || TicketUsable()) return;
    std::string identity = OnlineIdentity();
    TicketAsked = SendURLLater("GET", ScoreHost, SeedPath + identity, "", TicketKey,
                               [this, identity](const URLReply& reply) {
                                   TicketAsked = 0;
                                   char text[TicketTextMost + 2];
                                   int seed = -1, used = 0;
                                   if (reply.status != StatusTaken ||
                                       sscanf(reply.body.c_str(), "%d %65s%n", &seed, text, &used) != 2 || seed < 0 ||
                                       !SaneTicketText(text))
                                       return;
                                   HeldTicket = {seed, text, identity, Mills()};
                               });
}

// The generator as the ticket's seed sets it, which the server checks the run began from.
void MyGame::TakeTicket()
{
    RunTicketUsed = RunTicket();
    if (TicketUsable()) {
        SeedRnd(HeldTicket.seed);
        RunTicketUsed = HeldTicket;
    }
    HeldTicket = RunTicket();  // a ticket brings one run
    KeepTicketReady();
}

// ---- Uploads -----------------------------------------------------------------------------------

std::string MyGame::SendFileName(int difficulty) { return SaveDir() + fstr("/Run_%i_send%i.run", GameNum, difficulty); }

void MyGame::KeepRunToSend(int difficulty, const std::string& runBytes)
{
    std::string head = fstr("%s %s %s\n", SendMagic, RunTicketUsed.identity.c_str(), RunTicketUsed.text.c_str());
    if (!WriteWholeFile(SendFileName(difficulty), head + runBytes)) Debuglog("Run to send could not be kept");
}

// The kept file goes once the server has answered for it for good: taken, or refused (a refusal
// never turns into a yes). A newer best of the board may have replaced it meanwhile; that one stays.
void MyGame::SendKeptRun(int difficulty)
{
    KeptRun kept;
    std::string path = SendFileName(difficulty);
    if (!ReadKept(path, kept)) return;
    std::string target = UploadPath + kept.identity + "&ticket=" + kept.ticket;
    SendURLLater("POST", ScoreHost, target, kept.run, fstr("run-send-%d", difficulty),
                 [this, path, kept](const URLReply& reply) {
                     if (reply.status != StatusTaken && reply.status != StatusRefused) {
                         Debuglog("Run kept to send later");
                         return;
                     }
                     Debuglog(reply.status == StatusTaken ? "Run verified" : "Run refused");
                     if (reply.status == StatusTaken) ScoresAgainAt = std::max(1, Mills() + ScoresAgainMs);
                     KeptRun now;
                     if (ReadKept(path, now) && now.ticket == kept.ticket) unlink(path.c_str());
                 });
}

void MyGame::SendKeptRuns()
{
    if (!OnlineNamed()) return;
    for (int d = DifficultyEasy; d <= DifficultyHard; d++) SendKeptRun(d);
}

void MyGame::SendScoresWhenDue()
{
    if (ScoresAgainAt == 0 || Mills() < ScoresAgainAt) return;
    ScoresAgainAt = 0;
    SendScores(0);
}

// ---- The online first place --------------------------------------------------------------------

void MyGame::FetchFirstPlace(int difficulty)
{
    if (FirstPlaceFetch == FirstPlaceAsked) return;
    bool asked = SendURLLater("GET", ScoreHost, FirstPlacePath + std::to_string(difficulty), "", FirstPlaceKey,
                              [this](const URLReply& reply) { TakeFirstPlace(reply); });
    FirstPlaceFetch = asked ? FirstPlaceAsked : FirstPlaceNone;
}

// Shown only while the player still waits on the scoreboard for it.
void MyGame::TakeFirstPlace(const URLReply& reply)
{
    FirstPlaceFetch = FirstPlaceNone;
    RunFile::Run run;
    std::string why = "no run";
    bool good = reply.status == StatusTaken && RunFile::Read(reply.body, run, why);
    if (good && run.gameVersion != (uint32_t)WumpletVersion) good = false, why = "another game version";
    if (!good) {
        Debuglog(fstr("First place not shown: %s", why.c_str()));
        return;
    }
    FirstPlaceFetch = FirstPlaceIdle;
    if (GameMode != ModeMenu || Overlay != OverlayNone || RunWatching || LoadStep > 0) return;
    Watched = run;
    WatchPending = 1;
}

// ServerProcess.h: the real wumplet-scores binary on a loopback port chosen by the system, with
// its own database, and a plain HTTP client for requests the game would never send.
#pragma once

#include "TestSupport.h"

#include <string>
#include <vector>

// A ticket key file for the tests' servers, made once in the build tree.
std::string TestTicketKeyFile();

struct ServerProcess {
    TestSupport::Process process;
    int port = 0;
    // The tests stand for many players behind the one loopback address, so the per-address limits
    // are off unless a test sets its own.
    std::vector<std::string> limits = {"--submit-rate", "0", "--page-rate", "0", "--max-per-address", "1000000"};
    // The tests of the score exchange itself rank claimed bests, as a server kept for old clients
    // does; the tests of verified runs and of the real game clear this.
    std::vector<std::string> ranking = {"--accept-unverified"};
    // One ticket key for every server the tests start, as servers sharing a database need; the
    // tests of the key itself clear this.
    std::vector<std::string> keys = {"--ticket-key-file", TestTicketKeyFile()};

    // Starts the server on 127.0.0.1 (port 0 picks a free one) and waits for its "listening" line.
    bool Start(const std::string& database, const std::vector<std::string>& extraArgs = {},
               const std::string& listen = "127.0.0.1:0");
    // SIGTERM, then waits for a clean exit; true when it exited with status 0.
    bool Stop();
    void Kill();  // SIGKILL: no chance to tidy up
    std::string Output() const { return process.Out() + process.Err(); }
};

struct HttpReply {
    int status = 0;           // 0 when no reply could be read
    std::string head;         // status line and headers, each line ending in CR LF
    std::string body;
};

// Sends `requestText` as it is to 127.0.0.1:port and reads until the server closes.
HttpReply RawRequest(int port, const std::string& requestText);
// Everything the server sends on the open socket `s` up to its close (at most 1 MiB), read as a
// reply; closes `s`.
HttpReply ReadReply(int s);
// A GET of `target` with the game's headers.
HttpReply Get(int port, const std::string& target);

// The game's transport: scrambled with the keyword and game number, then marker words.
std::string EscapeMarkers(const std::string& text);
std::string ScoreTarget(const std::string& payload, const std::string& keyword, int gameNumber);

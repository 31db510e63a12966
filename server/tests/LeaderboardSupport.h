// LeaderboardSupport.h: the public table read back the way a visitor sees it (from the page as the
// server sent it, or as a browser serialised its DOM, or from the JSON), and players put in place
// for it, so tests compare names and scores, not markup.
#pragma once

#include "ServerProcess.h"

#include <string>
#include <utility>
#include <vector>

// One board's entries, best first: name and score.
using Ranking = std::vector<std::pair<std::string, int>>;

struct ShownBoard {
    std::string id, title;
    Ranking entries;
    std::vector<std::string> places;  // the place column as shown
    bool markupInside = false;        // an element inside the table that the page never writes there
};

// Names that try to end a cell, an attribute, a string, a comment or the page, and the name
// alphabet itself.
extern const std::vector<std::string> HostileNames;
using TestSupport::NameAlphabet;

// The board sections in page order.
std::vector<ShownBoard> BoardsOnPage(const std::string& html);
// The boards of the JSON in its order; throws when it does not parse.
std::vector<Ranking> BoardsInJson(const std::string& json);

// The value of header `name` (case-insensitive) in a reply, or "" when it is missing.
std::string HeaderOf(const HttpReply& reply, const std::string& name);

struct Player {
    std::string identity;
    std::string name;  // padded to the game's twelve slots when sent
    int best[3];
    int last[3];
};
// The payload the game sends for `p`.
std::string PlayerPayload(const Player& p);
// Sends each player's submission in turn; returns the reply to the last one, or the first refused.
HttpReply SubmitAll(int port, const std::vector<Player>& players);
// Writes players through the store itself (the server stopped), for names no game can send.
bool SeedStore(const std::string& database, const std::vector<Player>& players, std::string& error);

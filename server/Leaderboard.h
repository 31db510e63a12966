// Leaderboard.h: the public online table as one web page and as JSON, made from the boards' best
// places. Pure text work on the snapshot the caller hands in, so the escaping is tested without a
// server and serving the page never needs the database.
#pragma once

#include "Standings.h"

#include <ctime>
#include <string>

namespace Scores {

extern const char* const BoardTitles[Boards];  // "Easy", "Normal", "Hard"

extern const char* const PageType;  // the HTML page's Content-Type
extern const char* const JsonType;

struct Header {
    const char* name;
    const char* value;
};
// Sent with the page and the JSON: no scripts, no outside resources, no type guessing.
extern const Header PageHeaders[];
extern const size_t PageHeaderCount;

// A player's name as text that can never become markup (and is always valid UTF-8).
std::string HtmlEscape(const std::string& name);
// The inside of a JSON string literal, without the quotes.
std::string JsonEscape(const std::string& name);

// Each board shows as many places as the snapshot holds; `made` is shown in UTC. The JSON carries
// "stale": true while the snapshot is marked stale.
std::string LeaderboardPage(const Leaders& leaders, std::time_t made);
std::string LeaderboardJson(const Leaders& leaders, std::time_t made);

}  // namespace Scores

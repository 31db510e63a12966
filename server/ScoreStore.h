// ScoreStore.h: where the score table lives. The server talks to one ScoreStore; MakeStore picks
// SQLite (a file, one server process) or PostgreSQL (one database shared by several servers) from
// the --db value.
#pragma once

#include "Standings.h"
#include "Submission.h"

#include <memory>
#include <string>

namespace Scores {

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Opens (creating the table if needed); false with `error` set when it cannot.
    virtual bool Open(const std::string& location, std::string& error) = 0;
    virtual void Close() = 0;
    // Stores one submission (the name and latest score follow it, the best only rises) and gives
    // the reply text: the best five of each board as the submitter sees them (FormatReply). Returns
    // only once the submission is durable; false with `error` set when it could not be stored, and
    // then nothing is answered.
    virtual bool Submit(const Submission& s, std::string& reply, std::string& error) = 0;
    // Each board's best places, safe to call from any thread at any rate: it never waits for the
    // database. A PostgreSQL store shared with other servers catches up with their writes within
    // about a second.
    virtual Leaders Snapshot() const = 0;
};

// Locations starting with "postgresql://" or "postgres://" select PostgreSQL; anything else is a
// SQLite file. Null with `error` set when this build has no such store.
std::unique_ptr<ScoreStore> MakeStore(const std::string& location, std::string& error);

}  // namespace Scores

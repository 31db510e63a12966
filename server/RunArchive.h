// RunArchive.h: the verified runs, kept in the same database as the score table (a SQLite file or
// the PostgreSQL database servers share), with the key that signs run tickets. One connection of
// its own, used from one thread only, so replays and downloads never touch the store's writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Scores {

struct StoredRun {
    int64_t id = 0;            // given by the archive when kept
    std::string identity;
    int difficulty = 0;        // 1..3, the board
    int version = 0;           // the game version that played it
    int score = 0;
    uint32_t updates = 0;
    uint64_t digest = 0;       // the replayed play state's hash
    std::string ticket;        // one run per ticket
    int64_t receivedMs = 0;    // Unix milliseconds
    std::string bytes;         // the run file
};

class RunArchive {
public:
    virtual ~RunArchive() = default;
    virtual bool Open(const std::string& location, std::string& error) = 0;
    // Keeps a verified run durably and sets its id; false with `used` when its ticket already
    // brought a run, false with `error` when the database failed.
    virtual bool Keep(StoredRun& run, bool& used, std::string& error) = 0;
    // The runs kept after `afterId`, without their bytes, in id order: every run at start, then
    // those other servers on the same database kept since.
    virtual bool List(int64_t afterId, std::vector<StoredRun>& runs, std::string& error) = 0;
    virtual bool Fetch(int64_t id, std::string& bytes, std::string& error) = 0;
    // Forgets an identity's runs and score rows.
    virtual bool Remove(const std::string& identity, long& rows, std::string& error) = 0;
};

std::unique_ptr<RunArchive> MakeArchive(const std::string& location, std::string& error);

}  // namespace Scores

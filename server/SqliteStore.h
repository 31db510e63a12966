// SqliteStore.h: the score table in one SQLite file, owned by one server process. The rows also
// live in memory (Standings), so a submission is answered without a query; accepted changes go to
// the file in small group commits from one writer thread, and each submission is answered only
// once the commit that holds it (and everything its reply shows) is done.
#pragma once

#include "ScoreStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Scores {

class SqliteStore : public ScoreStore {
public:
    ~SqliteStore() override;
    bool Open(const std::string& path, std::string& error) override;
    void Close() override;
    bool Submit(const Submission& s, std::string& reply, std::string& error) override;
    void SubmitThen(const Submission& s, Answer done) override;
    Leaders Snapshot() const override;
    bool Healthy() const override;

private:
    struct Pending {
        uint64_t ticket;          // submissions are numbered as they change the standings
        std::vector<Row> rows;
    };
    // A SubmitThen whose reply waits for the commit of every ticket up to `ticket`.
    struct Promised {
        uint64_t ticket;
        std::string reply;
        Answer done;
    };
    // Applies `s` to the standings and queues its rows; the ticket its reply waits for, or 0 when
    // it may be answered at once. Called with the lock held.
    uint64_t Take(const Submission& s, std::string& reply);
    // Answers, outside the lock, every promise the finished tickets cover.
    void Keep(std::unique_lock<std::mutex>& hold);

    bool ClaimFile(const std::string& path, std::string& error);
    bool Load(std::string& error);
    void Writer();
    bool Write(const std::vector<Pending>& batch, std::string& error);
    void AfterFailure(uint64_t firstTicket, const std::string& error);
    bool Failed(uint64_t ticket) const;
    void Checkpoint(int mode);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* counter_ = nullptr;
    int claim_ = -1;              // flock on the file: memory is the truth only with one owner

    mutable std::mutex lock_;     // guards everything below
    std::condition_variable work_, written_;
    Standings standings_;
    std::deque<Pending> queue_;
    std::deque<Promised> promised_;  // in ticket order
    uint64_t issued_ = 0;         // last ticket handed out
    uint64_t finished_ = 0;       // every ticket up to this one is written or failed
    std::vector<std::pair<uint64_t, uint64_t>> failures_;  // ticket ranges whose write failed
    std::string failure_;
    bool stale_ = false;          // the standings could not be read back after a failed write
    bool closing_ = false;
    bool lastWriteFailed_ = false;
    std::thread writer_;
    // When the write under way began (steady clock, nanoseconds since its epoch), 0 between writes.
    std::atomic<int64_t> writingSince_{0};

    // Writer thread only.
    int logFrames_ = 0;           // frames in the log, as the commit hook last reported
    int checkpointAt_ = 0;        // log size that calls for the next checkpoint
    bool logEmpty_ = true;        // truncated since the last commit
};

}  // namespace Scores

// SqliteStore.cpp: every statement is prepared with bound values; nothing from a request is ever
// pasted into SQL text. The writer thread is the only one that touches the connection after Open,
// so the connection needs no lock of its own, and it checkpoints the log itself: with no other
// writer in the way, a checkpoint copies every frame and the next commit starts the log afresh.
#include "SqliteStore.h"

#include <sqlite3.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace Scores {

namespace {

const int BusyWaitMs = 5000;
const size_t MaxBatch = 256;                   // submissions in one commit
const int CheckpointFrames = 500;              // about 2 MB of log with 4 KiB pages
const auto IdleBeforeTruncate = std::chrono::seconds(1);

const char* const Schema =
    "CREATE TABLE IF NOT EXISTS scores ("
    "  identity TEXT NOT NULL,"
    "  board INTEGER NOT NULL CHECK (board BETWEEN 1 AND 3),"
    "  name TEXT NOT NULL,"
    "  best INTEGER NOT NULL,"
    "  last INTEGER NOT NULL,"
    "  best_order INTEGER NOT NULL,"  // when the best was reached; earlier ranks higher on a tie
    "  PRIMARY KEY (identity, board));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (board, best DESC, best_order);"
    "CREATE TABLE IF NOT EXISTS counters (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO counters VALUES ('submissions', 0);";

// The standings already applied the rules; the row is written as they left it.
const char* const Upsert =
    "INSERT INTO scores (identity, board, name, best, last, best_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (identity, board) DO UPDATE SET "
    "  name = excluded.name, best = excluded.best, last = excluded.last, best_order = excluded.best_order;";
const char* const SetCounter = "UPDATE counters SET value = ?1 WHERE key = 'submissions' AND value < ?1;";
const char* const ReadRows = "SELECT identity, board, name, best, last, best_order FROM scores;";
const char* const ReadCounter = "SELECT value FROM counters WHERE key = 'submissions';";

bool Exec(sqlite3* db, const char* sql, std::string& error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

std::string Text(sqlite3_stmt* st, int column)
{
    const unsigned char* text = sqlite3_column_text(st, column);
    return text ? (const char*)text : "";
}

void Log(const char* what, const std::string& detail)
{
    printf("wumplet-scores: %s: %s\n", what, detail.c_str());
    fflush(stdout);
}

}  // namespace

SqliteStore::~SqliteStore() { Close(); }

bool SqliteStore::Open(const std::string& path, std::string& error)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, BusyWaitMs);
    // WAL: a commit appends to the log without waiting for the disk. NORMAL sync: a committed
    // submission survives the server stopping or being killed; only a power cut can lose the last
    // moments before a checkpoint. The writer checkpoints by itself (below), not at random commits.
    bool ok = Exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;",
                   error) &&
              Exec(db_, Schema, error) && ClaimFile(path, error) && Load(error);
    ok = ok && sqlite3_prepare_v2(db_, Upsert, -1, &upsert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, SetCounter, -1, &counter_, nullptr) == SQLITE_OK;
    if (!ok) {
        if (error.empty()) error = sqlite3_errmsg(db_);
        Close();
        return false;
    }
    sqlite3_wal_hook(
        db_,
        [](void* me, sqlite3*, const char*, int frames) {
            static_cast<SqliteStore*>(me)->logFrames_ = frames;
            return SQLITE_OK;
        },
        this);
    closing_ = false;
    logEmpty_ = false;  // whatever an earlier run left is folded back at the first idle moment
    checkpointAt_ = CheckpointFrames;
    writer_ = std::thread([this] { Writer(); });
    return true;
}

// A second server on the same file would answer from its own memory and overwrite the other's
// rows, so the file is held for as long as the store is open.
bool SqliteStore::ClaimFile(const std::string& path, std::string& error)
{
    claim_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (claim_ >= 0 && flock(claim_, LOCK_EX | LOCK_NB) == 0) return true;
    error = "the database is in use by another wumplet-scores";
    return false;
}

bool SqliteStore::Load(std::string& error)
{
    std::vector<Row> rows;
    int64_t lastOrder = 0;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db_, ReadRows, -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        rows.push_back({Text(st, 0), sqlite3_column_int(st, 1), Text(st, 2), sqlite3_column_int(st, 3),
                        sqlite3_column_int(st, 4), sqlite3_column_int64(st, 5)});
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    st = nullptr;
    ok = ok && sqlite3_prepare_v2(db_, ReadCounter, -1, &st, nullptr) == SQLITE_OK;
    if (ok && sqlite3_step(st) == SQLITE_ROW) lastOrder = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (!ok) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    standings_.Load(rows, lastOrder);
    return true;
}

void SqliteStore::Close()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    work_.notify_all();
    if (writer_.joinable()) writer_.join();  // it writes what is queued before it ends
    sqlite3_finalize(upsert_);
    sqlite3_finalize(counter_);
    upsert_ = counter_ = nullptr;
    if (db_) sqlite3_close(db_);  // the last connection to close folds the log into the file
    db_ = nullptr;
    // Only now: closing any descriptor of the file drops the process's SQLite locks on it.
    if (claim_ >= 0) close(claim_);
    claim_ = -1;
}

uint64_t SqliteStore::Take(const Submission& s, std::string& reply)
{
    std::vector<Row> rows = standings_.Apply(s);
    reply = standings_.Reply(s.identity);
    if (!rows.empty()) {
        queue_.push_back({++issued_, std::move(rows)});
        work_.notify_one();
    } else if (finished_ >= issued_) {
        return 0;  // nothing of its own to write, and its reply shows only what is written
    }
    // The reply may show what earlier submissions changed; it waits for their commit as well.
    return issued_;
}

bool SqliteStore::Submit(const Submission& s, std::string& reply, std::string& error)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (closing_ || stale_) {
        error = closing_ ? "closing" : failure_;
        return false;
    }
    const uint64_t ticket = Take(s, reply);
    if (ticket == 0) return true;
    written_.wait(hold, [&] { return finished_ >= ticket; });
    if (!Failed(ticket)) return true;
    error = failure_;
    return false;
}

void SqliteStore::SubmitThen(const Submission& s, Answer done)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (closing_ || stale_) {
        const std::string error = closing_ ? "closing" : failure_;
        hold.unlock();
        return done(false, "", error);
    }
    std::string reply;
    const uint64_t ticket = Take(s, reply);
    if (ticket != 0) {
        promised_.push_back({ticket, std::move(reply), std::move(done)});
        return;
    }
    hold.unlock();
    done(true, reply, "");
}

void SqliteStore::Keep(std::unique_lock<std::mutex>& hold)
{
    std::vector<Promised> kept;
    std::vector<bool> failed;
    while (!promised_.empty() && promised_.front().ticket <= finished_) {
        failed.push_back(Failed(promised_.front().ticket));
        kept.push_back(std::move(promised_.front()));
        promised_.pop_front();
    }
    if (kept.empty()) return;
    const std::string error = failure_;
    hold.unlock();
    for (size_t i = 0; i < kept.size(); i++) {
        if (failed[i]) kept[i].done(false, "", error);
        else kept[i].done(true, kept[i].reply, "");
    }
    hold.lock();
}

Leaders SqliteStore::Snapshot() const
{
    std::lock_guard<std::mutex> hold(lock_);
    Leaders shown = standings_.Top();
    shown.stale = stale_;  // a failed write left memory ahead of the file, which could not be read back
    return shown;
}

bool SqliteStore::Healthy() const
{
    const int64_t since = writingSince_;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (since != 0 && now - std::chrono::steady_clock::duration(since) > StoreDeadline) return false;
    std::lock_guard<std::mutex> hold(lock_);
    return !stale_ && !lastWriteFailed_ && !closing_;
}

bool SqliteStore::Failed(uint64_t ticket) const
{
    for (const auto& range : failures_)
        if (ticket >= range.first && ticket <= range.second) return true;
    return false;
}

void SqliteStore::Writer()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (queue_.empty()) {
            if (closing_) break;
            if (work_.wait_for(hold, IdleBeforeTruncate, [&] { return !queue_.empty() || closing_; })) continue;
            hold.unlock();
            if (!logEmpty_) Checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
            hold.lock();
            std::string error;
            if (stale_ && Load(error)) stale_ = false;
            // Unhealthy takes the server out of a balancer's rotation, and then no write would come
            // to show the file writable again: an empty write does.
            if (lastWriteFailed_ && !stale_ && Exec(db_, "BEGIN IMMEDIATE; COMMIT;", error)) lastWriteFailed_ = false;
            continue;
        }
        std::vector<Pending> batch;
        while (!queue_.empty() && batch.size() < MaxBatch) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        hold.unlock();
        std::string error;
        const auto began = std::chrono::steady_clock::now();
        writingSince_ = began.time_since_epoch().count();
        bool ok = Write(batch, error);
        writingSince_ = 0;
        if (metrics_) metrics_->Batch(batch.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (ok && logFrames_ >= checkpointAt_) Checkpoint(SQLITE_CHECKPOINT_PASSIVE);
        hold.lock();
        lastWriteFailed_ = !ok;
        if (ok) finished_ = batch.back().ticket;
        else AfterFailure(batch.front().ticket, error);
        written_.notify_all();
        Keep(hold);
    }
}

bool SqliteStore::Write(const std::vector<Pending>& batch, std::string& error)
{
    if (!Exec(db_, "BEGIN IMMEDIATE;", error)) return false;
    bool ok = true;
    int64_t lastOrder = 0;
    for (const Pending& p : batch) {
        for (const Row& r : p.rows) {
            if (!ok) break;
            sqlite3_reset(upsert_);
            sqlite3_bind_text(upsert_, 1, r.identity.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(upsert_, 2, r.board);
            sqlite3_bind_text(upsert_, 3, r.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(upsert_, 4, r.best);
            sqlite3_bind_int(upsert_, 5, r.last);
            sqlite3_bind_int64(upsert_, 6, r.bestOrder);
            ok = sqlite3_step(upsert_) == SQLITE_DONE;
            if (r.bestOrder > lastOrder) lastOrder = r.bestOrder;
        }
    }
    if (ok) {
        sqlite3_reset(counter_);
        sqlite3_bind_int64(counter_, 1, lastOrder);
        ok = sqlite3_step(counter_) == SQLITE_DONE;
    }
    sqlite3_reset(upsert_);
    sqlite3_reset(counter_);
    sqlite3_clear_bindings(upsert_);  // the bound texts belong to the batch
    if (ok && Exec(db_, "COMMIT;", error)) {
        logEmpty_ = false;
        return true;
    }
    if (error.empty()) error = sqlite3_errmsg(db_);
    std::string ignored;
    Exec(db_, "ROLLBACK;", ignored);
    return false;
}

// Called with the lock held. Everything handed out since the failed batch began rests on it, so
// all of it fails, and the standings are read back from the file to forget what was never written.
void SqliteStore::AfterFailure(uint64_t firstTicket, const std::string& error)
{
    failure_ = error;  // the server logs it with each refused reply
    failures_.push_back({firstTicket, issued_});
    queue_.clear();
    finished_ = issued_;
    std::string reloadError;
    stale_ = !Load(reloadError);
    if (stale_) Log("database", "cannot read the table back: " + reloadError);
}

// Writer thread only. A checkpoint is complete when it copied every frame of the log; one that
// is not (a reader such as a backup holds an older view) is tried again after more frames.
void SqliteStore::Checkpoint(int mode)
{
    int frames = -1, copied = -1;
    if (mode == SQLITE_CHECKPOINT_TRUNCATE) sqlite3_busy_timeout(db_, 0);  // never stall for a reader
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, mode, &frames, &copied);
    if (mode == SQLITE_CHECKPOINT_TRUNCATE) sqlite3_busy_timeout(db_, BusyWaitMs);
    bool complete = rc == SQLITE_OK && frames >= 0 && copied == frames;
    if (complete) {
        logFrames_ = 0;
        checkpointAt_ = CheckpointFrames;
        if (mode == SQLITE_CHECKPOINT_TRUNCATE) logEmpty_ = true;
    } else {
        checkpointAt_ = (frames > 0 ? frames : logFrames_) + CheckpointFrames;
    }
}

}  // namespace Scores

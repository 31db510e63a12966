// ScoreStore.cpp: every statement is prepared with bound values; nothing from a request is ever
// pasted into SQL text.
#include "ScoreStore.h"

#include <sqlite3.h>

#include <chrono>

namespace Scores {

namespace {

const int BusyWaitMs = 5000;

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

// The right-hand sides see the row as it was, so best_order moves only when best rises.
const char* const Upsert =
    "INSERT INTO scores (identity, board, name, best, last, best_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (identity, board) DO UPDATE SET "
    "  name = excluded.name, last = excluded.last,"
    "  best_order = CASE WHEN excluded.best > scores.best THEN excluded.best_order ELSE scores.best_order END,"
    "  best = MAX(scores.best, excluded.best);";

const char* const NextOrder = "UPDATE counters SET value = value + 1 WHERE key = 'submissions' RETURNING value;";
const char* const Ranking =
    "SELECT name, best, identity = ?2 FROM scores WHERE board = ?1 AND best > 0 "
    "ORDER BY best DESC, best_order ASC LIMIT 5;";

bool Exec(sqlite3* db, const char* sql, std::string& error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

sqlite3* Connect(const std::string& path, int flags, std::string& error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open database";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyWaitMs);
    return db;
}

// One read connection per serving thread, opened on first use and closed with the thread.
struct Reader {
    sqlite3* db = nullptr;
    sqlite3_stmt* rank = nullptr;
    std::string path;
    void Reset()
    {
        sqlite3_finalize(rank);
        sqlite3_close(db);
        rank = nullptr;
        db = nullptr;
    }
    ~Reader() { Reset(); }
};
thread_local Reader ThreadReader;

Reader* ReaderFor(const std::string& path, std::string& error)
{
    Reader& r = ThreadReader;
    if (r.db && r.rank && r.path == path) return &r;
    r.Reset();
    r.path = path;
    r.db = Connect(path, SQLITE_OPEN_READWRITE, error);
    if (r.db && sqlite3_prepare_v2(r.db, Ranking, -1, &r.rank, nullptr) != SQLITE_OK) error = sqlite3_errmsg(r.db);
    return r.rank ? &r : nullptr;
}

}  // namespace

ScoreStore::~ScoreStore() { Close(); }

bool ScoreStore::Open(const std::string& path, std::string& error)
{
    path_ = path;
    writer_ = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!writer_) return false;
    // WAL lets readers run beside the writer. NORMAL sync: a committed submission survives the
    // server stopping or being killed; only a power cut can lose the last moments before a checkpoint.
    if (!Exec(writer_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;",
              error) ||
        !Exec(writer_, Schema, error)) {
        Close();
        return false;
    }
    closing_ = false;
    checkpointer_ = std::thread([this] { Checkpoints(); });
    return true;
}

void ScoreStore::Checkpoints()
{
    std::string error;
    sqlite3* db = Connect(path_, SQLITE_OPEN_READWRITE, error);
    std::unique_lock<std::mutex> hold(checkpointLock_);
    while (db && !closing_) {
        checkpointWake_.wait_for(hold, std::chrono::seconds(1));
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(db);
}

void ScoreStore::Close()
{
    {
        std::lock_guard<std::mutex> hold(checkpointLock_);
        closing_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    std::lock_guard<std::mutex> hold(writeLock_);
    sqlite3_finalize(nextOrder_);
    sqlite3_finalize(upsert_);
    nextOrder_ = upsert_ = nullptr;
    if (writer_) sqlite3_close(writer_);  // the last connection to close folds the log into the file
    writer_ = nullptr;
}

bool ScoreStore::Record(const Submission& s, std::string& error)
{
    std::lock_guard<std::mutex> hold(writeLock_);
    if (!writer_) { error = "database closed"; return false; }
    if (!Exec(writer_, "BEGIN IMMEDIATE;", error)) return false;
    if (!nextOrder_) sqlite3_prepare_v2(writer_, NextOrder, -1, &nextOrder_, nullptr);
    if (!upsert_) sqlite3_prepare_v2(writer_, Upsert, -1, &upsert_, nullptr);
    bool ok = nextOrder_ && upsert_;
    sqlite3_int64 order = 0;
    if (ok) {
        sqlite3_reset(nextOrder_);
        ok = sqlite3_step(nextOrder_) == SQLITE_ROW;
        if (ok) order = sqlite3_column_int64(nextOrder_, 0);
    }
    for (int b = 0; ok && b < Boards; b++) {
        sqlite3_reset(upsert_);
        sqlite3_bind_text(upsert_, 1, s.identity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert_, 2, b + 1);
        sqlite3_bind_text(upsert_, 3, s.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert_, 4, s.best[b]);
        sqlite3_bind_int(upsert_, 5, s.last[b]);
        sqlite3_bind_int64(upsert_, 6, order);
        ok = sqlite3_step(upsert_) == SQLITE_DONE;
    }
    if (nextOrder_) sqlite3_reset(nextOrder_);
    if (upsert_) sqlite3_reset(upsert_);
    if (!ok) {
        error = sqlite3_errmsg(writer_);
        std::string ignored;
        Exec(writer_, "ROLLBACK;", ignored);
        return false;
    }
    return Exec(writer_, "COMMIT;", error);
}

bool ScoreStore::TopFive(const std::string& asker, Entry tables[Boards][TopCount], std::string& error)
{
    Reader* reader = ReaderFor(path_, error);
    if (!reader) return false;
    sqlite3* db = reader->db;
    sqlite3_stmt* rank = reader->rank;
    // One read transaction, so the three boards come from the same moment.
    if (!Exec(db, "BEGIN;", error)) return false;
    bool ok = true;
    for (int b = 0; ok && b < Boards; b++) {
        for (int k = 0; k < TopCount; k++) tables[b][k] = Entry();
        sqlite3_reset(rank);
        sqlite3_bind_int(rank, 1, b + 1);
        sqlite3_bind_text(rank, 2, asker.c_str(), -1, SQLITE_TRANSIENT);
        int k = 0, rc;
        while ((rc = sqlite3_step(rank)) == SQLITE_ROW && k < TopCount) {
            const unsigned char* name = sqlite3_column_text(rank, 0);
            tables[b][k].name = name ? (const char*)name : "";
            tables[b][k].score = sqlite3_column_int(rank, 1);
            tables[b][k].own = sqlite3_column_int(rank, 2) != 0;
            k++;
        }
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (!ok) error = sqlite3_errmsg(db);
    }
    sqlite3_reset(rank);
    std::string ignored;
    Exec(db, "COMMIT;", ignored);
    return ok;
}

}  // namespace Scores

// RunArchive.cpp: both archives bind every value; nothing from a request is pasted into SQL. The
// ticket key is 32 random bytes from the system, stored hex in the database so that every server
// sharing it accepts the others' tickets, and never logged.
#include "RunArchive.h"

#include <sqlite3.h>
#ifdef WUMPLET_SCORES_POSTGRESQL
#include <libpq-fe.h>
#endif

#include <cstdio>
#include <fstream>

namespace Scores {

namespace {

// Stores finished runs in an SQL table through one of two back ends that follow the same steps
// with different client libraries. MakeArchive picks one from the location's prefix and returns it
// closed; Open then connects and creates the table, and has to succeed before the other calls.
// Keep leans on the UNIQUE ticket column to turn a repeated ticket into an insert that does
// nothing, List reads forward by id, and Remove clears two tables in one transaction. An archive
// holds a single connection and no lock, so its caller must make one call at a time.
const int BusyWaitMs = 5000;

// Text, because a 64-bit unsigned value can exceed the signed integers both databases store. Zero
// padding fixes the width at 16 digits, so 0x2a becomes 000000000000002a, and the 17th char holds
// the terminator.
std::string DigestHex(uint64_t d)
{
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)d);
    return text;
}

// ---- SQLite ------------------------------------------------------------------------------------

const char* const SqliteSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  identity TEXT NOT NULL, difficulty INTEGER NOT NULL, version INTEGER NOT NULL,"
    "  score INTEGER NOT NULL, updates INTEGER NOT NULL, digest TEXT NOT NULL,"
    "  ticket TEXT NOT NULL UNIQUE, received INTEGER NOT NULL, bytes BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS runs_identity ON runs (identity);"
    // An earlier schema kept the ticket key here, in the clear; it lives in the operator's file now.
    "DROP TABLE IF EXISTS run_keys;";

class SqliteArchive : public RunArchive {
public:
    ~SqliteArchive() override
    {
        if (db_) sqlite3_close(db_);
    }
    // SQLite usually hands back a handle even when opening fails, so Fail can read its message and
    // the destructor still closes it. NOMUTEX drops SQLite's own locking of the connection, which
    // is why two threads must not use it at once.
    bool Open(const std::string& path, std::string& error) override
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return Fail(error);
        // Set before the schema runs, so that creating the tables also waits out another
        // connection's lock for up to five seconds instead of failing at once.
        sqlite3_busy_timeout(db_, BusyWaitMs);
        return Exec(SqliteSchema, error);
    }
    // False has two meanings here: `used` tells a repeated ticket, with `error` left untouched,
    // from a database failure.
    bool Keep(StoredRun& run, bool& used, std::string& error) override
    {
        used = false;
        Statement st(db_, "INSERT INTO runs (identity, difficulty, version, score, updates, digest, ticket, received, "
                          "bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (ticket) DO NOTHING;");
        const std::string digest = DigestHex(run.digest);
        sqlite3_bind_text(st.st, 1, run.identity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st.st, 2, run.difficulty);
        sqlite3_bind_int(st.st, 3, run.version);
        sqlite3_bind_int(st.st, 4, run.score);
        sqlite3_bind_int64(st.st, 5, run.updates);
        sqlite3_bind_text(st.st, 6, digest.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.st, 7, run.ticket.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.st, 8, run.receivedMs);
        sqlite3_bind_blob(st.st, 9, run.bytes.data(), (int)run.bytes.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st.st) != SQLITE_DONE) return Fail(error);
        // ON CONFLICT DO NOTHING still ends in SQLITE_DONE, so the change count is what shows a
        // repeated ticket. This test must precede the rowid below, which after a skipped insert
        // would be that of some earlier row.
        if (sqlite3_changes(db_) == 0) return used = true, false;
        run.id = sqlite3_last_insert_rowid(db_);
        return true;
    }
    // Appends to `runs` without clearing it. The digest, ticket, time and bytes keep their
    // defaults, and rows read before a failure stay in the vector.
    bool List(int64_t afterId, std::vector<StoredRun>& runs, std::string& error) override
    {
        Statement st(db_, "SELECT id, identity, difficulty, version, score, updates FROM runs WHERE id > ?1 ORDER BY id;");
        sqlite3_bind_int64(st.st, 1, afterId);
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            StoredRun r;
            r.id = sqlite3_column_int64(st.st, 0);
            // The text belongs to the statement and lasts until the next step, so it is copied
            // into the string here.
            r.identity = (const char*)sqlite3_column_text(st.st, 1);
            r.difficulty = sqlite3_column_int(st.st, 2);
            r.version = sqlite3_column_int(st.st, 3);
            r.score = sqlite3_column_int(st.st, 4);
            r.updates = (uint32_t)sqlite3_column_int64(st.st, 5);
            runs.push_back(std::move(r));
        }
        return rc == SQLITE_DONE || Fail(error);
    }
    // An unknown id is a success with empty `bytes`, which lets the caller tell a missing run from
    // a failed database.
    bool Fetch(int64_t id, std::string& bytes, std::string& error) override
    {
        Statement st(db_, "SELECT bytes FROM runs WHERE id = ?1;");
        sqlite3_bind_int64(st.st, 1, id);
        int rc = sqlite3_step(st.st);
        if (rc == SQLITE_DONE) return bytes.clear(), true;
        if (rc != SQLITE_ROW) return Fail(error);
        bytes.assign((const char*)sqlite3_column_blob(st.st, 0), (size_t)sqlite3_column_bytes(st.st, 0));
        return true;
    }
    // Three runs and one score row give `rows` 4. The count means something only when this returns
    // true, since a failed second delete leaves the first one's count behind. The scores table is
    // not created by the schema above, so it must exist already or the removal is rolled back.
    bool Remove(const std::string& identity, long& rows, std::string& error) override
    {
        rows = 0;
        // IMMEDIATE takes the write lock now, so any wait for another writer happens before the
        // first delete and not between the two.
        if (!Exec("BEGIN IMMEDIATE;", error)) return false;
        for (const char* sql : {"DELETE FROM runs WHERE identity = ?1;", "DELETE FROM scores WHERE identity = ?1;"}) {
            Statement st(db_, sql);
            sqlite3_bind_text(st.st, 1, identity.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st.st) != SQLITE_DONE) {
                // The message is copied before ROLLBACK runs, because that call replaces the
                // connection's last error.
                Fail(error);
                std::string ignored;
                Exec("ROLLBACK;", ignored);
                return false;
            }
            rows += sqlite3_changes(db_);
        }
        return Exec("COMMIT;", error);
    }

private:
    // A failed prepare leaves `st` null. Stepping a null statement returns an error code, so the
    // callers notice the failure at their step, and finalizing null does nothing.
    struct Statement {
        sqlite3_stmt* st = nullptr;
        Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
        ~Statement() { sqlite3_finalize(st); }
    };
    bool Fail(std::string& error)
    {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        return false;
    }
    // Unlike Statement, this runs several statements from one string, as the schema needs. SQLite
    // allocates `msg`, so it is freed here once copied.
    bool Exec(const char* sql, std::string& error)
    {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
        error = msg ? msg : sqlite3_errmsg(db_);
        sqlite3_free(msg);
        return false;
    }
    sqlite3* db_ = nullptr;
};

// ---- PostgreSQL --------------------------------------------------------------------------------

#ifdef WUMPLET_SCORES_POSTGRESQL
const char* const PostgresSchema =
    "SET client_min_messages = warning;"  // no notice for what already exists, or is already gone
    "CREATE TABLE IF NOT EXISTS runs ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  identity TEXT NOT NULL, difficulty INTEGER NOT NULL, version INTEGER NOT NULL,"
    "  score INTEGER NOT NULL, updates BIGINT NOT NULL, digest TEXT NOT NULL,"
    "  ticket TEXT NOT NULL UNIQUE, received BIGINT NOT NULL, bytes BYTEA NOT NULL);"
    "CREATE INDEX IF NOT EXISTS runs_identity ON runs (identity);"
    // An earlier schema kept the ticket key here, in the clear; it lives in the operator's file now.
    "DROP TABLE IF EXISTS run_keys;";

class PostgresArchive : public RunArchive {
public:
    // libpq wants PQfinish even for a connection that failed, since the object still holds memory.
    ~PostgresArchive() override
    {
        if (conn_) PQfinish(conn_);
    }
    // The advisory lock belongs to the session. If the schema fails, the unlock is skipped and the
    // lock lasts until the destructor closes the connection.
    bool Open(const std::string& url, std::string& error) override
    {
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) return Fail(error);
        // Servers starting together may both create the tables; the lock makes the second wait.
        return Command("SELECT pg_advisory_lock(31337);", {}, error) && Command(PostgresSchema, {}, error) &&
               Command("SELECT pg_advisory_unlock(31337);", {}, error);
    }
    bool Keep(StoredRun& run, bool& used, std::string& error) override
    {
        used = false;
        // `params` holds bare pointers, so these strings have to outlive the call that sends them.
        const std::string values[] = {run.identity, std::to_string(run.difficulty), std::to_string(run.version),
                                      std::to_string(run.score), std::to_string(run.updates), DigestHex(run.digest),
                                      run.ticket, std::to_string(run.receivedMs)};
        const char* params[9];
        int lengths[9] = {}, formats[9] = {};
        for (int i = 0; i < 8; i++) params[i] = values[i].c_str();
        params[8] = run.bytes.data();
        lengths[8] = (int)run.bytes.size();
        // Format 1 marks the ninth value as binary, which makes its length count; the eight text
        // values end at their terminators and their lengths are ignored.
        formats[8] = 1;  // the file's bytes as they are
        Result r(PQexecParams(conn_,
                              "INSERT INTO runs (identity, difficulty, version, score, updates, digest, ticket, "
                              "received, bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                              "ON CONFLICT (ticket) DO NOTHING RETURNING id;",
                              9, nullptr, params, lengths, formats, 0));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return Fail(error);
        // RETURNING yields a row for an inserted run and none for a skipped one, so zero rows with
        // a good status means that the ticket was used.
        if (PQntuples(r.r) == 0) return used = true, false;
        run.id = strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        return true;
    }
    bool List(int64_t afterId, std::vector<StoredRun>& runs, std::string& error) override
    {
        Result r(Query("SELECT id, identity, difficulty, version, score, updates FROM runs WHERE id > $1 ORDER BY id;",
                       {std::to_string(afterId)}));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return Fail(error);
        for (int i = 0; i < PQntuples(r.r); i++) {
            StoredRun s;
            s.id = strtoll(PQgetvalue(r.r, i, 0), nullptr, 10);
            s.identity = PQgetvalue(r.r, i, 1);
            s.difficulty = atoi(PQgetvalue(r.r, i, 2));
            s.version = atoi(PQgetvalue(r.r, i, 3));
            s.score = atoi(PQgetvalue(r.r, i, 4));
            // Read as unsigned, since an update count above 2147483647 would not fit the int that
            // atoi returns.
            s.updates = (uint32_t)strtoul(PQgetvalue(r.r, i, 5), nullptr, 10);
            runs.push_back(std::move(s));
        }
        return true;
    }
    bool Fetch(int64_t id, std::string& bytes, std::string& error) override
    {
        const std::string value = std::to_string(id);
        const char* params[] = {value.c_str()};
        // The last argument asks for a binary result, so the column arrives as raw bytes with
        // their true length and not as escaped text.
        Result r(PQexecParams(conn_, "SELECT bytes FROM runs WHERE id = $1;", 1, nullptr, params, nullptr, nullptr, 1));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return Fail(error);
        bytes.clear();
        if (PQntuples(r.r) == 1) bytes.assign(PQgetvalue(r.r, 0, 0), (size_t)PQgetlength(r.r, 0, 0));
        return true;
    }
    bool Remove(const std::string& identity, long& rows, std::string& error) override
    {
        rows = 0;
        if (!Command("BEGIN;", {}, error)) return false;
        for (const char* sql : {"DELETE FROM runs WHERE identity = $1;", "DELETE FROM scores WHERE identity = $1;"}) {
            Result r(Query(sql, {identity}));
            // A DELETE without RETURNING reports COMMAND_OK, not TUPLES_OK. After an error
            // PostgreSQL rejects further statements in the transaction until the ROLLBACK below.
            if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
                Fail(error);
                std::string ignored;
                Command("ROLLBACK;", {}, ignored);
                return false;
            }
            rows += atol(PQcmdTuples(r.r));
        }
        return Command("COMMIT;", {}, error);
    }

private:
    struct Result {
        PGresult* r;
        explicit Result(PGresult* result) : r(result) {}
        ~Result() { PQclear(r); }
    };
    // The caller owns the result and wraps it in Result, which clears it. Without values it goes
    // through PQexec, because the schema is several statements in one string and PQexecParams
    // accepts one.
    PGresult* Query(const char* sql, const std::vector<std::string>& values)
    {
        std::vector<const char*> params;
        for (const std::string& v : values) params.push_back(v.c_str());
        if (values.empty()) return PQexec(conn_, sql);
        return PQexecParams(conn_, sql, (int)params.size(), nullptr, params.data(), nullptr, nullptr, 0);
    }
    // Both statuses count as success, since the advisory lock calls are SELECTs and return a row.
    bool Command(const char* sql, const std::vector<std::string>& values, std::string& error)
    {
        Result r(Query(sql, values));
        const ExecStatusType s = PQresultStatus(r.r);
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
        return Fail(error);
    }
    bool Fail(std::string& error)
    {
        error = conn_ ? PQerrorMessage(conn_) : "cannot connect";
        return false;
    }
    PGconn* conn_ = nullptr;
};
#endif

}  // namespace

std::unique_ptr<RunArchive> MakeArchive(const std::string& location, std::string& error)
{
    const bool postgres = location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
    if (!postgres) return std::make_unique<SqliteArchive>();
    (void)error;
#ifdef WUMPLET_SCORES_POSTGRESQL
    return std::make_unique<PostgresArchive>();
#else
    error = "this build has no PostgreSQL";
    return nullptr;
#endif
}

}  // namespace Scores

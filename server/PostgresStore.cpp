// PostgresStore.cpp: only prepared statements with bound parameters reach the database; nothing
// from a request is pasted into SQL text.
#include "PostgresStore.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace Scores {

namespace {

const auto RefreshEvery = std::chrono::seconds(1);     // catches other servers' writes
const auto RefreshAtMost = std::chrono::milliseconds(50);  // after this server's own
const size_t IdleConnections = 32;

// Servers starting together would race to create the table; the lock lets one at a time in.
const char* const Schema =
    "SELECT pg_advisory_xact_lock(4127001);"
    "CREATE TABLE IF NOT EXISTS scores ("
    "  identity TEXT NOT NULL,"
    "  board INTEGER NOT NULL CHECK (board BETWEEN 1 AND 3),"
    "  name TEXT NOT NULL,"
    "  best INTEGER NOT NULL,"
    "  last INTEGER NOT NULL,"
    "  best_order BIGINT NOT NULL,"  // when the best was reached; earlier ranks higher on a tie
    "  PRIMARY KEY (identity, board));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (board, best DESC, best_order);"
    "CREATE SEQUENCE IF NOT EXISTS submission_order;";

// One statement for the three boards. The conflict rule runs under the row's lock and sees the row
// as the latest commit left it, so concurrent servers cannot lose a best; best_order moves only
// when the best rises. A submission that repeats the row writes nothing.
const char* const Upsert =
    "INSERT INTO scores AS s (identity, board, name, best, last, best_order) "
    "SELECT $1, v.board, $2, v.best, v.last, n.o "
    "FROM (VALUES (1, $3::integer, $4::integer), (2, $5::integer, $6::integer), (3, $7::integer, $8::integer)) "
    "  AS v(board, best, last), (SELECT nextval('submission_order') AS o) AS n "
    "ON CONFLICT (identity, board) DO UPDATE SET "
    "  name = excluded.name, last = excluded.last,"
    "  best_order = CASE WHEN excluded.best > s.best THEN excluded.best_order ELSE s.best_order END,"
    "  best = GREATEST(s.best, excluded.best) "
    "WHERE (s.name, s.last) IS DISTINCT FROM (excluded.name, excluded.last) OR excluded.best > s.best;";

// Each board's best places through the ranking index, ties to the one that reached its score first.
const char* const Ranking =
    "SELECT board, name, best, identity = $1 FROM ("
    "  (SELECT board, name, best, identity, best_order FROM scores WHERE board = 1 AND best > 0"
    "   ORDER BY best DESC, best_order, identity LIMIT $2)"
    "  UNION ALL (SELECT board, name, best, identity, best_order FROM scores WHERE board = 2 AND best > 0"
    "   ORDER BY best DESC, best_order, identity LIMIT $2)"
    "  UNION ALL (SELECT board, name, best, identity, best_order FROM scores WHERE board = 3 AND best > 0"
    "   ORDER BY best DESC, best_order, identity LIMIT $2)"
    ") AS places ORDER BY board, best DESC, best_order, identity;";

bool Done(PGresult* r, ExecStatusType want, std::string& error)
{
    bool ok = PQresultStatus(r) == want;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
}

}  // namespace

bool PostgresStore::UrlIsSafe(const std::string& url, std::string& error)
{
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &message);
    if (!options) {
        error = message ? message : "the database URL does not parse";
        PQfreemem(message);
        return false;
    }
    bool safe = true;
    for (PQconninfoOption* o = options; o->keyword; o++)
        if (std::string(o->keyword) == "password" && o->val && *o->val) safe = false;
    PQconninfoFree(options);
    if (!safe) error = "the database URL carries a password: put it in ~/.pgpass or the file PGPASSFILE names";
    return safe;
}

PostgresStore::~PostgresStore() { Close(); }

bool PostgresStore::Open(const std::string& url, std::string& error)
{
    url_ = url;
    // Not Connect(): its statements need the table that this makes.
    PGconn* conn = PQconnectdb(url_.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok) error = PQerrorMessage(conn);
    ok = ok && Done(PQexec(conn, "BEGIN"), PGRES_COMMAND_OK, error) &&
              Done(PQexec(conn, Schema), PGRES_COMMAND_OK, error) &&
              Done(PQexec(conn, "COMMIT"), PGRES_COMMAND_OK, error);
    PQfinish(conn);
    if (!ok) return false;
    closing_ = false;
    refreshDue_ = true;
    refresher_ = std::thread([this] { Refresher(); });
    return true;
}

void PostgresStore::Close()
{
    {
        std::lock_guard<std::mutex> hold(leadersLock_);
        closing_ = true;
    }
    refreshWake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
    std::lock_guard<std::mutex> hold(poolLock_);
    for (pg_conn* c : idle_) PQfinish(c);
    idle_.clear();
}

pg_conn* PostgresStore::Connect(std::string& error)
{
    PGconn* conn = PQconnectdb(url_.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok) error = PQerrorMessage(conn);
    ok = ok && Done(PQprepare(conn, "upsert", Upsert, 8, nullptr), PGRES_COMMAND_OK, error) &&
         Done(PQprepare(conn, "ranking", Ranking, 2, nullptr), PGRES_COMMAND_OK, error);
    if (ok) return conn;
    PQfinish(conn);
    return nullptr;
}

pg_conn* PostgresStore::Take(std::string& error)
{
    {
        std::lock_guard<std::mutex> hold(poolLock_);
        if (!idle_.empty()) {
            pg_conn* c = idle_.back();
            idle_.pop_back();
            return c;
        }
    }
    return Connect(error);
}

void PostgresStore::Give(pg_conn* conn)
{
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        std::lock_guard<std::mutex> hold(poolLock_);
        if (idle_.size() < IdleConnections) {
            idle_.push_back(conn);
            return;
        }
    }
    PQfinish(conn);  // broken (the next request connects afresh) or more than the pool keeps
}

bool PostgresStore::Rank(pg_conn* conn, const std::string& asker, int places, std::vector<Entry> boards[Boards],
                         std::string& error)
{
    const std::string limit = std::to_string(places);
    const char* values[2] = {asker.c_str(), limit.c_str()};
    return ReadRanking(PQexecPrepared(conn, "ranking", 2, values, nullptr, nullptr, 0), boards, error);
}

bool PostgresStore::ReadRanking(PGresult* r, std::vector<Entry> boards[Boards], std::string& error)
{
    if (PQresultStatus(r) != PGRES_TUPLES_OK) return Done(r, PGRES_TUPLES_OK, error);
    for (int i = 0; i < PQntuples(r); i++) {
        int b = atoi(PQgetvalue(r, i, 0)) - 1;
        if (b < 0 || b >= Boards) continue;
        boards[b].push_back({PQgetvalue(r, i, 1), atoi(PQgetvalue(r, i, 2)), PQgetvalue(r, i, 3)[0] == 't'});
    }
    PQclear(r);
    return true;
}

bool PostgresStore::Submit(const Submission& s, std::string& reply, std::string& error)
{
    pg_conn* conn = Take(error);
    if (!conn) return false;
    std::string numbers[2 * Boards];
    for (int b = 0; b < Boards; b++) {
        numbers[2 * b] = std::to_string(s.best[b]);
        numbers[2 * b + 1] = std::to_string(s.last[b]);
    }
    const char* values[8] = {s.identity.c_str(), s.name.c_str()};
    for (int i = 0; i < 2 * Boards; i++) values[2 + i] = numbers[i].c_str();
    const std::string limit = std::to_string(TopCount);
    const char* rankValues[2] = {s.identity.c_str(), limit.c_str()};
    // Both statements leave in one round trip and run as one transaction, so the ranking sees the
    // upsert; the sync's answer comes only after the commit, so nothing is answered before it is
    // durable, and a failed upsert skips the ranking.
    bool ok = PQenterPipelineMode(conn) &&
              PQsendQueryPrepared(conn, "upsert", 8, values, nullptr, nullptr, 0) &&
              PQsendQueryPrepared(conn, "ranking", 2, rankValues, nullptr, nullptr, 0) && PQpipelineSync(conn);
    if (!ok) error = PQerrorMessage(conn);
    // Expected: the upsert's result, the ranking's, then the sync (each query's end is a null).
    // Anything else (an error, the ranking skipped, a failed commit) fails the submission.
    std::vector<PGresult*> results;
    for (int ends = 0; ok && ends <= 2 && PQstatus(conn) == CONNECTION_OK;) {
        PGresult* r = PQgetResult(conn);
        if (!r) { ends++; continue; }
        results.push_back(r);
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) break;
    }
    const ExecStatusType expected[3] = {PGRES_COMMAND_OK, PGRES_TUPLES_OK, PGRES_PIPELINE_SYNC};
    ok = ok && results.size() == 3;
    for (size_t i = 0; i < results.size(); i++) {
        if (ok && PQresultStatus(results[i]) != expected[i]) ok = false;
        if (error.empty() && *PQresultErrorMessage(results[i])) error = PQresultErrorMessage(results[i]);
    }
    if (!ok && error.empty()) error = PQstatus(conn) == CONNECTION_OK ? "unexpected reply" : PQerrorMessage(conn);
    const bool changed = ok && atoi(PQcmdTuples(results[0])) > 0;
    std::vector<Entry> boards[Boards];
    if (ok) ok = ReadRanking(results[1], boards, error);
    else if (results.size() > 1) PQclear(results[1]);
    for (size_t i = 0; i < results.size(); i++)
        if (i != 1) PQclear(results[i]);
    if (PQexitPipelineMode(conn)) Give(conn);
    else PQfinish(conn);  // results still pending: not fit for the next request
    if (!ok) return false;
    Entry tables[Boards][TopCount];
    for (int b = 0; b < Boards; b++)
        for (int k = 0; k < TopCount && k < (int)boards[b].size(); k++) tables[b][k] = boards[b][k];
    reply = FormatReply(tables);
    if (!changed) return true;
    {
        std::lock_guard<std::mutex> hold(leadersLock_);
        refreshDue_ = true;
    }
    refreshWake_.notify_one();
    return true;
}

Leaders PostgresStore::Snapshot() const
{
    std::lock_guard<std::mutex> hold(leadersLock_);
    return leaders_;
}

void PostgresStore::Refresher()
{
    std::string error;
    pg_conn* conn = nullptr;
    std::unique_lock<std::mutex> hold(leadersLock_);
    while (!closing_) {
        refreshWake_.wait_for(hold, RefreshEvery, [&] { return refreshDue_ || closing_; });
        if (closing_) break;
        refreshDue_ = false;
        hold.unlock();
        if (!conn) conn = Connect(error);
        std::vector<Entry> boards[Boards];
        bool ok = conn && Rank(conn, "", LeaderCount, boards, error);
        if (!ok && conn) {
            PQfinish(conn);  // reconnects on the next round
            conn = nullptr;
        }
        std::this_thread::sleep_for(RefreshAtMost);
        hold.lock();
        for (int b = 0; ok && b < Boards; b++) {
            std::vector<Ranked> places;
            for (const Entry& e : boards[b]) places.push_back({e.name, e.score});
            leaders_.Update(b, std::move(places));
        }
    }
    hold.unlock();
    PQfinish(conn);
}

}  // namespace Scores

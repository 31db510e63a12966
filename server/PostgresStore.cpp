// PostgresStore.cpp: only prepared statements with bound parameters reach the database; nothing
// from a request is pasted into SQL text. A batch's rows travel as array parameters, merged per row
// and sorted by key here, so that one statement never meets a row twice and two servers' batches
// always lock shared rows in the same order (they wait for each other, never deadlock).
#include "PostgresStore.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Scores {

namespace {

const size_t MaxBatch = 256;   // submissions in one transaction
// Batches in flight at once. Writers past the first take a batch only when this many submissions
// wait behind the first one's commit: with a few players at a time one writer's batches grow while
// it commits, and a second transaction beside it bought no rate, only a p99 several times longer.
// Under a crowd (200 connections on two servers) a third writer answered about 1.15x the
// submissions of two; a fourth added nothing.
const int Writers = 3;
const size_t ExtraWriterBacklog = 32;
// Writers yield the processor to the event loops. Under a crowd, with every core busy, the loops
// then read more submissions while a writer waits for its turn, so each batch carries more of them
// and the database sets up fewer statements: two servers at 200 connections answered about 1.14x
// the submissions (33 to a commit instead of 8); at 10 connections, with the processor to spare,
// a writer still runs as soon as a submission waits.
const int WriterNiceness = 10;
const auto RefreshEvery = std::chrono::seconds(1);         // catches other servers' writes
const auto RefreshAtMost = std::chrono::milliseconds(50);  // after this server's own

// A database that stops answering (its host gone, its processes frozen) leaves a socket that never
// reads nor errs, and libpq would wait on it for ever: every wait here has a deadline of its own.
// A batch has until its oldest submission's StoreDeadline, but at least BatchLeast to try at all.
const auto BatchLeast = std::chrono::milliseconds(250);
const auto StartDeadline = std::chrono::seconds(30);  // Open: the schema may wait for another server's
// Healthy while a batch or the refresher (every RefreshEvery) got an answer within this.
const auto HealthWindow = RefreshEvery + StoreDeadline + std::chrono::milliseconds(500);
// Every connection: libpq's own connect bound (it takes whole seconds, at least 2), and TCP keepalives
// and a send bound, so that the kernel, too, gives up on a peer that vanished (a TCP connection only;
// a local socket fails at once when its server dies). The ones after `dbname` are the same for all.
const char* const ConnectKeys[] = {"dbname", "connect_timeout", "keepalives", "keepalives_idle",
                                   "keepalives_interval", "keepalives_count", "tcp_user_timeout", nullptr};
const char* const ConnectValues[] = {"2", "1", "5", "1", "3", "3000"};
// The database's own bounds, so a statement stuck behind a lock (another server's batch on the
// same rows, a backup) fails on its side too, and a transaction abandoned mid-way frees its rows.
const char* const SessionBounds =
    "SET statement_timeout = 1500; SET lock_timeout = 1000; SET idle_in_transaction_session_timeout = 5000;";
static_assert(StoreDeadline == std::chrono::milliseconds(1500), "statement_timeout in SessionBounds");

// Servers starting together would race to create the table; the lock lets one at a time in.
// The sequence steps by MaxBatch: a batch takes one value and numbers its submissions from it, so
// orders stay unique and in time order across servers (also beside servers that take one value
// per submission).
const char* const Schema =
    "SET LOCAL client_min_messages = warning;"  // no notice for each thing that already exists
    "SELECT pg_advisory_xact_lock(4127001);"
    "CREATE TABLE IF NOT EXISTS scores ("
    "  identity TEXT NOT NULL,"
    "  board INTEGER NOT NULL CHECK (board BETWEEN 1 AND 3),"
    "  name TEXT NOT NULL,"
    "  best INTEGER NOT NULL,"
    "  last INTEGER NOT NULL,"
    "  best_order BIGINT NOT NULL,"  // when the best was reached; earlier ranks higher on a tie
    "  PRIMARY KEY (identity, board));"
    // In the ranking's whole order, so that a board's best places are its first index entries
    // (an index without the identity made every ranking sort the whole board).
    "CREATE INDEX IF NOT EXISTS scores_places ON scores (board, best DESC, best_order, identity);"
    "DROP INDEX IF EXISTS scores_rank;"
    "CREATE SEQUENCE IF NOT EXISTS submission_order INCREMENT BY 256;"
    "ALTER SEQUENCE submission_order INCREMENT BY 256;";
static_assert(MaxBatch == 256, "the sequence's step in Schema");

// Each board's best places, ties to the one that reached its score first, through the ranking
// index: one index scan run once for each board, fewer steps for the database to set up than a
// union of three. `limit` is the parameter that says how many.
#define BEST_PLACES(limit)                                                                           \
    "SELECT f.* FROM (VALUES (1), (2), (3)) AS v(board) CROSS JOIN LATERAL"                          \
    " (SELECT identity, board, name, best, best_order FROM scores AS s WHERE s.board = v.board"      \
    "  AND best > 0 ORDER BY best DESC, best_order, identity LIMIT " limit ") AS f"
static_assert(Boards == 3, "the boards in BEST_PLACES");

// One batch in one statement: its rows written, then each board's best places as they stand after
// them, answered together so that the database sets up one statement a batch, not two: setting a
// statement up cost it about as much as running it.
//
// The rows come in the order given (by key). Rows that repeat what is stored are left out before
// the insert, so they take no lock and write nothing (a batch of repeats commits without waiting for
// the disk). That test looks each row up by the key alone: without the OFFSET the planner joined the
// batch to the whole table, reading every row of it for each batch, and given the scores too it
// walked the ranking index through every better score of the board. The conflict rule runs under
// the row's lock and sees the row as the latest commit left it, so concurrent servers cannot lose a
// best, and best_order moves only when the best rises. The sequence's value is taken once per batch
// (a materialised CTE is evaluated once), and not at all by a batch that writes nothing.
//
// The statement's own reads do not see its writes, so it gives each board's best places as it
// found them and the rows it wrote as they now stand (`written`), and MergePlaces puts them
// together: a written row only keeps or improves its place, so no row below the places found can
// belong among them afterwards. Merging here spares the database a window and two sorts to set up
// for every batch.
const char* const Batch =
    "WITH batch AS (SELECT * FROM unnest($1::text[], $2::integer[], $3::text[], $4::integer[], $5::integer[],"
    "                                    $6::integer[]) WITH ORDINALITY AS u(identity, board, name, best, last, step, at)),"
    "  n AS MATERIALIZED (SELECT nextval('submission_order') AS o),"
    "  written AS ("
    "    INSERT INTO scores AS s (identity, board, name, best, last, best_order) "
    "    SELECT b.identity, b.board, b.name, b.best, b.last, (SELECT o FROM n) + b.step "
    "    FROM batch AS b LEFT JOIN LATERAL (SELECT t.name, t.last, t.best FROM scores AS t"
    "      WHERE t.identity = b.identity AND t.board = b.board OFFSET 0) AS t ON true "
    "    WHERE t.best IS NULL OR (t.name, t.last) IS DISTINCT FROM (b.name, b.last) OR b.best > t.best "
    "    ORDER BY b.at "
    "    ON CONFLICT (identity, board) DO UPDATE SET "
    "      name = excluded.name, last = excluded.last,"
    "      best_order = CASE WHEN excluded.best > s.best THEN excluded.best_order ELSE s.best_order END,"
    "      best = GREATEST(s.best, excluded.best) "
    "    WHERE (s.name, s.last) IS DISTINCT FROM (excluded.name, excluded.last) OR excluded.best > s.best "
    "    RETURNING s.identity, s.board, s.name, s.best, s.best_order),"
    "  found AS (" BEST_PLACES("$7") ") "
    "SELECT board, name, best, identity, best_order, false AS written FROM found "
    "UNION ALL SELECT board, name, best, identity, best_order, true FROM written;";
const int BatchParameters = 7;

const char* const RankingQuery =
    "SELECT board, name, best, identity FROM (" BEST_PLACES("$1") ") AS places "
    "ORDER BY board, best DESC, best_order, identity;";
#undef BEST_PLACES
const int RankedPlaces = LeaderCount > TopCount ? LeaderCount : TopCount;
const std::string RankedPlacesText = std::to_string(RankedPlaces);  // as the statements take it

// Errors after which the same batch may simply be sent again: it is idempotent (the best only
// rises, the rest is overwritten with the same values), so even a batch whose commit went
// unconfirmed can be repeated.
const char* const RetryStates[] = {"40P01" /* deadlock */, "40001" /* serialization */};

// Linux gives each thread a niceness of its own; elsewhere the writers keep the process's.
void YieldToLoops()
{
#ifdef __linux__
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), WriterNiceness);
#endif
}

using Clock = std::chrono::steady_clock;

// Waits for the socket to be ready for `events`; false once the deadline has passed. A connection
// without a socket (it failed) is ready at once: libpq then tells why.
bool WaitSocket(PGconn* conn, short events, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (PQsocket(conn) < 0) return true;
    pollfd p{PQsocket(conn), events, 0};
    return poll(&p, 1, (int)left + 1) > 0;
}

// Sends what is buffered and reads until a result can be taken without blocking; false when the
// deadline came first. A broken connection counts as ready: PQgetResult then tells the error.
bool Ready(PGconn* conn, Clock::time_point deadline)
{
    for (;;) {
        int unsent = PQflush(conn);
        if (unsent < 0) return true;
        if (unsent == 0 && !PQisBusy(conn)) return true;
        if (!WaitSocket(conn, unsent ? POLLIN | POLLOUT : POLLIN, deadline)) return false;
        if (!PQconsumeInput(conn)) return true;
    }
}

const char* const LateAnswer = "the database did not answer in time";
const char* const Unreachable = "the database is not answering";

// Every result of what was just sent; false with `error` set when one is an error or time ran out.
bool Collect(PGconn* conn, Clock::time_point deadline, std::string& error)
{
    bool ok = true;
    for (;;) {
        if (!Ready(conn, deadline)) {
            error = LateAnswer;
            return false;
        }
        PGresult* r = PQgetResult(conn);
        if (!r) return ok;
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && ok) {
            ok = false;
            error = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
}

bool Exec(PGconn* conn, const char* sql, Clock::time_point deadline, std::string& error)
{
    if (!PQsendQuery(conn, sql)) {
        error = PQerrorMessage(conn);
        return false;
    }
    return Collect(conn, deadline, error);
}

// Connected, non-blocking and bounded (ConnectKeys, SessionBounds), or null with `error` set.
PGconn* Dial(const std::string& url, Clock::time_point deadline, std::string& error)
{
    const char* values[sizeof ConnectKeys / sizeof ConnectKeys[0]] = {url.c_str()};
    std::copy(std::begin(ConnectValues), std::end(ConnectValues), values + 1);
    PGconn* conn = PQconnectStartParams(ConnectKeys, values, 1);
    PostgresPollingStatusType step =
        conn && PQstatus(conn) != CONNECTION_BAD ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
    while (conn && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        if (!WaitSocket(conn, step == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) break;
        step = PQconnectPoll(conn);
    }
    bool ok = conn && step == PGRES_POLLING_OK;
    if (!ok) error = !conn ? "out of memory" : step == PGRES_POLLING_FAILED ? PQerrorMessage(conn) : LateAnswer;
    ok = ok && PQsetnonblocking(conn, 1) == 0 && Exec(conn, SessionBounds, deadline, error);
    if (ok) return conn;
    PQfinish(conn);
    return nullptr;
}

bool Done(PGresult* r, ExecStatusType want, std::string& error)
{
    bool ok = PQresultStatus(r) == want;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
}

// One text array parameter: every element quoted, so no value can change the array's shape.
void AddText(std::string& array, const std::string& value)
{
    array += array.empty() ? "{\"" : ",\"";
    for (char c : value) {
        if (c == '"' || c == '\\') array += '\\';
        array += c;
    }
    array += '"';
}

void AddNumber(std::string& array, long long value)
{
    array += array.empty() ? "{" : ",";
    array += std::to_string(value);
}

std::string Closed(const std::string& array) { return array.empty() ? "{}" : array + "}"; }

bool HoldsPlace(const PostgresStore::Ranking& ranking, const std::string& identity)
{
    for (const auto& board : ranking)
        for (size_t k = 0; k < board.size() && k < (size_t)TopCount; k++)
            if (board[k].identity == identity) return true;
    return false;
}

std::string ReplyFor(const PostgresStore::Ranking& ranking, const std::string& asker)
{
    Entry tables[Boards][TopCount];
    for (int b = 0; b < Boards; b++)
        for (int k = 0; k < TopCount && k < (int)ranking[b].size(); k++) {
            const PostgresStore::Place& p = ranking[b][k];
            tables[b][k] = {p.name, p.best, p.identity == asker};
        }
    return FormatReply(tables);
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

std::vector<Row> PostgresStore::Merge(const std::vector<const Submission*>& batch)
{
    std::map<std::pair<std::string, int>, Row> rows;
    for (size_t i = 0; i < batch.size(); i++) {
        const Submission& s = *batch[i];
        for (int b = 0; b < Boards; b++) {
            auto at = rows.try_emplace({s.identity, b + 1}, Row{s.identity, b + 1, s.name, s.best[b], s.last[b], (int64_t)i});
            Row& row = at.first->second;
            if (at.second) continue;
            row.name = s.name;
            row.last = s.last[b];
            if (s.best[b] > row.best) {
                row.best = s.best[b];
                row.bestOrder = (int64_t)i;
            }
        }
    }
    std::vector<Row> sorted;
    for (auto& row : rows) sorted.push_back(std::move(row.second));
    return sorted;
}

PostgresStore::~PostgresStore() { Close(); }

bool PostgresStore::Open(const std::string& url, std::string& error)
{
    url_ = url;
    // Not Connect(): its statements need the table that this makes. The schema's statements run
    // without the session's statement bound: the lock may wait for another server starting.
    const Clock::time_point deadline = Clock::now() + StartDeadline;
    PGconn* conn = Dial(url_, deadline, error);
    bool ok = conn && Exec(conn, "SET statement_timeout = 0; SET lock_timeout = 0;", deadline, error) &&
              Exec(conn, "BEGIN", deadline, error) && Exec(conn, Schema, deadline, error) &&
              Exec(conn, "COMMIT", deadline, error);
    PQfinish(conn);
    if (!ok) return false;
    Answered();
    closing_ = false;
    refreshDue_ = true;
    refresher_ = std::thread([this] { Refresher(); });
    std::lock_guard<std::mutex> hold(queueLock_);
    stopping_ = false;
    for (int w = 0; w < Writers; w++) writers_.emplace_back([this, w] { Writer(w == 0 ? 1 : ExtraWriterBacklog); });
    return true;
}

void PostgresStore::Close()
{
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        stopping_ = true;
    }
    work_.notify_all();
    backlog_.notify_all();
    for (std::thread& w : writers_) w.join();  // they answer what is queued before they end
    writers_.clear();
    {
        std::lock_guard<std::mutex> hold(leadersLock_);
        closing_ = true;
    }
    refreshWake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
}

pg_conn* PostgresStore::Connect(Clock::time_point deadline, std::string& error)
{
    PGconn* conn = Dial(url_, deadline, error);
    // Both statements have one good plan whatever their values; left to choose, the database planned
    // every batch anew, which cost as much as running it.
    bool ok = conn && Exec(conn, "SET plan_cache_mode = force_generic_plan", deadline, error) &&
              PQsendPrepare(conn, "batch", Batch, BatchParameters, nullptr) &&
              Collect(conn, deadline, error) &&
              PQsendPrepare(conn, "ranking", RankingQuery, 1, nullptr) &&
              Collect(conn, deadline, error);
    if (ok) return conn;
    if (conn && error.empty()) error = PQerrorMessage(conn);
    PQfinish(conn);
    return nullptr;
}

void PostgresStore::Answered()
{
    lastAnswer_ = Clock::now().time_since_epoch().count();
    reachable_ = true;
}

bool PostgresStore::Healthy() const
{
    const auto since = Clock::now().time_since_epoch() - Clock::duration(lastAnswer_.load());
    return reachable_ && since < HealthWindow;
}

bool PostgresStore::Enqueue(Waiting* w, std::string& refusal)
{
    // A database known not to answer is not waited for: the client hears at once, and a refresh
    // that reaches it again lets submissions in again.
    if (stopping_ || !reachable_) {
        refusal = stopping_ ? "closing" : Unreachable;
        return false;
    }
    w->queued = Clock::now();
    queue_.push_back(w);
    // The first writer and the others wait on conditions of their own, so a wake-up goes only to a
    // writer with work: waking the others for every submission cost two thread switches each.
    work_.notify_one();
    if (queue_.size() >= ExtraWriterBacklog) backlog_.notify_one();
    return true;
}

bool PostgresStore::Submit(const Submission& s, std::string& reply, std::string& error)
{
    Waiting me;
    me.submission = s;
    std::unique_lock<std::mutex> hold(queueLock_);
    if (!Enqueue(&me, error)) return false;
    me.wake.wait(hold, [&] { return me.answered; });
    if (!me.ok) {
        error = me.error;
        return false;
    }
    reply = std::move(me.reply);
    return true;
}

void PostgresStore::SubmitThen(const Submission& s, Answer done)
{
    std::unique_ptr<Waiting> w(new Waiting);
    w->submission = s;
    w->done = std::move(done);
    std::string refusal;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        if (Enqueue(w.get(), refusal)) {
            w.release();
            return;
        }
    }
    w->done(false, "", refusal);
}

void PostgresStore::Writer(size_t backlog)
{
    YieldToLoops();
    // Connected before the first batch, which would otherwise wait for it (about 0.1 s under load);
    // without a database now, Write tries again for each batch.
    std::string unused;
    pg_conn* conn = Connect(Clock::now() + StoreDeadline, unused);
    std::unique_lock<std::mutex> hold(queueLock_);
    for (;;) {
        (backlog > 1 ? backlog_ : work_).wait(hold, [&] { return queue_.size() >= backlog || stopping_; });
        if (queue_.empty()) break;  // stopping, and nothing left to answer
        std::vector<Waiting*> batch;
        while (!queue_.empty() && batch.size() < MaxBatch) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        const Clock::time_point deadline = std::max(batch.front()->queued + StoreDeadline, Clock::now() + BatchLeast);
        hold.unlock();
        PostgresStore::Ranking ranking;
        bool changed = false, late = false;
        std::string error;
        const Clock::time_point began = Clock::now();
        const bool ok = Write(conn, batch, deadline, ranking, changed, late, error);
        if (metrics_) metrics_->Batch(batch.size(), std::chrono::duration<double>(Clock::now() - began).count());
        if (ok) Answered();
        std::vector<Waiting*> handedOver;  // SubmitThen's, answered below
        const std::string common = ok ? ReplyFor(ranking, "") : "";  // no identity is empty
        hold.lock();
        // Whatever waits behind a batch that found no database would only wait for the same.
        if (late) {
            reachable_ = false;
            while (!queue_.empty()) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        hold.unlock();
        for (Waiting* w : batch) {
            w->ok = ok;
            w->error = ok ? "" : error;
            if (ok) w->reply = HoldsPlace(ranking, w->submission.identity) ? ReplyFor(ranking, w->submission.identity)
                                                                           : common;
            if (w->done) handedOver.push_back(w);
        }
        if (ok && changed) Publish(ranking);
        hold.lock();
        for (Waiting* w : batch)
            if (!w->done) {
                w->answered = true;
                w->wake.notify_one();  // under the lock: once it is out, the waiter may be gone
            }
        hold.unlock();
        for (Waiting* w : handedOver) {
            w->done(w->ok, w->reply, w->error);
            delete w;
        }
        hold.lock();
    }
    hold.unlock();
    PQfinish(conn);
}

// Sends the batch, once more on a fresh connection when the first one broke (the database
// restarted since it was last used, or went away during the commit) or the database asked for it.
// `late` when the database did not answer by the deadline or could not be reached at all.
bool PostgresStore::Write(pg_conn*& conn, const std::vector<Waiting*>& batch, Clock::time_point deadline,
                          Ranking& ranking, bool& changed, bool& late, std::string& error)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        error.clear();
        if (!conn) conn = Connect(deadline, error);
        if (!conn) {
            late = true;
            return false;
        }
        bool retry = false;
        for (auto& board : ranking) board.clear();
        if (SendBatch(conn, batch, deadline, ranking, changed, error, retry)) return true;
        late = error == LateAnswer;
        // A batch cut off mid-way leaves the connection with its answer still to come: never reused.
        if (late || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) {
            PQfinish(conn);
            conn = nullptr;
            retry = !late;
        }
        if (!retry) return false;
    }
    return false;
}

bool PostgresStore::SendBatch(pg_conn* conn, const std::vector<Waiting*>& batch, Clock::time_point deadline,
                              Ranking& ranking, bool& changed, std::string& error, bool& retry)
{
    std::vector<const Submission*> submissions;
    for (const Waiting* w : batch) submissions.push_back(&w->submission);
    std::string arrays[BatchParameters - 1];  // the rows; the last parameter is how many places
    for (const Row& row : Merge(submissions)) {
        AddText(arrays[0], row.identity);
        AddNumber(arrays[1], row.board);
        AddText(arrays[2], row.name);
        AddNumber(arrays[3], row.best);
        AddNumber(arrays[4], row.last);
        AddNumber(arrays[5], row.bestOrder);
    }
    const char* values[BatchParameters];
    for (int i = 0; i < BatchParameters - 1; i++) {
        arrays[i] = Closed(arrays[i]);
        values[i] = arrays[i].c_str();
    }
    values[BatchParameters - 1] = RankedPlacesText.c_str();
    // The statement and the sync leave in one round trip; the sync's answer comes only after the
    // commit, so nothing is answered before it is durable.
    bool ok = PQenterPipelineMode(conn) &&
              PQsendQueryPrepared(conn, "batch", BatchParameters, values, nullptr, nullptr, 0) && PQpipelineSync(conn);
    if (!ok) error = PQerrorMessage(conn);
    // Expected: the statement's rows, then the sync (the statement's end is a null). Anything else
    // (an error, a failed commit) fails the batch.
    std::vector<PGresult*> results;
    for (int ends = 0; ok && ends <= 1 && PQstatus(conn) == CONNECTION_OK;) {
        if (!Ready(conn, deadline)) {
            error = LateAnswer;
            ok = false;
            break;
        }
        PGresult* r = PQgetResult(conn);
        if (!r) {
            ends++;
            continue;
        }
        results.push_back(r);
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) break;
    }
    const ExecStatusType expected[2] = {PGRES_TUPLES_OK, PGRES_PIPELINE_SYNC};
    ok = ok && results.size() == 2;
    for (size_t i = 0; i < results.size(); i++) {
        if (ok && PQresultStatus(results[i]) != expected[i]) ok = false;
        if (error.empty() && *PQresultErrorMessage(results[i])) error = PQresultErrorMessage(results[i]);
        const char* state = PQresultErrorField(results[i], PG_DIAG_SQLSTATE);
        for (const char* again : RetryStates)
            if (state && strcmp(state, again) == 0) retry = true;
    }
    if (!ok && error.empty()) error = PQstatus(conn) == CONNECTION_OK ? "unexpected reply" : PQerrorMessage(conn);
    if (ok) MergePlaces(results[0], ranking, changed);
    for (PGresult* r : results) PQclear(r);
    // Results still pending leave the connection unfit for the next batch; Write closes it.
    if (error != LateAnswer && !PQexitPipelineMode(conn) && ok) {
        error = PQerrorMessage(conn);
        ok = false;
    }
    return ok;
}

void PostgresStore::MergePlaces(const PGresult* r, Ranking& ranking, bool& changed)
{
    std::map<std::pair<std::string, int>, Row> rows;  // a written row stands for the one found
    changed = false;
    for (int i = 0; i < PQntuples(r); i++) {
        Row row{PQgetvalue(r, i, 3), atoi(PQgetvalue(r, i, 0)), PQgetvalue(r, i, 1), atoi(PQgetvalue(r, i, 2)), 0,
                strtoll(PQgetvalue(r, i, 4), nullptr, 10)};
        if (row.board < 1 || row.board > Boards) continue;
        const bool written = PQgetvalue(r, i, 5)[0] == 't';
        changed = changed || written;
        auto key = std::make_pair(row.identity, row.board);
        if (written) rows[key] = std::move(row);
        else rows.emplace(std::move(key), std::move(row));
    }
    std::vector<Row> boards[Boards];
    for (auto& row : rows)
        if (row.second.best > 0) boards[row.second.board - 1].push_back(std::move(row.second));
    for (int b = 0; b < Boards; b++) {
        std::sort(boards[b].begin(), boards[b].end(), [](const Row& x, const Row& y) {
            return RankKey(x.best, x.bestOrder, x.identity) < RankKey(y.best, y.bestOrder, y.identity);
        });
        for (size_t k = 0; k < boards[b].size() && k < (size_t)RankedPlaces; k++)
            ranking[b].push_back({std::move(boards[b][k].identity), std::move(boards[b][k].name), boards[b][k].best});
    }
}

bool PostgresStore::ReadRanking(PGresult* r, Ranking& ranking, std::string& error)
{
    if (PQresultStatus(r) != PGRES_TUPLES_OK) return Done(r, PGRES_TUPLES_OK, error);
    for (int i = 0; i < PQntuples(r); i++) {
        int b = atoi(PQgetvalue(r, i, 0)) - 1;
        if (b < 0 || b >= Boards) continue;
        ranking[b].push_back({PQgetvalue(r, i, 3), PQgetvalue(r, i, 1), atoi(PQgetvalue(r, i, 2))});
    }
    PQclear(r);
    return true;
}

// Called with leadersLock_ held.
void PostgresStore::Show(const Ranking& ranking)
{
    for (int b = 0; b < Boards; b++) {
        std::vector<Ranked> places;
        for (size_t k = 0; k < ranking[b].size() && k < (size_t)LeaderCount; k++)
            places.push_back({ranking[b][k].name, ranking[b][k].best, ranking[b][k].identity, 0});
        leaders_.Update(b, std::move(places));
    }
}

// Called after a batch that changed rows: its ranking shows them at once, and a refresh soon
// after catches what batches committed beside it (on this server or another) added.
void PostgresStore::Publish(const Ranking& ranking)
{
    {
        std::lock_guard<std::mutex> hold(leadersLock_);
        Show(ranking);
        refreshDue_ = true;
    }
    refreshWake_.notify_one();
}

Leaders PostgresStore::Snapshot() const
{
    std::lock_guard<std::mutex> hold(leadersLock_);
    Leaders shown = leaders_;
    shown.stale = !reachable_;
    return shown;
}

// Also the store's probe: while the database does not answer, a refresh that reaches it again is
// what lets submissions in again.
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
        const Clock::time_point deadline = Clock::now() + StoreDeadline;
        if (!conn) conn = Connect(deadline, error);
        Ranking ranking;
        const char* values[1] = {RankedPlacesText.c_str()};
        bool ok = conn && PQsendQueryPrepared(conn, "ranking", 1, values, nullptr, nullptr, 0);
        PGresult* r = nullptr;
        ok = ok && Ready(conn, deadline) && (r = PQgetResult(conn)) && ReadRanking(r, ranking, error) &&
             Collect(conn, deadline, error);
        if (!ok && conn) {
            PQfinish(conn);  // reconnects on the next round
            conn = nullptr;
        }
        if (ok) Answered();
        else reachable_ = false;
        hold.lock();
        if (ok) Show(ranking);
        hold.unlock();
        std::this_thread::sleep_for(RefreshAtMost);
        hold.lock();
    }
    hold.unlock();
    PQfinish(conn);
}

}  // namespace Scores

// PostgresStore.h: the score table in a PostgreSQL database that several server processes share,
// each behind the same load balancer. The database is the only truth here: every submission is one
// upsert whose conflict rule applies the table's rules under the row's lock (no read-modify-write
// in the server), then one ranking query. Each board's best places are refreshed in the background
// for Snapshot, so readers of it never wait for the database.
#pragma once

#include "ScoreStore.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct pg_conn;
struct pg_result;

namespace Scores {

class PostgresStore : public ScoreStore {
public:
    // A password in the URL would sit on the command line, in the process list and in the log
    // line that names the database; it belongs in ~/.pgpass (or the file PGPASSFILE names), which
    // libpq reads by itself. False with `error` set for a URL that carries one or does not parse.
    static bool UrlIsSafe(const std::string& url, std::string& error);

    ~PostgresStore() override;
    bool Open(const std::string& url, std::string& error) override;
    void Close() override;
    bool Submit(const Submission& s, std::string& reply, std::string& error) override;
    Leaders Snapshot() const override;

private:
    pg_conn* Connect(std::string& error);
    pg_conn* Take(std::string& error);     // a pooled connection, or a new one
    void Give(pg_conn* conn);              // back to the pool, or closed when it broke
    bool Rank(pg_conn* conn, const std::string& asker, int places, std::vector<Entry> boards[Boards],
              std::string& error);
    static bool ReadRanking(pg_result* r, std::vector<Entry> boards[Boards], std::string& error);
    void Refresher();

    std::string url_;
    std::mutex poolLock_;
    std::vector<pg_conn*> idle_;

    mutable std::mutex leadersLock_;
    Leaders leaders_;
    std::condition_variable refreshWake_;
    bool refreshDue_ = false;
    bool closing_ = false;
    std::thread refresher_;
};

}  // namespace Scores

// PostgresStore.h: the score table in a PostgreSQL database that several server processes share,
// each behind the same load balancer. The database is the only truth here. Submissions queue up for
// a few writer connections; each writer sends what is waiting as one batch (one statement: an upsert
// whose conflict rule applies the table's rules under the row's lock, and the best places after it)
// in one round trip and one transaction, and answers every submission of it from those places once
// the commit is durable.
// Each board's best places are refreshed in the background for Snapshot, so readers of it never wait
// for the database.
#pragma once

#include "ScoreStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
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
    void SubmitThen(const Submission& s, Answer done) override;
    Leaders Snapshot() const override;
    bool Healthy() const override;
    // Every answer comes back from a writer thread and crosses to the connection's loop, and the
    // writers want processor time of their own: a loop for every two cores. Two servers beside their
    // database on two cores answered 1.1x the submissions at 10 connections with one loop each than
    // with two, and about as many at 200.
    unsigned Loops(unsigned cores) const override { return std::max(1u, cores / 2); }

    // A batch as one row per (identity, board), sorted by that key: each as applying the batch's
    // submissions in turn to an empty table would leave it, with `bestOrder` the index in the batch
    // of the submission that reached the best.
    static std::vector<Row> Merge(const std::vector<const Submission*>& batch);

    // One board's places as a ranking query gives them, best first.
    struct Place {
        std::string identity;
        std::string name;
        int best = 0;
    };
    using Ranking = std::array<std::vector<Place>, Boards>;

private:
    // One submission from Submit until a writer has answered it: on Submit's stack, or for
    // SubmitThen owned by the queue and then the writer, which calls `done` and deletes it.
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Submission submission;
        Clock::time_point queued;
        Answer done;
        std::string reply, error;
        bool ok = false;
        bool answered = false;  // under queueLock_; Submit's own may be gone once it is set
        std::condition_variable wake;  // Submit's own: only its caller waits on it
    };

    pg_conn* Connect(Clock::time_point deadline, std::string& error);
    bool Enqueue(Waiting* w, std::string& refusal);  // false when closing or the database is unreachable
    void Writer(size_t backlog);  // takes a batch once `backlog` submissions wait
    bool Write(pg_conn*& conn, const std::vector<Waiting*>& batch, Clock::time_point deadline, Ranking& ranking,
               bool& changed, bool& late, std::string& error);
    static bool SendBatch(pg_conn* conn, const std::vector<Waiting*>& batch, Clock::time_point deadline,
                          Ranking& ranking, bool& changed, std::string& error, bool& retry);
    void Answered();  // the database answered just now
    static bool ReadRanking(pg_result* r, Ranking& ranking, std::string& error);
    static void MergePlaces(const pg_result* r, Ranking& ranking, bool& changed);  // a batch's rows
    void Show(const Ranking& ranking);
    void Publish(const Ranking& ranking);
    void Refresher();

    std::string url_;
    // False from a write or refresh that found no database by its deadline until one that reaches it.
    std::atomic<bool> reachable_{true};
    std::atomic<Clock::rep> lastAnswer_{0};  // when the database last answered, Clock's count

    std::mutex queueLock_;                  // guards the queue, stopping_ and every Waiting::answered
    std::condition_variable work_;     // the first writer: a submission waits
    std::condition_variable backlog_;  // the other writers: ExtraWriterBacklog submissions wait
    std::deque<Waiting*> queue_;
    bool stopping_ = true;
    std::vector<std::thread> writers_;

    mutable std::mutex leadersLock_;
    Leaders leaders_;
    std::condition_variable refreshWake_;
    bool refreshDue_ = false;
    bool closing_ = false;
    std::thread refresher_;
};

}  // namespace Scores

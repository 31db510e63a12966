// ScoreStore.h: where the score table lives. The server talks to one ScoreStore; MakeStore picks
// SQLite (a file, one server process) or PostgreSQL (one database shared by several servers) from
// the --db value.
#pragma once

#include "Metrics.h"
#include "Standings.h"
#include "Submission.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Scores {

// A store that has not answered a write within this is unhealthy, and a PostgreSQL store refuses
// the submissions it holds by then (with 503 and Retry-After from the server): a client learns within
// about two seconds that its score was not kept, and no connection waits on a database that is gone.
constexpr std::chrono::milliseconds StoreDeadline{1500};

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
    // The same without holding the calling thread while the submission is written: `done` gets
    // what Submit would have given, once it is durable or has failed, on a thread of the store's
    // (a store without such threads answers at once, on the caller's). An event loop hands every
    // waiting submission over this way, so a store that batches them sees them all together.
    // `done` must be quick and must not wait for the store (it may run on the store's writer).
    using Answer = std::function<void(bool ok, const std::string& reply, const std::string& error)>;
    virtual void SubmitThen(const Submission& s, Answer done);
    // Each board's best places, safe to call from any thread at any rate: it never waits for the
    // database. A PostgreSQL store shared with other servers catches up with their writes within
    // about a second.
    virtual Leaders Snapshot() const = 0;
    // Event loops the front door runs beside this store on `cores` cores. On a machine shared with
    // other work the server's share of the processor grows with its runnable threads, which pays
    // while the loops answer most submissions themselves (as the SQLite store does from memory): on
    // two busy cores eight loops answered about 1.3x the submissions of four and 1.7x those of two.
    // A store whose answers come back from its own writer threads pays thread switches for every
    // loop past what the writers leave free instead.
    virtual unsigned Loops(unsigned cores) const { return 4 * cores; }
    // True while the store has answered within its deadline lately: a cheap read of what its own
    // threads last saw, never a query, so a load balancer may ask as often as it likes.
    virtual bool Healthy() const = 0;
    // Where each write's size and time are counted; set before Open, or never.
    void Watch(Metrics* metrics) { metrics_ = metrics; }

protected:
    Metrics* metrics_ = nullptr;
};

// Locations starting with "postgresql://" or "postgres://" select PostgreSQL; anything else is a
// SQLite file. Null with `error` set when this build has no such store.
std::unique_ptr<ScoreStore> MakeStore(const std::string& location, std::string& error);

}  // namespace Scores

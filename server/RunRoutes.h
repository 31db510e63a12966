// RunRoutes.h: the routes of verified runs. A run starts with a ticket (GET /runs/seed) that names
// its seed, its player and when it was issued, signed so no server need remember it; the run goes
// up as the body of POST /runs, is replayed by the Verifier, kept in the RunArchive, and only then
// raises what the board may rank for its player (Clamp, applied to every GET submission).
#pragma once

#include "Admission.h"
#include "FrontDoor.h"
#include "RunArchive.h"
#include "Standings.h"
#include "Submission.h"
#include "Verifier.h"

#include <boost/asio/thread_pool.hpp>

#include <condition_variable>
#include <thread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace Scores {

const char* const RunsPath = "/runs";
const char* const SeedPath = "/runs/seed";
const char* const FirstRunPath = "/runs/first";  // ?board=B: the run of that board's first place
const size_t MaxRunUploadBytes = 65536;  // a ten-minute run takes about half

struct RunLimits {
    double uploadRate = 0.2;            // uploads a second per client address ...
    double uploadBurst = 5;             // ... and how many at once
    int newIdentitiesPerDay = 8;        // identities an address may take tickets for in a day
    uint32_t maxUpdates = 30 * 60 * 60; // thirty minutes at 60 Hz
    int64_t ticketLifeMs = 4 * 3600 * 1000LL;
    size_t claims = 100000;             // players whose claim above their runs is kept ...
    int64_t claimLifeMs = 24 * 3600 * 1000LL;  // ... for this long
};

// A ticket as text: "ISSUEDMS.SEED.MAC", MAC the first 16 bytes of HMAC-SHA256 over
// "IDENTITY|ISSUEDMS|SEED" in hex.
std::string IssueTicket(const std::string& key, const std::string& identity, int64_t issuedMs, int32_t seed);
// True when `ticket` was issued by `key` to `identity`; then its issue time and seed.
bool CheckTicket(const std::string& key, const std::string& identity, const std::string& ticket, int64_t& issuedMs,
                 int32_t& seed);

// The value of `name` in a request target's query, "" when absent.
std::string QueryValue(const std::string& target, const std::string& name);

class RunRoutes {
public:
    // Hands a submission to the store (clamped again there); `done` once it is durable or failed.
    using Resubmit = std::function<void(const Submission&, std::function<void(bool ok)> done)>;
    // `ticketKey` signs and checks every ticket; servers sharing a database share it.
    RunRoutes(RunArchive& archive, Verifier& verifier, const RunLimits& limits, std::string ticketKey,
              Resubmit resubmit);
    ~RunRoutes();
    // Reads every kept run's score; false with `error` when the archive cannot be read. From then
    // on, runs other servers on the same database keep are read every RefreshPeriod.
    bool Load(std::string& error);
    // GET /runs/seed, POST /runs and GET /runs/<id>; false when the path is none of these.
    bool Serve(const Request& req, Answer answer);
    // What a GET submission may rank: each board's best no higher than the player's verified run.
    // A claim above that is kept a while, so a run verified after it ranks without another GET.
    void Clamp(Submission& s);
    // Marks each top-five place that a kept run reaches with that run, for the page's links.
    void LinkRuns(Leaders& leaders) const;
    // GET /runs/first?board=B: the run of the board's first place in `shown`, 404 when it has none.
    void ServeFirst(const Request& req, const Leaders& shown, Answer answer);
    // Counted runs by result, for /metrics: verified, refused, busy.
    std::string MetricsText() const;

private:
    void Seed(const Request& req, Answer answer);
    void Upload(const Request& req, Answer answer);
    void Download(const Request& req, int64_t id, Answer answer);
    void Settle(const std::string& identity, const std::string& ticket, std::string bytes, const Verdict& v,
                Answer answer);
    bool NewIdentityAllowed(const std::string& client, const std::string& identity);
    void Note(const StoredRun& run);
    void Refresh();  // on the archive thread
    // The claim waiting for this run, taken from the kept ones; false when there is none.
    bool TakeClaim(const StoredRun& run, Submission& claim);

    RunArchive& archive_;
    Verifier& verifier_;
    const RunLimits limits_;
    std::string key_;
    boost::asio::thread_pool archiveThread_{1};  // the archive's connection is used only here
    int64_t lastSeen_ = 0;                        // archive thread only: the highest run id read
    std::thread refresher_;
    std::condition_variable stop_;
    bool stopping_ = false;                       // under lock_

    mutable std::mutex lock_;
    RateLimit uploads_;
    struct Best {
        int score = 0;
        int64_t run = 0;
    };
    // A player's highest kept run on a board (any version); called with the lock held.
    Best TopOf(const std::string& identity, int board) const;
    // The kept run that reaches a ranked place, 0 when none does; called with the lock held.
    int64_t RunReaching(const Ranked& place, int board) const;
    std::map<std::tuple<std::string, int, int>, Best> bests_;  // (identity, version, board)
    std::set<std::string> known_;                                // identities with a ticket or run
    std::map<std::string, std::set<std::string>> newToday_;      // client -> identities new today
    int64_t day_ = -1;
    struct Claim {
        Submission s;          // as the GET sent it, before the clamp
        int64_t atMs;
    };
    std::map<std::string, Claim> claims_;  // by identity, the latest
    Resubmit resubmit_;
    std::atomic<uint64_t> verified_{0}, refused_{0}, busy_{0};
};

}  // namespace Scores

// Verifier.h: a bounded pool of wumplet-verify processes that replay uploaded runs, each fed by a
// thread of its own, so no event loop ever waits on a replay. A run that outspends its processor
// budget (in proportion to its length) has its worker killed and replaced, and is refused.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Scores {

struct Verdict {
    bool verified = false;
    std::string reason;        // a refusal's, in the worker's words
    int score = 0;
    uint32_t updates = 0;
    uint64_t digest = 0;       // the play state's hash after the last update
    int difficulty = 0;
    int version = 0;           // the game version that played it, which is the worker's own
};

struct VerifierLimits {
    int workers = 2;
    size_t queued = 32;              // runs waiting for a worker; past it Enqueue refuses
    double budgetBaseSeconds = 0.25; // processor time any run may take ...
    double budgetPerUpdate = 50e-6;  // ... plus this per update (a ten-minute run: about 2 s)
    double wallFactor = 4;           // a worker also stopped past this many budgets of real time
    // Scales both budgets above, in percent, for hosts slower or faster than the one they were set on.
    void Scale(int percent)
    {
        budgetBaseSeconds *= percent / 100.0;
        budgetPerUpdate *= percent / 100.0;
    }
};

class Verifier {
public:
    using Done = std::function<void(const Verdict&)>;
    // `program` is the wumplet-verify executable.
    Verifier(const std::string& program, const VerifierLimits& limits);
    ~Verifier();
    bool Start(std::string& error);
    void Stop();
    // Queues a run read to `updates` updates, started from `seed`; false when the queue is full.
    // `done` runs on a pool thread.
    bool Enqueue(std::string bytes, int32_t seed, uint32_t updates, Done done);
    size_t Waiting() const;

private:
    struct Job {
        std::string bytes;
        int32_t seed;
        uint32_t updates;
        Done done;
    };
    struct Worker {
        pid_t pid = -1;
        int in = -1, out = -1;       // the worker's stdin (we write) and stdout (we read)
        std::string pending;         // bytes read past the last line
    };
    bool Spawn(Worker& w, std::string& error);
    void Kill(Worker& w);
    Verdict Run(Worker& w, const Job& job);
    void Serve(int index);

    const std::string program_;
    const VerifierLimits limits_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<Worker> workers_;
    std::vector<std::thread> threads_;
};

// The verdict from a worker's line.
Verdict ReadVerdict(const std::string& line);

}  // namespace Scores

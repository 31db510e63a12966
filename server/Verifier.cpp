// Verifier.cpp: the workers are plain child processes on pipes; each pool thread owns one and
// measures its processor clock while it replays, so the budget counts the replay's own work, not
// the time it waited for a core.
#include "Verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// Replays uploaded runs in child processes, one to each pool thread. Enqueue puts a job in a
// bounded queue; Serve takes it, has Run send the frame and wait for the answer line, and passes
// the verdict to the job's callback. The lock covers the queue and the stopping flag, while a
// worker belongs to its own thread once Start has launched it, so replays run unlocked. Stop joins
// the threads before it touches the workers and the jobs left over.
extern char** environ;

namespace Scores {

namespace {

const int PollSliceMs = 20;  // how often a replay's processor clock is read
// Serve compares a verdict's reason with these two texts to decide whether the worker must go, so
// they have to reach it unchanged.
const char* const OverBudget = "over its processor budget";
const char* const WorkerLost = "the replay worker failed";

double CpuSeconds(pid_t pid)
{
    clockid_t clock;
    timespec t{};
    // An unreadable clock counts as 0, so a reading that fails later in a run never looks over
    // budget; the limit on real time or the closed pipe ends the run instead.
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
    return t.tv_sec + t.tv_nsec * 1e-9;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // A pipe may take only part of the bytes, hence the loop. A worker that has gone shows as
        // an error here only while the process ignores SIGPIPE.
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += (size_t)n;
    }
    return true;
}

void PutLe32(std::string& out, uint32_t v)
{
    // Lowest byte first whatever the host's order: 0x0102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; i++) out += (char)(uint8_t)(v >> (8 * i));
}

}  // namespace

Verdict ReadVerdict(const std::string& line)
{
    Verdict v;
    int score = 0, difficulty = 0, version = 0;
    unsigned updates = 0;
    unsigned long long digest = 0;
    if (sscanf(line.c_str(), "verified %d %u %llx %d %d", &score, &updates, &digest, &difficulty, &version) == 5) {
        v = {true, "", score, updates, digest, difficulty, version};
        return v;
    }
    // Drops the eight characters of "refused ". Any other line, a half-formed "verified" included,
    // counts as a lost worker and so gets it replaced.
    v.reason = line.rfind("refused ", 0) == 0 ? line.substr(8) : WorkerLost;
    return v;
}

Verifier::Verifier(const std::string& program, const VerifierLimits& limits) : program_(program), limits_(limits) {}

Verifier::~Verifier() { Stop(); }

bool Verifier::Spawn(Worker& w, std::string& error)
{
    int toWorker[2], fromWorker[2];
    // Close-on-exec keeps these ends out of the other workers; one that inherited our write end
    // would keep this worker from seeing the end of its input. The copies made on 0 and 1 below do
    // not carry the flag.
    if (pipe2(toWorker, O_CLOEXEC) != 0) return error = strerror(errno), false;
    if (pipe2(fromWorker, O_CLOEXEC) != 0) {
        close(toWorker[0]);
        close(toWorker[1]);
        return error = strerror(errno), false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWorker[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromWorker[1], 1);
    char* argv[] = {const_cast<char*>(program_.c_str()), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If we kept its write end open, a read after its death
    // would never report the end of the pipe.
    close(toWorker[0]);
    close(fromWorker[1]);
    if (rc != 0) {
        close(toWorker[1]);
        close(fromWorker[0]);
        error = program_ + ": " + strerror(rc);
        return false;
    }
    w.pid = pid;
    w.in = toWorker[1];
    w.out = fromWorker[0];
    w.pending.clear();
    return true;
}

void Verifier::Kill(Worker& w)
{
    if (w.pid > 0) {
        kill(w.pid, SIGKILL);
        // Reaps the child so it does not stay a zombie; after SIGKILL the wait is short.
        waitpid(w.pid, nullptr, 0);
    }
    if (w.in >= 0) close(w.in);
    if (w.out >= 0) close(w.out);
    // Back to pid -1, which Serve takes as a call for a new worker and which makes a second Kill
    // do nothing.
    w = Worker();
}

bool Verifier::Start(std::string& error)
{
    // Sized before the threads start and left so while they run, because each Serve holds a
    // reference to its element.
    workers_.resize(limits_.workers);
    // Threads start only once every worker has. On a failure the ones already spawned stay in the
    // vector for Stop to kill.
    for (Worker& w : workers_)
        if (!Spawn(w, error)) return false;
    for (int i = 0; i < limits_.workers; i++) threads_.emplace_back([this, i] { Serve(i); });
    return true;
}

void Verifier::Stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    // A thread in the middle of a replay finishes it and its callback before it sees the flag. The
    // lock is free here, since Serve needs it to get that far.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    for (Worker& w : workers_) Kill(w);
    workers_.clear();
    // Jobs accepted but never started still get their answer, here on the thread that called Stop.
    for (Job& j : queue_) j.done(Verdict{false, "the server is stopping"});
    queue_.clear();
}

bool Verifier::Enqueue(std::string bytes, int32_t seed, uint32_t updates, Done done)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Counts only waiting jobs, not those being replayed. On false the callback is never
        // called, so the caller has to answer.
        if (stopping_ || queue_.size() >= limits_.queued) return false;
        queue_.push_back({std::move(bytes), seed, updates, std::move(done)});
    }
    work_.notify_one();
    return true;
}

size_t Verifier::Waiting() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

// One frame out, one line back, within the run's budgets; a worker past them, or one that broke
// its pipe, is killed and the run refused.
Verdict Verifier::Run(Worker& w, const Job& job)
{
    // With the default limits a run of 36000 updates gets 0.25 + 1.8 = 2.05 s of processor time,
    // and four times that, 8.2 s, of real time.
    const double budget = limits_.budgetBaseSeconds + limits_.budgetPerUpdate * job.updates;
    const auto wallEnd = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(budget * limits_.wallFactor));
    // The worker serves many runs and its clock counts from its own start, so only the difference
    // belongs to this run.
    const double cpuStart = CpuSeconds(w.pid);
    std::string frame;
    PutLe32(frame, (uint32_t)job.bytes.size());
    PutLe32(frame, (uint32_t)job.seed);
    frame += job.bytes;
    if (!WriteAll(w.in, frame)) return Verdict{false, WorkerLost};
    for (;;) {
        size_t end = w.pending.find('\n');
        if (end != std::string::npos) {
            std::string line = w.pending.substr(0, end);
            w.pending.erase(0, end + 1);
            // An answer that came past the budget, between two looks at the clock, counts as none.
            if (CpuSeconds(w.pid) - cpuStart > budget) return Verdict{false, OverBudget};
            return ReadVerdict(line);
        }
        if (CpuSeconds(w.pid) - cpuStart > budget || std::chrono::steady_clock::now() > wallEnd)
            return Verdict{false, OverBudget};
        pollfd p{w.out, POLLIN, 0};
        int ready = poll(&p, 1, PollSliceMs);
        if (ready < 0 && errno == EINTR) continue;
        // Nothing came within the slice: go round to look at the budgets again.
        if (ready == 0) continue;
        char buffer[256];
        ssize_t n = read(w.out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A worker that exits closes its end of the pipe, which wakes poll and reads as 0 bytes.
        if (n <= 0) return Verdict{false, WorkerLost};
        w.pending.append(buffer, (size_t)n);
    }
}

void Verifier::Serve(int index)
{
    Worker& w = workers_[index];
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so waiting jobs are left for Stop to answer.
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // The replay and the callback run without the lock, so others can queue meanwhile and the
        // callback may itself call Enqueue.
        hold.unlock();
        std::string error;
        // If this fails, only the present job is refused; the next one tries to spawn again.
        if (w.pid < 0) Spawn(w, error);
        Verdict v = w.pid < 0 ? Verdict{false, WorkerLost} : Run(w, job);
        // After either reason the worker may still send a late line, which the next run would take
        // for its own answer. A plain refusal keeps the worker.
        if (!v.verified && (v.reason == OverBudget || v.reason == WorkerLost)) Kill(w);  // replaced at the next run
        job.done(v);
        hold.lock();
    }
}

}  // namespace Scores

// Exchanges.cpp: HTTP exchanges on a worker thread, so that no update ever waits on a socket.
//
// Requests wait in one queue and a single worker runs them one at a time, each within its own
// deadline. The worker only talks to the network; everything an exchange changes (log lines, the
// last reply, what the caller does with it) happens on the main thread, in the order asked.
// Quitting (FinishURLs, and the queue's end at exit) waits under one deadline for everything.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// Quitting waits at most this long for every exchange together, resolution included: with the
// closing of the window before it, the program ends within 5 s of the quit.
const int QuitWaitMs = 4500;
// Requests asked and not yet serviced, at most; a caller that keeps asking without servicing is
// refused past it rather than growing the queue without end.
const size_t MaxQueued = 64;
const int64_t NoCutOff = INT64_MAX;

enum RequestState { Waiting, Running, Done };

struct Request {
    std::string host, path, key;  // an empty host: no exchange, only the turn of `arrived`
    int port = 80;                // URLPort when asked
    std::string method, body;     // a plain exchange's (SendURLLater); an empty method: a score GET
    ZARNCore::URLAnswered answered;  // a plain exchange's caller
    // The caller's, then those of identical asks made while this exchange ran, in the order asked.
    std::vector<ZARNCore::URLArrived> arrived;
    int state = Waiting;          // a RequestState; written under the queue's lock
    std::atomic<int64_t> cutOff{NoCutOff};  // URLClockMs by which the exchange stops; a quit brings it forward
    URLOutcome outcome;           // valid once Done
};

// The queue in the order asked: done and running requests first, then the waiting ones.
struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Request>> requests;
    std::thread worker;
    bool working = false;        // the worker is between taking its first request and finding none left
    int64_t quitEnd = NoCutOff;  // URLClockMs by which a quit needs every exchange over; under lock

    ~Queue();
};

// A forked copy of the program (a test's child) has no worker: the exchanges stay the parent's,
// and the child starts with an empty queue. The lock is held across the fork so the child's copy
// of it is consistent.
void ForkPrepare();
void ForkParent();
void ForkChild();

Queue& TheQueue()
{
    static Queue q;
    static bool hooked = pthread_atfork(ForkPrepare, ForkParent, ForkChild) == 0;
    (void)hooked;
    return q;
}

void ForkPrepare() { TheQueue().lock.lock(); }
void ForkParent() { TheQueue().lock.unlock(); }
void ForkChild()
{
    Queue& q = TheQueue();
    q.requests.clear();
    new (&q.worker) std::thread();  // the parent's worker does not exist here: forget it unjoined
    q.working = false;
    q.quitEnd = NoCutOff;
    q.lock.unlock();
}

std::shared_ptr<Request> NextWaiting(Queue& q)
{
    for (auto& r : q.requests)
        if (r->state == Waiting) return r;
    return nullptr;
}

// Called with the lock held: the request ends without going out, and its callers hear it failed.
void Unsend(Request& r)
{
    r.outcome = URLOutcome();
    r.outcome.stage = URLUnsent;
    r.state = Done;
}

bool Plain(const Request& r) { return !r.method.empty(); }

// Called with the lock held: from now on no exchange runs past `end`. Of the exchanges still
// waiting only the newest score submission keeps its turn (a plain exchange, such as an upload, is
// the caller's to try again another time); one under way that it supersedes (same key) stops at
// once, so the newest has the time.
void Curtail(Queue& q, int64_t end)
{
    q.quitEnd = std::min(q.quitEnd, end);
    std::shared_ptr<Request> newest;
    for (auto& r : q.requests)
        if (r->state == Waiting && !r->host.empty() && !Plain(*r)) newest = r;
    int64_t now = URLClockMs();
    for (auto& r : q.requests) {
        if (r->state == Waiting && !r->host.empty() && r != newest) Unsend(*r);
        if (r->state != Running) continue;
        bool superseded = newest && !r->key.empty() && r->key == newest->key;
        r->cutOff = std::min(r->cutOff.load(), superseded ? now : q.quitEnd);
    }
}

void Work()
{
    Queue& q = TheQueue();
    for (;;) {
        std::shared_ptr<Request> r;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            r = NextWaiting(q);
            if (!r) {
                q.working = false;
                q.changed.notify_all();
                return;
            }
            r->state = Running;
            r->cutOff = q.quitEnd;
        }
        URLOutcome outcome;
        if (r->host.empty()) {
        } else if (URLClockMs() >= r->cutOff) {
            outcome.stage = URLUnsent;  // a quit's time is up: not even a lookup
        } else if (Plain(*r)) {
            outcome = FetchPlain(r->host, r->method, r->path, r->body, r->port, &r->cutOff);
        } else {
            outcome = FetchURL(r->host, r->path, r->port, &r->cutOff);
        }
        {
            std::lock_guard<std::mutex> hold(q.lock);
            r->outcome = std::move(outcome);
            r->state = Done;
        }
        q.changed.notify_all();
    }
}

// Called with the lock held: a worker runs while anything waits. Without a thread to be had, what
// waits fails at once instead of waiting for a worker that never comes.
void Wake(Queue& q)
{
    if (q.working) return;
    if (q.worker.joinable()) q.worker.join();  // the last worker found nothing left and is ending
    try {
        q.worker = std::thread(Work);
        q.working = true;
    } catch (const std::system_error&) {
        for (auto& r : q.requests)
            if (r->state == Waiting) Unsend(*r);
        q.changed.notify_all();
    }
}

Queue::~Queue()
{
    // At exit, as at a quit: one deadline for what is left, then the worker ends within it.
    {
        std::lock_guard<std::mutex> hold(lock);
        Curtail(*this, URLClockMs() + QuitWaitMs);
    }
    if (worker.joinable()) worker.join();
}

// Takes the first request off the queue when it is done; null otherwise.
std::shared_ptr<Request> TakeDone(Queue& q)
{
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.requests.empty() || q.requests.front()->state != Done) return nullptr;
    std::shared_ptr<Request> r = q.requests.front();
    q.requests.pop_front();
    return r;
}

// The reply of an exchange that went out and came back whole; "" for every failure, never the
// reply of an earlier exchange.
std::string ReplyOf(const URLOutcome& outcome) { return outcome.stage == URLExchanged ? outcome.reply : ""; }

void Arrive(const Request& r)
{
    if (Plain(r)) {
        ZARNCore::URLReply reply;
        if (r.outcome.stage == URLExchanged) reply = {r.outcome.status, r.outcome.body};
        if (r.answered) r.answered(reply);
        return;
    }
    bool taken = false;
    std::function<std::string()> take = [&r, &taken] {
        if (!taken && !r.host.empty()) ASys.TakeURL(r.outcome);
        taken = true;
        return ReplyOf(r.outcome);
    };
    for (auto& arrived : r.arrived)
        if (arrived) arrived(take);
}

// Called with the lock held: the exchange under way when it asks for exactly this; null otherwise.
std::shared_ptr<Request> RunningSame(Queue& q, const Request& asked)
{
    for (auto& r : q.requests)
        if (r->state == Running && !Plain(asked) && !Plain(*r) && !asked.key.empty() && r->key == asked.key && r->host == asked.host &&
            r->path == asked.path && r->port == asked.port)
            return r;
    return nullptr;
}

}  // namespace

namespace {

// Called with the lock held: queues `r` behind the others, after the waiting ones of its key go,
// since the newest request of a key is the one its server needs.
bool Enqueue(Queue& q, const std::shared_ptr<Request>& r)
{
    if (!r->key.empty()) {
        for (auto it = q.requests.begin(); it != q.requests.end();) {
            if ((*it)->state == Waiting && (*it)->key == r->key) it = q.requests.erase(it);
            else ++it;
        }
    }
    if (q.requests.size() >= MaxQueued) return false;
    q.requests.push_back(r);
    Wake(q);
    return true;
}

}  // namespace

bool ZARNCore::GetURLLater(std::string host, std::string path, std::string data, std::string key, URLArrived arrived)
{
    auto r = std::make_shared<Request>();
    r->host = host;
    r->path = host.empty() ? "" : path + EscapeURLData(data);
    r->key = key;
    r->port = URLPort;
    r->arrived.push_back(std::move(arrived));
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    // The same submission asked again while it is on its way joins it rather than going out twice.
    if (std::shared_ptr<Request> same = RunningSame(q, *r)) {
        same->arrived.push_back(std::move(r->arrived.front()));
        return true;
    }
    return Enqueue(q, r);
}

bool ZARNCore::SendURLLater(std::string method, std::string host, std::string path, std::string body, std::string key,
                            URLAnswered answered)
{
    auto r = std::make_shared<Request>();
    r->host = std::move(host);
    r->path = std::move(path);
    r->method = method.empty() ? "GET" : std::move(method);
    r->body = std::move(body);
    r->key = std::move(key);
    r->port = URLPort;
    r->answered = std::move(answered);
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    return Enqueue(q, r);
}

void ZARNCore::ServiceURLs()
{
    Queue& q = TheQueue();
    while (std::shared_ptr<Request> r = TakeDone(q)) Arrive(*r);
}

void ZARNCore::FinishURLs()
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> hold(q.lock);
        Curtail(q, URLClockMs() + QuitWaitMs);
    }
    std::thread ended;
    for (;;) {
        ServiceURLs();
        std::unique_lock<std::mutex> hold(q.lock);
        if (q.requests.empty()) {
            // The worker finds nothing left at once; nothing of it outlives the quit.
            q.changed.wait(hold, [&q] { return !q.working || !q.requests.empty(); });
            if (!q.requests.empty()) continue;  // a callback asked for more
            q.quitEnd = NoCutOff;  // all over: a later ask (a test's) has its own deadline again
            ended = std::move(q.worker);
            break;
        }
        q.changed.wait(hold, [&q] { return q.requests.front()->state == Done; });
    }
    if (ended.joinable()) ended.join();
}

int ZARNCore::URLsPending()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    return (int)q.requests.size();
}

int ZARNCore::URLsArrived()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    int n = 0;
    for (auto& r : q.requests) n += r->state == Done;
    return n;
}

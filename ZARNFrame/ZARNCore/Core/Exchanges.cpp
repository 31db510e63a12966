// Exchanges.cpp: HTTP exchanges on a worker thread, so that no update ever waits on a socket.
//
// Requests wait in one queue and a single worker runs them one at a time, each within its own
// deadline. The worker only talks to the network; everything an exchange changes (log lines, the
// last reply, what the caller does with it) happens on the main thread, in the order asked.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>

namespace {

enum RequestState { Waiting, Running, Done };

struct Request {
    std::string host, path, key;  // an empty host: no exchange, only the turn of `arrived`
    int port = 80;                // URLPort when asked
    ZARNCore::URLArrived arrived;
    int state = Waiting;          // a RequestState; written under the queue's lock
    URLOutcome outcome;           // valid once Done
};

// The queue in the order asked: done and running requests first, then the waiting ones.
struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Request>> requests;
    std::thread worker;
    bool working = false;  // the worker is between taking its first request and finding none left

    ~Queue()
    {
        if (worker.joinable()) worker.join();  // at exit a running exchange ends by its deadline
    }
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
    q.lock.unlock();
}

std::shared_ptr<Request> NextWaiting(Queue& q)
{
    for (auto& r : q.requests)
        if (r->state == Waiting) return r;
    return nullptr;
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
                return;
            }
            r->state = Running;
        }
        URLOutcome outcome;
        if (!r->host.empty()) outcome = FetchURL(r->host, r->path, r->port);
        {
            std::lock_guard<std::mutex> hold(q.lock);
            r->outcome = std::move(outcome);
            r->state = Done;
        }
        q.changed.notify_all();
    }
}

// Called with the lock held: a worker runs while anything waits.
void Wake(Queue& q)
{
    if (q.working) return;
    if (q.worker.joinable()) q.worker.join();  // the last worker found nothing left and is ending
    q.working = true;
    q.worker = std::thread(Work);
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

void Arrive(const Request& r)
{
    bool taken = false;
    std::function<std::string()> take = [&r, &taken] {
        if (!taken && !r.host.empty()) ASys.TakeURL(r.outcome);
        taken = true;
        return ASys.URLGrabbed;
    };
    if (r.arrived) r.arrived(take);
}

}  // namespace

void ZARNCore::GetURLLater(std::string host, std::string path, std::string data, std::string key, URLArrived arrived)
{
    auto r = std::make_shared<Request>();
    r->host = host;
    r->path = host.empty() ? "" : path + EscapeURLData(data);
    r->key = key;
    r->port = URLPort;
    r->arrived = std::move(arrived);
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    // The newest request of a key is the one its server needs; an older one still waiting goes.
    if (!key.empty()) {
        for (auto it = q.requests.begin(); it != q.requests.end();) {
            if ((*it)->state == Waiting && (*it)->key == key) it = q.requests.erase(it);
            else ++it;
        }
    }
    q.requests.push_back(r);
    Wake(q);
}

void ZARNCore::ServiceURLs()
{
    Queue& q = TheQueue();
    while (std::shared_ptr<Request> r = TakeDone(q)) Arrive(*r);
}

void ZARNCore::FinishURLs()
{
    Queue& q = TheQueue();
    for (;;) {
        ServiceURLs();
        std::unique_lock<std::mutex> hold(q.lock);
        if (q.requests.empty()) return;
        q.changed.wait(hold, [&q] { return q.requests.front()->state == Done; });
    }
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

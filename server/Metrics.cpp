// Metrics.cpp: the names, labels and buckets of every series, each named once here; see Metrics.h.
#include "Metrics.h"

#include <cstdio>

namespace Scores {

namespace {

const char* const Prefix = "wumplet_scores_";
// The enum value, cast to int, is the index, so the names must stand in the order of Route's
// enumerators. A name too many fails to compile, but one too few leaves a null pointer that Text
// would append to a string.
const char* const RouteNames[(int)Route::Count] = {"submit", "page", "json", "healthz", "metrics", "other"};
const char* const RefusalNames[(int)Refusal::Count] = {"caps", "rate", "deadline", "parse"};
// Every status the server sends; anything else is counted as "other".
const int Statuses[] = {200, 400, 404, 405, 408, 413, 414, 429, 431, 500, 503};
const int StatusCount = sizeof Statuses / sizeof Statuses[0];

// A batch holds at most 256 submissions; the store answers in milliseconds, or refuses within 2 s.
const double BatchBounds[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
const double SecondBounds[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2, 5};
// The store time is summed as a whole number of these, which lets an integer atomic hold it.
const double Microsecond = 1e-6;

std::string Number(double v)
{
    // Fifteen significant digits print 0.1 as "0.1", where seventeen would give
    // 0.10000000000000001; the longest result still fits the buffer.
    char text[32];
    snprintf(text, sizeof text, "%.15g", v);
    return text;
}

std::string Head(const std::string& name, const char* type, const std::string& help)
{
    return "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Maps a status to its column in answered_: 404 gives 2, while an unlisted 302 gives StatusCount,
// the column Text labels "other".
int StatusSlot(int status)
{
    for (int i = 0; i < StatusCount; i++)
        if (Statuses[i] == status) return i;
    return StatusCount;
}

// Taking the array by reference lets the compiler deduce its length; a plain pointer would not
// compile here.
template <size_t N> int Count(const double (&)[N]) { return (int)N; }

}  // namespace

// Only the pointer to the bounds is kept, so the array must outlive the histogram and be in
// ascending order. Bounds past MostBounds are dropped, and values above the last one kept fall
// into +Inf.
Histogram::Histogram(const double* bounds, int count, double unit)
    : bounds_(bounds), count_(count < MostBounds ? count : MostBounds), unit_(unit)
{
}

void Histogram::Observe(double value)
{
    // Bounds are inclusive: with BatchBounds, a batch of 4 stops at index 2 and one of 5 at index
    // 3. A value above every bound ends at count_, the +Inf bucket.
    int at = 0;
    while (at < count_ && value > bounds_[at]) at++;
    buckets_[at].fetch_add(1, std::memory_order_relaxed);
    // Adding 0.5 rounds to the nearest unit: 0.0123456 s adds 12346 microseconds. The value must
    // not be negative, since the sum is unsigned.
    sumUnits_.fetch_add((uint64_t)(value / unit_ + 0.5), std::memory_order_relaxed);
    observed_.fetch_add(1, std::memory_order_relaxed);
}

std::string Histogram::Text(const std::string& name, const std::string& help) const
{
    std::string out = Head(name, "histogram", help);
    uint64_t below = 0;
    for (int i = 0; i <= count_; i++) {
        // Observe raises a single bucket, but the format wants running totals: buckets of 3, 0 and
        // 2 print as 3, 3 and 5.
        below += buckets_[i].load(std::memory_order_relaxed);
        out += name + "_bucket{le=\"" + (i < count_ ? Number(bounds_[i]) : "+Inf") + "\"} " + std::to_string(below) + "\n";
    }
    // The count is the +Inf bucket, read once, so the two always agree.
    out += name + "_sum " + Number((double)sumUnits_.load(std::memory_order_relaxed) * unit_) + "\n";
    return out + name + "_count " + std::to_string(below) + "\n";
}

static_assert(StatusCount < 12, "Metrics::StatusSlots holds every status and one for the others");

Metrics::Metrics()
    : batchSizes_(BatchBounds, Count(BatchBounds), 1), storeSeconds_(SecondBounds, Count(SecondBounds), Microsecond)
{
}

// The route is used as an index unchecked, so it must be below Route::Count; the status may be any
// number.
void Metrics::Answered(Route route, int status)
{
    answered_[(int)route][StatusSlot(status)].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Stored(size_t submissions) { stored_.fetch_add(submissions, std::memory_order_relaxed); }

// Call once per write, with the time in seconds. It leaves stored_ alone, which Stored raises
// separately.
void Metrics::Batch(size_t submissions, double seconds)
{
    batchSizes_.Observe((double)submissions);
    storeSeconds_.Observe(seconds);
}

// Each call needs exactly one later Closed, or the open gauge drifts; accepted_ never goes down.
void Metrics::Opened()
{
    open_.fetch_add(1, std::memory_order_relaxed);
    accepted_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Closed() { open_.fetch_sub(1, std::memory_order_relaxed); }
void Metrics::Refused(Refusal why) { refused_[(int)why].fetch_add(1, std::memory_order_relaxed); }

// The counters are read one by one while others may be adding, so the page is not a single
// snapshot.
std::string Metrics::Text(bool storeUp) const
{
    const std::string p = Prefix;
    std::string out = Head(p + "requests_total", "counter", "Requests answered, by route and HTTP status.");
    for (int r = 0; r < (int)Route::Count; r++)
        for (int s = 0; s <= StatusCount; s++) {
            uint64_t n = answered_[r][s].load(std::memory_order_relaxed);
            if (!n) continue;  // a series appears once it has happened
            out += p + "requests_total{route=\"" + RouteNames[r] + "\",code=\"" +
                   (s < StatusCount ? std::to_string(Statuses[s]) : "other") + "\"} " + std::to_string(n) + "\n";
        }
    out += Head(p + "submissions_stored_total", "counter", "Submissions answered as stored.");
    out += p + "submissions_stored_total " + std::to_string(stored_.load()) + "\n";
    out += batchSizes_.Text(p + "store_batch_size", "Submissions in one write to the store.");
    out += storeSeconds_.Text(p + "store_seconds", "Time one write to the store took, until durable or failed.");
    out += Head(p + "open_connections", "gauge", "Client connections open now.");
    out += p + "open_connections " + std::to_string(open_.load()) + "\n";
    out += Head(p + "connections_total", "counter", "Client connections taken in since the start.");
    out += p + "connections_total " + std::to_string(accepted_.load()) + "\n";
    out += Head(p + "refusals_total", "counter",
                "Connections or requests turned away: caps (connection limits), rate, deadline, parse.");
    // Unlike the request series, these are written even at zero.
    for (int r = 0; r < (int)Refusal::Count; r++)
        out += p + "refusals_total{reason=\"" + RefusalNames[r] + "\"} " + std::to_string(refused_[r].load()) + "\n";
    out += Head(p + "store_up", "gauge", "1 when the store answers within its deadline, else 0.");
    return out + p + "store_up " + (storeUp ? "1" : "0") + "\n";
}

}  // namespace Scores

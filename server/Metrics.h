// Metrics.h: the server's counts for /metrics, in the Prometheus text format. The event loops and the
// store's writers bump them without a lock (each is one atomic), and the text is made only when a
// scraper asks, so counting costs the hot paths next to nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Scores {

// The routes a request is counted under.
enum class Route { Submit, Page, Json, Health, Metrics, Other, Count };
// Why the front door let a connection or request go without a route's answer.
enum class Refusal { Caps, Rate, Deadline, Parse, Count };

// Buckets of one histogram: `bounds` are the upper edges in the unit the text shows (le="...").
class Histogram {
public:
    static const int MostBounds = 16;
    Histogram(const double* bounds, int count, double unit);
    void Observe(double value);
    std::string Text(const std::string& name, const std::string& help) const;

private:
    const double* bounds_;
    int count_;
    double unit_;                                // the sum is kept in whole units of this
    std::atomic<uint64_t> buckets_[MostBounds + 1] = {};  // per bucket, not cumulative; the last is +Inf
    std::atomic<uint64_t> observed_{0};
    std::atomic<uint64_t> sumUnits_{0};
};

class Metrics {
public:
    Metrics();
    void Answered(Route route, int status);
    void Stored(size_t submissions);
    void Batch(size_t submissions, double seconds);  // one store write: its size and how long it took
    void Opened();
    void Closed();
    void Refused(Refusal why);
    // The whole exposition; `storeUp` is the store's health at the moment of asking.
    std::string Text(bool storeUp) const;

private:
    static const int StatusSlots = 12;           // Statuses' codes, then one slot for any other
    std::atomic<uint64_t> answered_[(int)Route::Count][StatusSlots] = {};
    std::atomic<uint64_t> stored_{0};
    std::atomic<int64_t> open_{0};
    std::atomic<uint64_t> accepted_{0};          // connections ever taken in
    std::atomic<uint64_t> refused_[(int)Refusal::Count] = {};
    Histogram batchSizes_, storeSeconds_;
};

}  // namespace Scores

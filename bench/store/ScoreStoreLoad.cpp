// ScoreStoreLoad.cpp: the score store alone, without HTTP: submissions per second and their latency
// with a fixed number of submissions waiting at once, spread over one or more stores (several
// PostgreSQL stores on one database stand for several servers). The HTTP figures of
// score_server_load.sh also carry the front door's own cap on waiting submissions; these do not.
// Usage: score_store_load IN_FLIGHT SECONDS DISTINCT LOCATION [LOCATION...]
// Prints one line: requests/s p50_ms p99_ms errors (the columns of score_server_load.sh).
#include "ScoreStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The same family of submissions as the HTTP load: a few hundred players cycled, so that most
// submissions repeat what is stored, as a game's start-up submissions do.
Scores::Submission Player(int n)
{
    Scores::Submission s;
    for (int d = 0, v = n; d < 4; d++, v /= 26) s.identity += (char)('A' + v % 26);
    s.name = "Load " + std::to_string(n);
    s.name.resize(12, ' ');
    const int scores[6] = {100 + n * 7 % 997, n % 50, n * 3 % 500, 1, n % 31, 0};
    for (int b = 0; b < Scores::Boards; b++) {
        s.best[b] = scores[2 * b];
        s.last[b] = scores[2 * b + 1];
    }
    return s;
}

double Percentile(std::vector<double>& ms, double p)
{
    if (ms.empty()) return 0;
    size_t at = std::min(ms.size() - 1, (size_t)(p * (double)ms.size()));
    std::nth_element(ms.begin(), ms.begin() + (long)at, ms.end());
    return ms[at];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s IN_FLIGHT SECONDS DISTINCT LOCATION [LOCATION...]\n", argv[0]);
        return 2;
    }
    const int inFlight = atoi(argv[1]), seconds = atoi(argv[2]), distinct = std::max(1, atoi(argv[3]));
    std::vector<std::unique_ptr<Scores::ScoreStore>> stores;
    for (int i = 4; i < argc; i++) {
        std::string error;
        std::unique_ptr<Scores::ScoreStore> store = Scores::MakeStore(argv[i], error);
        if (!store || !store->Open(argv[i], error)) {
            fprintf(stderr, "cannot open store %d: %s\n", i - 3, error.c_str());
            return 1;
        }
        stores.push_back(std::move(store));
    }
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::vector<double>> latencies(inFlight);
    std::atomic<int> errors(0);
    std::vector<std::thread> clients;
    for (int c = 0; c < inFlight; c++)
        clients.emplace_back([&, c] {
            Scores::ScoreStore& store = *stores[c % stores.size()];
            std::string reply, error;
            for (int i = c * 7919; Clock::now() < end; i++) {
                const Scores::Submission s = Player(i % distinct);
                const Clock::time_point began = Clock::now();
                if (!store.Submit(s, reply, error)) errors++;
                latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            }
        });
    for (std::thread& c : clients) c.join();
    for (auto& store : stores) store->Close();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    const double rate = (double)all.size() / seconds;
    const double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99);
    printf("%.0f %.2f %.2f %d\n", rate, p50, p99, errors.load());
    return 0;
}

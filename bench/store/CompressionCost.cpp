// CompressionCost.cpp: what one miss of the server's kept encodings costs the event loop that
// pays it: the public page and a submission reply, full boards, each coding as the server makes it
// and brotli at its default quality 11 beside it as the reference. Prints figures only.
// Usage: compression_cost [ROUNDS]
#include "Compression.h"
#include "Leaderboard.h"
#include "Standings.h"

#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int ReferenceQuality = 11;  // brotli's default, what the server used before

Scores::Leaders FullBoards()
{
    Scores::Standings standings;
    for (int i = 0; i < 3 * Scores::LeaderCount; i++) {
        Scores::Submission s;
        s.identity = "P" + std::to_string(i);
        s.name = "Player " + std::to_string(100 + i) + "  ";
        for (int b = 0; b < Scores::Boards; b++) s.best[b] = s.last[b] = 100000 - 997 * i - b;
        standings.Apply(s);
    }
    return standings.Top();
}

std::string ReplyText()
{
    Scores::Standings standings;
    std::string reply;
    for (int i = 0; i < 3 * Scores::LeaderCount; i++) {
        Scores::Submission s;
        s.identity = "P" + std::to_string(i);
        s.name = "Player " + std::to_string(100 + i) + "  ";
        for (int b = 0; b < Scores::Boards; b++) s.best[b] = s.last[b] = 100000 - 997 * i - b;
        standings.Apply(s);
        reply = standings.Reply(s.identity);
    }
    return reply;
}

bool Reference(const std::string& text, std::string& out)
{
    size_t size = BrotliEncoderMaxCompressedSize(text.size());
    out.resize(size);
    bool ok = BrotliEncoderCompress(ReferenceQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    (const uint8_t*)text.data(), &size, (uint8_t*)&out[0]);
    out.resize(size);
    return ok;
}

// Median microseconds of `rounds` calls, and the size made.
template <class Encode> void Measure(const char* what, const char* how, const std::string& text, int rounds, Encode encode)
{
    std::vector<double> us;
    std::string out;
    for (int i = 0; i < rounds; i++) {
        const auto start = std::chrono::steady_clock::now();
        if (!encode(text, out)) {
            printf("%s %s: failed\n", what, how);
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    printf("%-6s %-14s %6zu -> %6zu bytes  median %8.1f us  p90 %8.1f us\n", what, how, text.size(), out.size(),
           us[us.size() / 2], us[us.size() * 9 / 10]);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const std::string page = Scores::LeaderboardPage(FullBoards(), 0), reply = ReplyText();
    for (const auto& t : {std::make_pair("page", &page), std::make_pair("reply", &reply)}) {
        Measure(t.first, "br quality 11", *t.second, rounds, Reference);
        Measure(t.first, "br (server)", *t.second, rounds, [](const std::string& in, std::string& out) { return Scores::Encode("br", in, out); });
        Measure(t.first, "gzip (server)", *t.second, rounds, [](const std::string& in, std::string& out) { return Scores::Encode("gzip", in, out); });
    }
    return 0;
}

// Standings.h: every player's rows and each board's ranking, held in memory so that a submission is
// answered without a query. It applies the table's rules itself (the name and the latest score follow
// the newest submission, the best only rises) and says which rows changed, so only those are written.
// Not locked: the store that owns it serialises the calls.
#pragma once

#include "Submission.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Scores {

const int LeaderCount = 10;  // places a board's snapshot holds

// One stored row: what the table keeps for an identity on a board.
struct Row {
    std::string identity;
    int board = 0;            // 1..Boards
    std::string name;
    int best = 0;
    int last = 0;
    int64_t bestOrder = 0;    // submission number when the best was reached; earlier wins a tie
};

// A place's key in a board's ranking, smaller ranking higher: the higher best first, then whoever
// reached it first; the identity only breaks the (never expected) tie of equal score and order.
inline std::tuple<int, int64_t, const std::string&> RankKey(int best, int64_t bestOrder, const std::string& identity)
{
    return {-best, bestOrder, identity};
}

struct Ranked {
    // Places are made with a name and score alone where whose they are does not matter.
    Ranked(std::string n = "", int s = 0, std::string id = "", int64_t r = 0)
        : name(std::move(n)), score(s), identity(std::move(id)), run(r)
    {
    }
    std::string name;
    int score = 0;
    std::string identity;     // whose place it is; never shown
    int64_t run = 0;          // a kept verified run that reaches this score, 0 when none (RunRoutes)
    bool operator==(const Ranked& o) const { return score == o.score && name == o.name; }
};

// Each board's best places as a page would show them. A board's version moves whenever its places
// (names or scores) change, and `version` moves with any of them, so a reader can tell cheaply
// whether what it made from an earlier snapshot is still current.
struct Leaders {
    uint64_t version = 0;
    uint64_t boardVersion[Boards] = {};
    std::vector<Ranked> best[Boards];  // up to LeaderCount, best first; only scores above 0
    // The places are the last the store could read, and may be behind: its database is not answering.
    bool stale = false;

    // Replaces a board's places; true (and the versions moved) when they differ.
    bool Update(int boardIndex, std::vector<Ranked> places);
};

class Standings {
public:
    // Replaces everything with rows read from the database; `lastOrder` is the highest submission
    // number handed out so far.
    void Load(const std::vector<Row>& rows, int64_t lastOrder);
    // Applies one submission; returns the rows it changed (none when it repeats what is stored).
    std::vector<Row> Apply(const Submission& s);
    bool Repeats(const Submission& s) const;  // true when it would change nothing
    // The best five of each board, ties to the one that reached its score first, as `asker` sees them.
    void TopFive(const std::string& asker, Entry tables[Boards][TopCount]) const;
    // The same as reply text (FormatReply). Most players hold no place in any best five, and they
    // all get one text, made again only when the places change.
    std::string Reply(const std::string& asker);
    const Leaders& Top() const { return leaders_; }
    int64_t LastOrder() const { return lastOrder_; }

private:
    struct Held {
        std::string name;
        int best = 0, last = 0;
        int64_t bestOrder = 0;
        bool stored = false;  // a row exists for this board
    };
    struct Player {
        Held boards[Boards];
    };
    using Players = std::unordered_map<std::string, Player>;
    // A place on a board's ranking. The identity and player point into the map (its nodes never
    // move), so a reply needs no lookup.
    struct Place {
        int best;
        int64_t bestOrder;
        const std::string* identity;
        const Player* player;
        bool operator<(const Place& o) const
        {
            return RankKey(best, bestOrder, *identity) < RankKey(o.best, o.bestOrder, *o.identity);
        }
    };

    void Place_(int b, const Players::value_type& player);
    void Unplace(int b, const Players::value_type& player);
    void RefreshLeaders(int b);

    Players players_;
    std::set<Place> ranking_[Boards];  // only bests above 0 are ranked
    Leaders leaders_;
    int64_t lastOrder_ = 0;
    std::string commonReply_;        // the reply for an asker with no place in any best five
    uint64_t commonVersion_ = 0;     // leaders_.version it was made at
    bool haveCommon_ = false;
};

}  // namespace Scores

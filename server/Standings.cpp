// Standings.cpp: the rules here are the ones the table has always had in SQL; the recorded reply
// history in the tests holds them to it.
#include "Standings.h"

#include <utility>

namespace Scores {

// Keeps every player's rows in a map and each board's ranking in an ordered set whose places point
// into that map. Load rebuilds both; Apply changes the rows a submission touches and returns them
// to be written. Either way RefreshLeaders copies the top places into the snapshot, and the
// versions move only when a name or score there differs. Reply reads the ranking and uses the
// snapshot's version to tell whether its shared text still holds.
bool Leaders::Update(int boardIndex, std::vector<Ranked> places)
{
    if (places == best[boardIndex]) return false;
    best[boardIndex] = std::move(places);
    boardVersion[boardIndex]++;
    version++;
    return true;
}

void Standings::Load(const std::vector<Row>& rows, int64_t lastOrder)
{
    players_.clear();
    for (std::set<Place>& r : ranking_) r.clear();
    lastOrder_ = lastOrder;
    for (const Row& row : rows) {
        if (row.board < 1 || row.board > Boards) continue;
        auto at = players_.try_emplace(row.identity).first;
        at->second.boards[row.board - 1] = {row.name, row.best, row.last, row.bestOrder, true};
        Place_(row.board - 1, *at);
        // A loaded order above the given one wins, so the next submission is numbered after every
        // loaded best and cannot come before it in a tie.
        if (row.bestOrder > lastOrder_) lastOrder_ = row.bestOrder;
    }
    for (int b = 0; b < Boards; b++) RefreshLeaders(b);
}

void Standings::Place_(int b, const Players::value_type& player)
{
    const Held& held = player.second.boards[b];
    // A best of 0 gets no place, so a ranking can be shorter than the boards shown from it.
    if (held.best > 0) ranking_[b].insert({held.best, held.bestOrder, &player.first, &player.second});
}

void Standings::Unplace(int b, const Players::value_type& player)
{
    const Held& held = player.second.boards[b];
    if (held.best > 0) ranking_[b].erase({held.best, held.bestOrder, &player.first, &player.second});
}

bool Standings::Repeats(const Submission& s) const
{
    auto at = players_.find(s.identity);
    if (at == players_.end()) return false;
    for (int b = 0; b < Boards; b++) {
        const Held& held = at->second.boards[b];
        // A lower best still repeats, since the best only rises, but the last score must match:
        // with best 500 and last 300 stored, 400 and 300 repeats while 400 and 200 does not.
        if (!held.stored || held.name != s.name || held.last != s.last[b] || s.best[b] > held.best) return false;
    }
    return true;
}

std::vector<Row> Standings::Apply(const Submission& s)
{
    std::vector<Row> changed;
    if (Repeats(s)) return changed;  // the common case under load: nothing to copy or compare
    const int64_t order = lastOrder_ + 1;
    auto at = players_.try_emplace(s.identity).first;
    for (int b = 0; b < Boards; b++) {
        Held& held = at->second.boards[b];
        Held next = held;
        next.name = s.name;
        next.last = s.last[b];
        // A first row takes even a best of 0. An equal best keeps its old order, so reaching the
        // same score again does not cost a player the earlier place in a tie.
        if (!held.stored || s.best[b] > held.best) {
            next.best = s.best[b];
            next.bestOrder = order;
        }
        next.stored = true;
        if (held.stored && next.name == held.name && next.best == held.best && next.last == held.last) continue;
        // The place is found by the best and order still in the row, so it must go before the row
        // is assigned; afterwards the erase would look for the new key and leave the old place
        // behind.
        Unplace(b, *at);
        held = next;
        Place_(b, *at);
        changed.push_back({s.identity, b + 1, held.name, held.best, held.last, held.bestOrder});
        RefreshLeaders(b);
    }
    if (!changed.empty()) lastOrder_ = order;
    return changed;
}

void Standings::TopFive(const std::string& asker, Entry tables[Boards][TopCount]) const
{
    for (int b = 0; b < Boards; b++) {
        auto place = ranking_[b].begin();
        for (int k = 0; k < TopCount; k++) {
            Entry& e = tables[b][k];
            e = Entry();
            // Entries past the end of the ranking stay blank, whatever the caller's array held
            // before.
            if (place == ranking_[b].end()) continue;
            e.name = place->player->boards[b].name;
            e.score = place->best;
            e.own = *place->identity == asker;
            ++place;
        }
    }
}

std::string Standings::Reply(const std::string& asker)
{
    bool placed = false;
    // Only a place among these first five puts an own mark in the text; without one the reply
    // depends on the places alone and can be shared.
    for (int b = 0; b < Boards && !placed; b++) {
        auto place = ranking_[b].begin();
        for (int k = 0; k < TopCount && place != ranking_[b].end() && !placed; k++, ++place)
            placed = *place->identity == asker;
    }
    // The best five are the first five of the best ten, so an unchanged version means unchanged places.
    if (!placed && haveCommon_ && commonVersion_ == leaders_.version) return commonReply_;
    Entry tables[Boards][TopCount];
    TopFive(asker, tables);
    std::string reply = FormatReply(tables);
    if (!placed) {
        commonReply_ = reply;
        commonVersion_ = leaders_.version;
        haveCommon_ = true;
    }
    return reply;
}

void Standings::RefreshLeaders(int b)
{
    std::vector<Ranked> places;
    for (const Place& p : ranking_[b]) {
        if ((int)places.size() == LeaderCount) break;
        places.push_back({p.player->boards[b].name, p.best, *p.identity, 0});
    }
    leaders_.Update(b, std::move(places));
}

}  // namespace Scores

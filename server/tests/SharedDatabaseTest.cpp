// SharedDatabaseTest.cpp: servers sharing one PostgreSQL database answer in batches; these checks
// load them hard enough that every commit holds many submissions, some for the same rows, and
// then break things mid-batch: a server killed, the whole database killed. Whatever was answered
// 200 must be in the table afterwards, and the servers must agree on every row.
#include "PostgresStore.h"
#include "ScoreStore.h"
#include "Standings.h"
#include "ServerProcess.h"
#include "BuildConfig.h"
#include "StoreUnderTest.h"
#include "LoadSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace Scores;

const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;

using namespace LoadSupport;

// A batch goes to the database as one row per key; the rows must be what the table's rules give
// when the batch's submissions are applied in turn (the in-memory standings are those rules).
// Few players, few names and close scores, so that rows repeat, bests tie, rise and fall.
TEST(BatchRowsTest, OneRowPerKeyAsTheSubmissionsInTurnLeaveIt)
{
    const char* const names[] = {"Ann         ", "Bob         ", "Cy          "};
    unsigned seed = 12345;
    auto next = [&](unsigned range) { return (seed = seed * 1103515245u + 12345u) / 65536u % range; };
    std::vector<Submission> submissions(200);
    for (Submission& s : submissions) {
        s.identity = Identity("M", (int)next(4));
        s.name = names[next(3)];
        for (int b = 0; b < Boards; b++) {
            s.best[b] = (int)next(6) * 10;
            s.last[b] = (int)next(3);
        }
    }
    Standings standings;
    std::map<std::pair<std::string, int>, Row> expected;
    std::map<int64_t, int64_t> indexOfOrder;  // the standings' submission number -> index in the batch
    std::vector<const Submission*> batch;
    for (size_t i = 0; i < submissions.size(); i++) {
        batch.push_back(&submissions[i]);
        for (Row& row : standings.Apply(submissions[i])) expected[{row.identity, row.board}] = row;
        indexOfOrder[standings.LastOrder()] = (int64_t)i;
    }
    std::vector<Row> rows = PostgresStore::Merge(batch);
    ASSERT_EQ(rows.size(), expected.size());
    auto want = expected.begin();
    for (const Row& row : rows) {
        const Row& w = (want++)->second;
        EXPECT_EQ(row.identity + " " + std::to_string(row.board), w.identity + " " + std::to_string(w.board));
        EXPECT_EQ(row.name, w.name) << row.identity << " board " << row.board;
        EXPECT_EQ(row.best, w.best) << row.identity << " board " << row.board;
        EXPECT_EQ(row.last, w.last) << row.identity << " board " << row.board;
        EXPECT_EQ(row.bestOrder, indexOfOrder[w.bestOrder]) << row.identity << " board " << row.board;
    }
}

// One fresh database in the private cluster.
class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.Create("postgresql")) << store.Problem(); }
    void TearDown() override { store.Remove(); }
    // Two stores on it, as two servers hold them.
    bool OpenTwo(std::unique_ptr<ScoreStore> (&stores)[2])
    {
        std::string error;
        for (auto& s : stores) {
            s = MakeStore(store.Location(), error);
            if (!s || !s->Open(store.Location(), error)) {
                ADD_FAILURE() << error;
                return false;
            }
        }
        return true;
    }

    StoreUnderTest store;
};

// Two server processes on the database.
class TwoServersOnOneDatabaseTest : public SharedDatabaseTest {
protected:
    void SetUp() override
    {
        SharedDatabaseTest::SetUp();
        ASSERT_TRUE(first.Start(store.Location())) << first.Output();
        ASSERT_TRUE(second.Start(store.Location())) << second.Output();
    }
    void TearDown() override
    {
        first.Stop();
        second.Stop();
        SharedDatabaseTest::TearDown();
    }
    void ExpectEveryAnsweredStored(Load& load) { EXPECT_GT(LoadSupport::ExpectEveryAnsweredStored(store, load), 0); }
    // Waits until a submission to `server` is answered 200 again.
    bool Serves(const ServerProcess& server, int probe)
    {
        const int best[3] = {1, 1, 1};
        const std::string target = ScoreTarget(Payload(Identity("PROBE", probe), "Probe", best, best), Keyword, Game);
        return TestSupport::WaitFor([&] { return GetFrom(59000 + probe, server.port, target).status == 200; }, 30000);
    }

    ServerProcess first, second;
};

TEST_F(TwoServersOnOneDatabaseTest, AServerKilledMidBatchLosesNothingItAnswered)
{
    Load load({first.port, second.port}, 24);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200) >= 300; }, 30000));
    first.Kill();
    const auto killed = Clock::now();
    // The other server carries on alone.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return load.Count(200, killed) >= 200; }, 30000));
    load.Stop();
    ExpectEveryAnsweredStored(load);
}

TEST_F(TwoServersOnOneDatabaseTest, TheDatabaseKilledMidBatchLosesNothingAnswered)
{
    Load load({first.port, second.port}, 24);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return load.Count(200) >= 300; }, 30000));
    ASSERT_TRUE(store.CrashDatabase()) << store.Problem();
    const auto crashed = Clock::now();
    // While it is down, nothing sent is answered as stored.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return load.Count(503, crashed) >= 50; }, 30000));
    const auto restarting = Clock::now();
    EXPECT_EQ(load.Count(200, crashed, restarting), 0) << "answered while the database was down";
    ASSERT_TRUE(store.RestartDatabase()) << store.Problem();
    // Both servers find the database again by themselves.
    EXPECT_TRUE(Serves(first, 1));
    EXPECT_TRUE(Serves(second, 2));
    const auto back = Clock::now();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return load.Count(200, back) >= 200; }, 30000));
    load.Stop();
    ExpectEveryAnsweredStored(load);
}

// Two stores on one database, as two servers hold them, with many threads submitting to the same
// few rows at once: each commit carries several submissions for one row. In rounds: every round is
// answered before the next begins, and in the last one every submission for a player carries the
// same name and latest scores, so the table has one right answer.
TEST_F(SharedDatabaseTest, BatchesForTheSameRowsKeepTheBestAndTheNewest)
{
    std::string error;
    std::unique_ptr<ScoreStore> stores[2];
    ASSERT_TRUE(OpenTwo(stores));

    const int players = 6, threads = 48, rounds = 5;
    auto bestOf = [](int t, int r, int b) { return 100 + (t * 37 + r * 11 + b * 5) % 97 * 10 + t % players; };
    std::atomic<int> failed(0);
    for (int r = 0; r < rounds; r++) {
        std::vector<std::thread> clients;
        for (int t = 0; t < threads; t++)
            clients.emplace_back([&, t, r] {
                Submission s;
                s.identity = Identity("SAME", t % players);
                s.name = r + 1 < rounds ? "Round " + std::to_string(r) + "     " : "Final " + s.identity.substr(4, 1) + "     ";
                for (int b = 0; b < Boards; b++) {
                    s.best[b] = bestOf(t, r, b);
                    s.last[b] = r + 1 < rounds ? s.best[b] : 7 + b;
                }
                std::string reply, why;
                if (!stores[t % 2]->Submit(s, reply, why)) failed++;
            });
        for (std::thread& c : clients) c.join();
    }
    EXPECT_EQ(failed.load(), 0);

    std::map<std::pair<int, int>, int> best;  // (player, board) -> the highest best submitted
    for (int t = 0; t < threads; t++)
        for (int r = 0; r < rounds; r++)
            for (int b = 0; b < Boards; b++) {
                int& top = best[{t % players, b}];
                top = std::max(top, bestOf(t, r, b));
            }
    std::string expected;
    for (const auto& row : best) {
        std::string id = Identity("SAME", row.first.first);
        expected += id + "|" + std::to_string(row.first.second + 1) + "|Final " + id.substr(4, 1) + "     |" +
                    std::to_string(row.second) + "|" + std::to_string(7 + row.first.second) + "\n";
    }
    EXPECT_EQ(store.Query("SELECT identity || '|' || board || '|' || name || '|' || best || '|' || last "
                          "FROM scores ORDER BY identity, board"),
              expected);

    // Both stores answer the same places, and their snapshots agree with the table.
    Submission probe;
    probe.identity = "PROBE";
    probe.name = "Probe       ";
    std::string replies[2];
    for (int i = 0; i < 2; i++) ASSERT_TRUE(stores[i]->Submit(probe, replies[i], error)) << error;
    EXPECT_EQ(replies[0], replies[1]);
    std::string places = store.Query("SELECT name || '=' || best FROM scores WHERE board = 1 AND best > 0 "
                                     "ORDER BY best DESC, best_order, identity LIMIT 10");
    auto shown = [](const Leaders& l) {
        std::string out;
        for (const Ranked& r : l.best[0]) out += r.name + "=" + std::to_string(r.score) + "\n";
        return out;
    };
    for (auto& s : stores)
        EXPECT_TRUE(TestSupport::WaitFor([&] { return shown(s->Snapshot()) == places; }, 3000))
            << shown(s->Snapshot()) << "\n" << places;
    for (auto& s : stores) s->Close();
}

// A batch's answer shows the places as they stand after the batch, with its rows among them once
// each: a row rising from below the tenth place, the first place renamed, one rising past others,
// one rewritten in place, and one repeated unchanged.
TEST_F(SharedDatabaseTest, AnswersShowThePlacesAfterTheirBatch)
{
    std::unique_ptr<ScoreStore> stores[2];
    ASSERT_TRUE(OpenTwo(stores));
    ScoreStore& one = *stores[1];
    auto player = [](int n, const std::string& name, int best, int last) {
        Submission s;
        s.identity = Identity("RANK", n);
        s.name = name;
        s.best[0] = best;
        s.last[0] = last;
        return s;
    };
    auto nameOf = [](int n) { return "Rank " + std::to_string(n) + (n < 10 ? "      " : "     "); };
    std::string reply, error;
    for (int n = 0; n < 12; n++) ASSERT_TRUE(one.Submit(player(n, nameOf(n), 10 * (n + 1), 1), reply, error)) << error;

    const std::vector<Submission> batch = {
        player(0, nameOf(0), 200, 200),       // from the last place to the first
        player(11, "Renamed     ", 120, 5),  // the first place, renamed
        player(7, nameOf(7), 105, 105),       // from sixth to fourth
        player(9, nameOf(9), 100, 7),         // a new latest score, the same place
        player(10, nameOf(10), 110, 1),       // nothing new
    };
    std::mutex lock;
    std::condition_variable allIn;
    int answered = 0;
    std::string last;  // the reply of the last batch answered, asked by `lastAsker`
    size_t lastAsker = 0;
    for (size_t i = 0; i < batch.size(); i++)
        one.SubmitThen(batch[i], [&, i](bool ok, const std::string& r, const std::string& why) {
            std::lock_guard<std::mutex> hold(lock);
            EXPECT_TRUE(ok) << why;
            answered++;
            last = r;
            lastAsker = i;
            allIn.notify_one();
        });
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(allIn.wait_for(hold, std::chrono::seconds(30), [&] { return answered == (int)batch.size(); }));
    }
    Entry tables[Boards][TopCount] = {{{nameOf(0), 200}, {"Renamed     ", 120}, {nameOf(10), 110}, {nameOf(7), 105},
                                       {nameOf(9), 100}}};
    for (Entry& e : tables[0]) e.own = e.name == batch[lastAsker].name;
    EXPECT_EQ(last, FormatReply(tables));
    // The other server, reading what is stored, answers the same places.
    ASSERT_TRUE(stores[0]->Submit(batch[lastAsker], reply, error)) << error;
    EXPECT_EQ(reply, last);
    EXPECT_EQ(store.Query("SELECT string_agg(best::text, ',' ORDER BY best DESC, best_order) FROM scores WHERE board = 1"),
              "200,120,110,105,100,90,70,60,50,40,30,20\n");
    for (auto& s : stores) s->Close();
}

// Submissions handed over without a waiting thread each (as an event loop hands them) all reach
// the writers' queue at once and go in a few large commits; each is answered once, as stored.
TEST_F(SharedDatabaseTest, SubmissionsHandedOverTogetherShareFewCommits)
{
    const int count = 1000;
    std::mutex lock;
    std::condition_variable allIn;
    int answered = 0, stored = 0;
    std::unique_ptr<ScoreStore> stores[2];
    ASSERT_TRUE(OpenTwo(stores));
    for (int i = 0; i < count; i++) {
        Submission s;
        s.identity = Identity("ASYNC", i);
        s.name = "Async       ";
        s.best[1] = s.last[1] = i + 1;
        stores[i % 2]->SubmitThen(s, [&](bool ok, const std::string& reply, const std::string&) {
            std::lock_guard<std::mutex> hold(lock);
            answered++;
            if (ok && reply.find("OnlineScores{3{") != std::string::npos) stored++;
            allIn.notify_one();
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(allIn.wait_for(hold, std::chrono::seconds(60), [&] { return answered >= count; }));
    }
    for (auto& s : stores) s->Close();  // answers anything left before the counters go
    EXPECT_EQ(answered, count);
    EXPECT_EQ(stored, count);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM scores WHERE identity LIKE 'ASYNC%' AND board = 2 AND best > 0"), count);
    // A commit numbers its submissions from one value of the sequence, which steps by 256.
    const int commits = store.Count("SELECT COUNT(DISTINCT (best_order - 1) / 256) FROM scores WHERE identity LIKE 'ASYNC%'");
    EXPECT_GT(commits, 0);
    EXPECT_LE(commits, count / 8) << "the submissions were not batched";
}

}  // namespace

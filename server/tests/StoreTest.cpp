// StoreTest.cpp: each store on its own, without the HTTP layer: the snapshot of the best places as
// a page made from it would show them (right after this server's own submissions, and for
// PostgreSQL soon after another server's, with versions that move only when the places do), a
// write the database refuses, and submissions handed over without a waiting thread.
#include "ScoreStore.h"
#include "StoreUnderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace Scores;

Submission Player(char letter, int best)
{
    Submission s;
    s.identity = std::string("SNAP") + letter;
    s.name = std::string("Snap ") + letter + "      ";
    s.best[0] = best;
    s.last[0] = best;
    return s;
}

std::string Places(const Leaders& l, int board)
{
    std::string out;
    for (const Ranked& r : l.best[board]) out += (out.empty() ? "" : ",") + std::to_string(r.score);
    return out;
}

class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(where.Create(GetParam())) << where.Problem(); }
    void TearDown() override { where.Remove(); }
    std::unique_ptr<ScoreStore> OpenStore()
    {
        std::string error;
        std::unique_ptr<ScoreStore> store = MakeStore(where.Location(), error);
        EXPECT_TRUE(store && store->Open(where.Location(), error)) << error;
        return store;
    }
    // Waits for the snapshot of board 1 to read `places` (a PostgreSQL store refreshes it behind).
    bool Shows(ScoreStore& store, const std::string& places)
    {
        return TestSupport::WaitFor([&] { return Places(store.Snapshot(), 0) == places; }, 3000);
    }
    StoreUnderTest where;
};

TEST_P(StoreTest, TenBestPlacesFollowTheSubmissions)
{
    std::unique_ptr<ScoreStore> store = OpenStore();
    ASSERT_TRUE(store);
    std::string reply;
    std::string error;
    for (int i = 0; i < 12; i++) ASSERT_TRUE(store->Submit(Player((char)('A' + i), 10 * (i + 1)), reply, error)) << error;
    EXPECT_TRUE(Shows(*store, "120,110,100,90,80,70,60,50,40,30")) << Places(store->Snapshot(), 0);
    Leaders before = store->Snapshot();
    EXPECT_EQ(before.best[0].front().name, "Snap L      ");
    EXPECT_TRUE(before.best[1].empty()) << "scores of 0 take no place";

    // A change below the tenth place leaves every version where it was.
    ASSERT_TRUE(store->Submit(Player('A', 15), reply, error)) << error;
    ASSERT_TRUE(store->Submit(Player('Z', 125), reply, error)) << error;
    EXPECT_TRUE(Shows(*store, "125,120,110,100,90,80,70,60,50,40"));
    Leaders after = store->Snapshot();
    EXPECT_GT(after.boardVersion[0], before.boardVersion[0]);
    EXPECT_EQ(after.boardVersion[1], before.boardVersion[1]);
    EXPECT_GT(after.version, before.version);

    if (!where.IsPostgres()) return;
    // Another server on the same database: its best reaches this one's snapshot.
    std::unique_ptr<ScoreStore> other = OpenStore();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->Submit(Player('Y', 999), reply, error)) << error;
    EXPECT_TRUE(Shows(*store, "999,125,120,110,100,90,80,70,60,50")) << Places(store->Snapshot(), 0);
}

// A write the database refuses (a trigger stands in for a full disk) fails that submission and
// shows in no reply; the store carries on with the next one.
TEST_P(StoreTest, ARefusedWriteIsNeitherAnsweredNorShown)
{
    std::unique_ptr<ScoreStore> store = OpenStore();
    ASSERT_TRUE(store);
    std::string reply, error;
    ASSERT_TRUE(store->Submit(Player('A', 300), reply, error)) << error;
    const char* refuse =
        where.IsPostgres()
            ? "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.identity = 'SNAPF' THEN "
              "RAISE EXCEPTION 'disk full'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
              "CREATE TRIGGER refuse BEFORE INSERT ON scores FOR EACH ROW EXECUTE FUNCTION refuse();"
            : "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.identity = 'SNAPF' "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
    ASSERT_TRUE(where.Execute(refuse)) << where.Problem();

    for (int attempt = 0; attempt < 2; attempt++) {
        error.clear();
        EXPECT_FALSE(store->Submit(Player('F', 900), reply, error));
        EXPECT_NE(error.find("disk full"), std::string::npos) << error;
        ASSERT_TRUE(store->Submit(Player('B', 200), reply, error)) << error;
        EXPECT_EQ(reply.rfind("[-\r\nData-]OnlineScores{1{Snap A      {300{1{0{Snap B      {200{2{1{{0{3{0{", 0), 0u)
            << reply;
    }
    EXPECT_TRUE(Shows(*store, "300,200"));
}

// Handed over all at once, as the server's event loops hand them: each is answered once, and only
// when its row is already in the database, which a reader outside the store then sees.
TEST_P(StoreTest, SubmissionsHandedOverAreAnsweredOnlyOnceStored)
{
    std::unique_ptr<ScoreStore> store = OpenStore();
    ASSERT_TRUE(store);
    const int count = 60;
    std::mutex lock;
    std::condition_variable allIn;
    int answered = 0, storedWhenAnswered = 0;
    for (int i = 0; i < count; i++) {
        Submission s = Player('A', 100 + i);
        s.identity += std::to_string(i);
        const std::string row = "SELECT COUNT(*) FROM scores WHERE board = 1 AND best = " + std::to_string(s.best[0]) +
                                " AND identity = '" + s.identity + "'";
        store->SubmitThen(s, [&, row](bool ok, const std::string& reply, const std::string& error) {
            const bool stored = ok && !reply.empty() && where.Count(row) == 1;
            std::lock_guard<std::mutex> hold(lock);
            EXPECT_TRUE(ok) << error;
            answered++;
            storedWhenAnswered += stored;
            allIn.notify_one();
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(allIn.wait_for(hold, std::chrono::seconds(30), [&] { return answered >= count; }));
    }
    EXPECT_EQ(storedWhenAnswered, count);

    // A refused write is answered as refused, and the next one as stored.
    ASSERT_TRUE(where.Execute(where.IsPostgres()
                                  ? "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                    "'disk full'; END $$ LANGUAGE plpgsql; CREATE TRIGGER refuse BEFORE INSERT "
                                    "ON scores FOR EACH ROW EXECUTE FUNCTION refuse();"
                                  : "CREATE TRIGGER refuse BEFORE INSERT ON scores BEGIN SELECT RAISE(ABORT, "
                                    "'disk full'); END;"))
        << where.Problem();
    std::mutex refusedLock;
    std::condition_variable refusedIn;
    int refused = -1;
    std::string refusal;
    store->SubmitThen(Player('F', 900), [&](bool ok, const std::string&, const std::string& error) {
        std::lock_guard<std::mutex> hold(refusedLock);
        refused = ok ? 0 : 1;
        refusal = error;
        refusedIn.notify_one();
    });
    std::unique_lock<std::mutex> hold(refusedLock);
    EXPECT_TRUE(refusedIn.wait_for(hold, std::chrono::seconds(30), [&] { return refused >= 0; }));
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("disk full"), std::string::npos) << refusal;
    EXPECT_EQ(where.Count("SELECT COUNT(*) FROM scores WHERE identity = 'SNAPF' AND best > 0"), 0);
    hold.unlock();
    store->Close();
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace

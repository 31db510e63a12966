// StoreTest.cpp: each store on its own, without the HTTP layer: the snapshot of the best places as
// a page made from it would show them (right after this server's own submissions, and for
// PostgreSQL soon after another server's, with versions that move only when the places do), and a
// write the database refuses.
#include "ScoreStore.h"
#include "StoreUnderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::ValuesIn(StoreUnderTest::Kinds()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace

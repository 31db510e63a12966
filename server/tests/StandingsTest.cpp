// StandingsTest.cpp: the in-memory table: which submissions change rows, and what a snapshot of
// the best places shows and when its versions move. The store's own test below runs it over a real
// SQLite file, so what was written is also what is read back.
#include "SqliteStore.h"
#include "Standings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace Scores;

// `last` defaults to zeros, so a case that gives only bests also submits a latest score of 0 on
// each board. The arrays hold three scores, so `Boards` must not exceed 3.
Submission Make(const std::string& identity, const std::string& name, std::array<int, 3> best,
                std::array<int, 3> last = {0, 0, 0})
{
    Submission s;
    s.identity = identity;
    s.name = name;
    for (int b = 0; b < Boards; b++) s.best[b] = best[b], s.last[b] = last[b];
    return s;
}

// Joins the places in their given order, as in "Ann=300,Bob=300", so one string comparison checks
// names, scores and ranking together. No places give an empty string.
std::string Places(const std::vector<Ranked>& places)
{
    std::string out;
    for (const Ranked& r : places) out += (out.empty() ? "" : ",") + r.name + "=" + std::to_string(r.score);
    return out;
}

TEST(StandingsTest, WhichSubmissionsChangeRowsAndBoards)
{
    struct Case {
        const char* what;
        Submission s;
        int rowsChanged;        // of three
        bool boardOneMoved;     // the snapshot version of board 1
    };
    // The cases share one table and each starts from the rows the previous ones left, so their
    // order matters. Ann's 100 after her 300 changes one row: on board 1 the latest score falls to
    // 100 while the best stays 300, so the board's version holds still.
    const Case cases[] = {
        {"a new player gets all three rows", Make("AAA", "Ann", {300, 0, 0}, {300, 0, 0}), 3, true},
        {"the same submission again changes nothing", Make("AAA", "Ann", {300, 0, 0}, {300, 0, 0}), 0, false},
        {"a lower best only moves the latest score", Make("AAA", "Ann", {100, 0, 0}, {100, 0, 0}), 1, false},
        {"a new name reaches every row and the places", Make("AAA", "Anna", {100, 0, 0}, {100, 0, 0}), 3, true},
        {"a second player below", Make("BBB", "Bob", {200, 0, 0}), 3, true},
        {"a tie ranks after the earlier one", Make("CCC", "Cy", {300, 5, 0}), 3, true},
        {"a change on board 2 leaves board 1's version", Make("CCC", "Cy", {300, 9, 0}), 1, false},
    };
    Standings st;
    st.Load({}, 0);
    for (const Case& c : cases) {
        // Read before Apply, so that the comparison below judges this submission alone.
        uint64_t before = st.Top().boardVersion[0];
        EXPECT_EQ((int)st.Apply(c.s).size(), c.rowsChanged) << c.what;
        EXPECT_EQ(st.Top().boardVersion[0] != before, c.boardOneMoved) << c.what;
    }
    // Anna and Cy tie at 300, and she reached it first. Her later submissions of 100 cost her
    // neither the score nor the earlier rank.
    EXPECT_EQ(Places(st.Top().best[0]), "Anna=300,Cy=300,Bob=200");
    EXPECT_EQ(Places(st.Top().best[1]), "Cy=9");
    EXPECT_EQ(Places(st.Top().best[2]), "") << "scores of 0 take no place";

    Entry tables[Boards][TopCount];
    // The identity passed in decides which places are marked as own: CCC is Cy, second on board 1,
    // so index 1. Only three players have a score there, which makes index 3 the first unfilled
    // place.
    st.TopFive("CCC", tables);
    EXPECT_FALSE(tables[0][0].own);
    EXPECT_TRUE(tables[0][1].own);
    EXPECT_EQ(tables[0][3].name, "") << "an unfilled place stays empty";
}

TEST(StandingsTest, SnapshotHoldsTenPlacesAndTheReplyFive)
{
    Standings st;
    st.Load({}, 0);
    // Players A to N score 0 to 130 in steps of 10. The ten best are therefore 130 down to 40, and
    // the five in the reply 130 down to 90.
    for (int i = 0; i < 14; i++) st.Apply(Make(std::string(1, (char)('A' + i)), "P" + std::to_string(i), {10 * i, 0, 0}));
    ASSERT_EQ(st.Top().best[0].size(), 10u);
    EXPECT_EQ(st.Top().best[0].front().score, 130);
    EXPECT_EQ(st.Top().best[0].back().score, 40);
    Entry tables[Boards][TopCount];
    st.TopFive("N", tables);
    EXPECT_EQ(tables[0][0].score, 130);
    EXPECT_TRUE(tables[0][0].own);
    EXPECT_EQ(tables[0][4].score, 90);
    // A change below the tenth place leaves the snapshot as it was.
    uint64_t version = st.Top().version;
    // B rises from 10 to 20 under the same name, still short of the 40 in tenth place.
    st.Apply(Make("B", "P1", {20, 0, 0}));
    EXPECT_EQ(st.Top().version, version);
}

TEST(SqliteStoreTest, WhatIsAnsweredIsReadBackAfterReopening)
{
    std::string dir = TestSupport::MakeTempDir("store");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/scores.sqlite";
    std::string error;
    std::string reply;
    {
        // Both stores live in this block, so they are destroyed before the file is opened again
        // below.
        SqliteStore store;
        ASSERT_TRUE(store.Open(path, error)) << error;
        SqliteStore second;
        EXPECT_FALSE(second.Open(path, error)) << "two stores on one file";
        EXPECT_NE(error.find("in use"), std::string::npos) << error;
        ASSERT_TRUE(store.Submit(Make("AAA", "Ann", {300, 0, 7}), reply, error)) << error;
        ASSERT_TRUE(store.Submit(Make("BBB", "Bob", {300, 0, 0}), reply, error)) << error;
        // A lower score sent after Bob's tie must not move Ann behind him.
        ASSERT_TRUE(store.Submit(Make("AAA", "Ann", {100, 0, 7}), reply, error)) << error;
        EXPECT_EQ(Places(store.Snapshot().best[0]), "Ann=300,Bob=300");
    }
    SqliteStore store;
    ASSERT_TRUE(store.Open(path, error)) << error;
    EXPECT_EQ(Places(store.Snapshot().best[0]), "Ann=300,Bob=300") << "the tie order survives";
    EXPECT_EQ(Places(store.Snapshot().best[2]), "Ann=7");
    EXPECT_GT(store.Snapshot().version, 0u);
    // A later best is placed after the ones already stored, as before the restart.
    ASSERT_TRUE(store.Submit(Make("CCC", "Cy", {300, 0, 0}), reply, error)) << error;
    EXPECT_EQ(Places(store.Snapshot().best[0]), "Ann=300,Bob=300,Cy=300");
    // Each place reads as name, score, place number and own mark: "Cy{300{3{1{" is the asker's
    // third place, and "{0{4{0{" an empty fourth.
    EXPECT_NE(reply.find("OnlineScores{1{Ann{300{1{0{Bob{300{2{0{Cy{300{3{1{{0{4{0{"), std::string::npos) << reply;
    store.Close();
    TestSupport::RemoveTree(dir);
}

}  // namespace

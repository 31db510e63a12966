// LeaderboardTest.cpp: the public page and JSON made from given boards, without a server: every
// name reads back as the text it was, whatever markup or JSON syntax it holds.
#include "Leaderboard.h"
#include "LeaderboardSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

// The UTF-8 form of U+FFFD, the replacement character, three bytes long.
const std::string Fffd = "\xEF\xBF\xBD";

Scores::Ranked At(const std::string& name, int score)
{
    Scores::Ranked e;
    e.name = name;
    e.score = score;
    return e;
}

TEST(Leaderboard, EscapesEveryNameByteForBothTexts)
{
    struct Row {
        std::string name, html, json;
    };
    // HTML escapes the five markup characters and leaves the backslash; JSON escapes quote and
    // backslash and leaves the markup. Text that already looks escaped, "&lt;", must gain another
    // level or it would read back as "<". Replacement goes byte by byte, so the two-byte é becomes
    // two marks. The NUL row passes its length of 6, since a plain literal would end at "nul".
    const Row rows[] = {
        {NameAlphabet, NameAlphabet, NameAlphabet},
        {"<b>Bo</b>", "&lt;b&gt;Bo&lt;/b&gt;", "<b>Bo</b>"},
        {"Tom & Jerry", "Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;", "&amp;lt;", "&lt;"},
        {"\"'><x y='1'", "&quot;&#39;&gt;&lt;x y=&#39;1&#39;", "\\\"'><x y='1'"},
        {"back\\slash", "back\\slash", "back\\\\slash"},
        {"\"}],\"x\":{\"", "&quot;}],&quot;x&quot;:{&quot;", "\\\"}],\\\"x\\\":{\\\""},
        {std::string("nul\0in", 6), "nul" + Fffd + "in", "nul" + Fffd + "in"},
        {"tab\tnew\nline\x7f", "tab" + Fffd + "new" + Fffd + "line" + Fffd, "tab" + Fffd + "new" + Fffd + "line" + Fffd},
        {"caf\xC3\xA9", "caf" + Fffd + Fffd, "caf" + Fffd + Fffd},
        {"\xFF\xFE", Fffd + Fffd, Fffd + Fffd},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Scores::HtmlEscape(r.name), r.html) << r.html;
        EXPECT_EQ(Scores::JsonEscape(r.name), r.json) << r.json;
    }
}

TEST(Leaderboard, HostileNamesReadBackAsTheirOwnText)
{
    Scores::Leaders leaders;
    Ranking expected;
    for (size_t k = 0; k < HostileNames.size(); k++) {
        // Scores fall by ten from 1000, so the order of insertion is also the order of rank; the
        // eighth name has 930.
        int score = 1000 - 10 * (int)k;
        leaders.best[0].push_back(At(HostileNames[k], score));
        expected.push_back({HostileNames[k], score});
    }
    const std::string page = Scores::LeaderboardPage(leaders, 0);
    std::vector<ShownBoard> shown = BoardsOnPage(page);
    ASSERT_EQ(shown.size(), 3u) << page;
    EXPECT_EQ(shown[0].entries, expected);
    EXPECT_FALSE(shown[0].markupInside);
    for (const std::string& name : HostileNames) {
        // A name with none of these characters looks the same escaped or not, so finding it in the
        // page proves nothing. The name alphabet is such a case.
        if (name.find_first_of("<>&\"'") == std::string::npos) continue;
        EXPECT_EQ(page.find(name), std::string::npos) << "unescaped in the page: " << name;
    }

    std::vector<Ranking> json = BoardsInJson(Scores::LeaderboardJson(leaders, 0));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0], expected);
    // A board without entries is still listed, with an empty array.
    EXPECT_TRUE(json[1].empty());
}

TEST(Leaderboard, BoardsInOrderWithPlacesAndTheTimeMade)
{
    Scores::Leaders leaders;
    // Ten entries, scores 900 down to 891, take the place column to two digits. The middle board
    // stays empty for the "No scores yet" check.
    for (int k = 0; k < 10; k++) leaders.best[0].push_back(At("Easy" + std::to_string(k), 900 - k));
    leaders.best[2].push_back(At("Hardy", 7));
    // The first number is midnight and 3723 is 3600 + 120 + 3, so hour, minute and second are 1, 2
    // and 3 and each must be written with a leading zero.
    const std::time_t made = 1796342400 + 3723;  // 2026-12-04 01:02:03 UTC
    const std::string page = Scores::LeaderboardPage(leaders, made);

    std::vector<ShownBoard> shown = BoardsOnPage(page);
    ASSERT_EQ(shown.size(), 3u) << page;
    const char* const ids[] = {"easy", "normal", "hard"};
    const char* const titles[] = {"Easy", "Normal", "Hard"};
    for (int b = 0; b < 3; b++) {
        EXPECT_EQ(shown[b].id, ids[b]);
        EXPECT_EQ(shown[b].title, titles[b]);
        // This has to stop the test on a mismatch, because the loop below indexes by the expected
        // size. The places need no check of their own: ReadSection adds one with every entry.
        ASSERT_EQ(shown[b].entries.size(), leaders.best[b].size()) << titles[b];
        for (size_t k = 0; k < leaders.best[b].size(); k++) {
            EXPECT_EQ(shown[b].places[k], std::to_string(k + 1)) << titles[b];
            EXPECT_EQ(shown[b].entries[k], std::make_pair(leaders.best[b][k].name, leaders.best[b][k].score)) << titles[b];
        }
    }
    EXPECT_NE(page.find("<h1>Wumplet</h1>"), std::string::npos);
    EXPECT_NE(page.find("No scores yet"), std::string::npos) << "the empty Normal board says so";
    EXPECT_NE(page.find("<time datetime=\"2026-12-04T01:02:03Z\">2026-12-04 01:02:03 UTC</time>"), std::string::npos);

    nlohmann::json json = nlohmann::json::parse(Scores::LeaderboardJson(leaders, made));
    EXPECT_EQ(json.at("game"), "Wumplet");
    EXPECT_EQ(json.at("made"), "2026-12-04T01:02:03Z");
    for (int b = 0; b < 3; b++) {
        // Boards are numbered from 1 in the JSON but indexed from 0 here. A board missing from the
        // array would come back as null, on which at() throws, so the test fails and does not pass
        // quietly.
        EXPECT_EQ(json["boards"][b].at("board"), b + 1);
        EXPECT_EQ(json["boards"][b].at("title"), titles[b]);
        for (size_t k = 0; k < leaders.best[b].size(); k++) EXPECT_EQ(json["boards"][b]["entries"][k].at("place"), k + 1);
    }
}

TEST(Leaderboard, PageLoadsNothingAndRunsNothing)
{
    Scores::Leaders leaders;
    // One filled board and two empty ones, so the search covers both kinds of table.
    leaders.best[1].push_back(At("Nell", 5));
    const std::string page = Scores::LeaderboardPage(leaders, 0);
    // Anything that would run code or fetch a resource from elsewhere.
    const char* const fetchesOrRuns[] = {"<script", "<link", "<img", "<iframe", "<object", "<embed", "\\bsrc=",
                                         "\\bhref=", "url\\(", "@import", "@font-face", "\\son[a-z]+="};
    // The patterns ignore case. The word boundary before src and href finds them as whole
    // attribute names, and the event pattern needs a space before "on", so it matches " onclick="
    // but not "icon=".
    for (const char* f : fetchesOrRuns)
        EXPECT_FALSE(std::regex_search(page, std::regex(f, std::regex::icase))) << f;
}

}  // namespace

// LeaderboardBrowserTest.cpp: the public table in a real browser. The real server, a temporary
// database, real submissions, and headless Chromium reading the page: the DOM it builds holds the
// three boards in order with the right names and scores, and a name made of markup stays text.
//
// With WUMPLET_DOC_SHOTS set to a folder, the screenshot is also saved there (the picture in the
// README was made this way).
#include "LeaderboardSupport.h"
#include "ScoreStore.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int ShotWidth = 1000, ShotHeight = 640;
const int BrowserWaitMs = 60000;
const char* const Browser = "/usr/bin/chromium";  // Debian's package

// Headless Chromium, kept off the network but for the page, in a profile of its own.
TestSupport::Process Chromium(const std::string& profile, const std::vector<std::string>& task)
{
    std::vector<std::string> argv = {Browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile};
    argv.insert(argv.end(), task.begin(), task.end());
    TestSupport::Process p = TestSupport::Spawn(argv, {});
    if (!p.Wait(BrowserWaitMs)) {
        p.Kill(SIGKILL);
        p.Wait(BrowserWaitMs);
    }
    return p;
}

class LeaderboardBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestSupport::MakeTempDir("browser");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(access(Browser, X_OK), 0) << Browser << " is missing (./test.sh installs it)";
    }
    void TearDown() override
    {
        server.Stop();
        TestSupport::RemoveTree(dir);
    }
    // Each run gets a new, empty profile.
    std::string NewProfile()
    {
        std::string profile = dir + "/profile" + std::to_string(++profiles);
        return mkdir(profile.c_str(), 0700) == 0 ? profile : "";
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.port) + "/"; }

    std::string dir;
    int profiles = 0;
    ServerProcess server;
};

TEST_F(LeaderboardBrowserTest, BrowserShowsTheBoardsAndKeepsMarkupAsText)
{
    // A name made of markup can only come from the database itself; the game's alphabet has no "<".
    const std::string markup = "<b>Bold</b><i>x</i>";
    const std::string script = "<script>document.title='owned'</script>";
    std::string error;
    ASSERT_TRUE(SeedStore(dir + "/scores.sqlite", {{"MMM", markup, {0, 0, 650}, {0, 0, 650}},
                                                   {"SSS", script, {0, 0, 640}, {0, 0, 640}}},
                          error))
        << error;
    ASSERT_TRUE(server.Start(dir + "/scores.sqlite")) << server.Output();
    const std::vector<Player> players = {
        {"AAA", "Ann", {300, 10, 0}, {300, 10, 0}},
        {"BBB", "Bob-2", {500, 120, 900}, {500, 120, 900}},
        {"CCC", "cy 9", {400, 0, 0}, {400, 0, 0}},
    };
    ASSERT_EQ(SubmitAll(server.port, players).status, 200);

    TestSupport::Process dump = Chromium(NewProfile(), {"--dump-dom", Url()});
    ASSERT_EQ(dump.exitStatus, 0) << dump.Err();
    const std::string dom = dump.Out();
    std::vector<ShownBoard> boards = BoardsOnPage(dom);
    ASSERT_EQ(boards.size(), 3u) << dom;
    const char* const titles[] = {"Easy", "Normal", "Hard"};
    const std::vector<Ranking> expected = {
        {{"Bob-2       ", 500}, {"cy 9        ", 400}, {"Ann         ", 300}},
        {{"Bob-2       ", 120}, {"Ann         ", 10}},
        {{"Bob-2       ", 900}, {markup, 650}, {script, 640}},
    };
    for (int b = 0; b < 3; b++) {
        EXPECT_EQ(boards[b].title, titles[b]);
        EXPECT_EQ(boards[b].entries, expected[b]) << titles[b];
        EXPECT_FALSE(boards[b].markupInside) << titles[b] << ": a name became elements\n" << dom;
    }
    // The browser made no element of the names, and ran nothing.
    for (const char* element : {"<b>", "<i>", "<script"})
        EXPECT_EQ(dom.find(element), std::string::npos) << element << " in the DOM";
    EXPECT_NE(dom.find("<title>Wumplet online scores</title>"), std::string::npos);
}

TEST_F(LeaderboardBrowserTest, ScreenshotShowsTheStyledPage)
{
    ASSERT_TRUE(server.Start(dir + "/scores.sqlite")) << server.Output();
    const std::vector<Player> players = {
        {"AAA", "Ann", {31250, 12400, 4100}, {31250, 12400, 4100}},
        {"BBB", "Bob-2", {28800, 15120, 6650}, {28800, 15120, 6650}},
        {"CCC", "cy 9", {19400, 9800, 3350}, {19400, 9800, 3350}},
        {"DDD", "Dot", {15000, 7000, 0}, {15000, 7000, 0}},
        {"EEE", "Jumper-7", {9050, 0, 2200}, {9050, 0, 2200}},
    };
    ASSERT_EQ(SubmitAll(server.port, players).status, 200);
    const std::string shot = dir + "/leaderboard.png";
    TestSupport::Process run = Chromium(NewProfile(), {"--window-size=" + std::to_string(ShotWidth) + "," +
                                                           std::to_string(ShotHeight),
                                                       "--hide-scrollbars", "--screenshot=" + shot, Url()});
    ASSERT_EQ(run.exitStatus, 0) << run.Err();

    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(px, w, h, shot), 0u);
    ASSERT_EQ(w, (unsigned)ShotWidth);
    ASSERT_EQ(h, (unsigned)ShotHeight);
    // The page's own style reached the browser: the game's purple behind everything, fading to
    // wine at the bottom, where an unstyled page would be white.
    auto at = [&](unsigned x, unsigned y) { return &px[4 * ((size_t)y * w + x)]; };
    const unsigned char* top = at(w - 4, 2);
    const unsigned char* bottom = at(w - 4, h - 3);
    EXPECT_LT(top[0], 60);
    EXPECT_GT(top[2], 60);
    EXPECT_GT(top[2], top[0]) << "purple at the top";
    EXPECT_GT(bottom[0], bottom[2]) << "wine at the bottom";

    if (const char* docs = getenv("WUMPLET_DOC_SHOTS")) {
        std::vector<unsigned char> png;
        lodepng::load_file(png, shot);
        EXPECT_EQ(lodepng::save_file(png, std::string(docs) + "/leaderboard.png"), 0u);
    }
}

}  // namespace

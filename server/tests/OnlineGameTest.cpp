// OnlineGameTest.cpp: the real game and the real score server on 127.0.0.1:80 under the test
// display. A first start without an online name sends nothing; with a name set, the start-up
// submission lands in the server's table, the menu's side panel shows the "Top Online" page, and
// a run that sets a new best goes up, is verified, and ranks when the game is back on the menu.
#include "SeededRuns.h"
#include "ServerProcess.h"
#include "BuildConfig.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <sqlite3.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace TestSupport;

namespace {

bool CanListenOnPort80()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = bind(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    return ok;
}

std::string Query(const std::string& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); c++) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out += std::string(t ? (const char*)t : "") + "|";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

class OnlineGameTest : public ::testing::Test {
protected:
    std::string dir, home, exe, database;
    ServerProcess server;

    void SetUp() override
    {
        if (!HaveDisplay()) GTEST_SKIP() << "needs the Xvfb screen of test.sh";
        if (!CanListenOnPort80()) GTEST_SKIP() << "port 80 needs root";
        // The first game's window may vanish while it is being looked up; that is not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        dir = MakeTempDir("online-e2e");
        home = dir + "/home";
        mkdir(home.c_str(), 0755);
        exe = MakeGameHome(home);
        ASSERT_FALSE(exe.empty());
        database = dir + "/scores.sqlite";
        // Only what the server replayed ranks: the game's run must go up for its best to count.
        server.ranking.clear();
        ASSERT_TRUE(server.Start(database, {}, "127.0.0.1:80")) << server.Output();
    }
    void TearDown() override
    {
        if (dir.empty()) return;
        server.Stop();
        RemoveTree(dir);
    }
    void Tap(unsigned long win, const char* key)
    {
        Xdotool("windowfocus --sync " + std::to_string(win));
        Xdotool(std::string("keydown ") + key);
        usleep(120 * 1000);
        Xdotool(std::string("keyup ") + key);
        usleep(150 * 1000);
    }
    void Quit(Process& p, unsigned long win)
    {
        Tap(win, "F4");
        if (!p.Wait(15000)) p.Kill(9), p.Wait(5000);
    }
    std::string NewestShot()
    {
        return NewestScreenshot(home);
    }
    // The pixels of the in-play score line (centred at the top) of the newest screenshot.
    std::vector<unsigned char> ScoreLine()
    {
        std::string f = NewestShot();
        std::vector<unsigned char> px, line;
        unsigned w = 0, h = 0;
        if (f.empty() || lodepng::decode(px, w, h, f) != 0 || w == 0) return line;
        float scale = w / 800.0f;
        for (int y = (int)(8 * scale); y < (int)(32 * scale); y++)
            for (int x = (int)(330 * scale); x < (int)(470 * scale); x++) line.push_back(px[4 * (y * w + x) + 1]);
        for (std::string s; !(s = NewestShot()).empty();) unlink(s.c_str());
        return line;
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
    // Bright pixels where the first row's name stands on the "Top Online" page; the other two
    // pages draw nothing there.
    int NameRowInk()
    {
        std::string f = NewestShot();
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        if (f.empty() || lodepng::decode(px, w, h, f) != 0 || w == 0) return -1;
        float scale = w / 800.0f, H = h / scale;
        int x0 = (int)((800 - 98 - 90) * scale), x1 = (int)((800 - 98 - 40) * scale);
        int y0 = (int)((H / 2 - 139.5f - 10) * scale), y1 = (int)((H / 2 - 139.5f + 12) * scale);
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = &px[4 * (y * w + x)];
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        for (std::string s; !(s = NewestShot()).empty();) unlink(s.c_str());
        return n;
    }
};

TEST_F(OnlineGameTest, NamedPlayerSeesTheOnlineTableAndANewBestReachesTheServer)
{
    // Two rivals on Normal with verified runs, so the online page has names to show.
    const std::string key = WUMPLET_KEYWORD;
    struct Rival {
        const char* identity;
        const char* name;
        Ticket ticket;
        Recorded run;
    } rivals[] = {{"RIVAL", "Rival       ", {}, {}}, {"OTHER", "Other       ", {}, {}}};
    long long longest = 0;
    for (Rival& r : rivals) {
        r.ticket = TakeTicket(80, r.identity);
        r.run = RecordSeededRun(r.ticket.seed, 2, dir);
        longest = std::max(longest, r.run.playedMs);
    }
    WaitOutRun(longest);
    for (Rival& r : rivals) {
        ASSERT_EQ(UploadRun(80, r.identity, r.ticket.text, r.run.bytes).status, 200);
        std::string claim = std::string(r.identity) + "{" + r.name + "{4127{0001{0000{0{0{" + std::to_string(r.run.score) +
                            "{" + std::to_string(r.run.score) + "{0{0{ZARN{";
        ASSERT_EQ(Get(80, ScoreTarget(claim, key, 4127)).status, 200);
    }

    // First start: no name yet, so nothing is sent; the settings file appears after a second.
    Process first = Spawn({exe}, {"ALSOFT_DRIVERS=null"}, home);
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << first.Out() << first.Err();
    ASSERT_TRUE(WaitFor([&] { return first.Out().find("Load SFX   : 8") != std::string::npos; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(home + "/Settings.sav").size() == 4496; }, 10000));
    Quit(first, win);
    WaitFor([&] { return FindWindow("Wumplet", 0) == 0; }, 5000);
    EXPECT_EQ(first.Out().find("Sending Highscores"), std::string::npos) << first.Out();
    std::string out = first.Out();
    size_t at = out.find("User ID '");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string identity = out.substr(at + 9, out.find('\'', at + 9) - at - 9);
    EXPECT_EQ(Query(database, "SELECT COUNT(*) FROM scores WHERE identity = '" + identity + "'"), "0|\n");

    // Second start with a name: the start-up submission is stored under the game's identity.
    ASSERT_TRUE(TestSupport::PatchOnlineName(home + "/Settings.sav", "Tester"));
    Process second = Spawn({exe}, {"ALSOFT_DRIVERS=null"}, home);
    ASSERT_NE(win = FocusGameWindow("Wumplet", 20000), 0u) << second.Out() << second.Err();
    ASSERT_TRUE(WaitFor([&] { return second.Out().find("Load SFX   : 8") != std::string::npos; }, 20000))
        << second.Out();
    out = second.Out();
    EXPECT_NE(out.find("User ID '" + identity + "'"), std::string::npos) << "the identity changed: " << out;
    EXPECT_NE(out.find("Sending Highscores"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to Connect"), std::string::npos) << out;
    EXPECT_EQ(Query(database, "SELECT board, name, best FROM scores WHERE identity = '" + identity +
                                  "' ORDER BY board"),
              "1|Tester      |0|\n2|Tester      |0|\n3|Tester      |0|\n");

    // The difficulty page: its side panel cycles "Top 5", "Last 5" and, with a table received,
    // "Top Online" with the rivals' names (a page lasts 300 updates).
    usleep(800 * 1000);
    Tap(win, "z");
    int ink = 0, seen = 0;
    for (int waited = 0; waited < 25000 && ink < 20; waited += 400) {
        Tap(win, "F10");
        int n = NameRowInk();
        if (n >= 0) seen++, ink = std::max(ink, n);
        usleep(250 * 1000);
    }
    EXPECT_GT(seen, 10) << "too few screenshots";
    EXPECT_GE(ink, 20) << "the side panel never showed the online names";

    // A run on Easy (it starts with a shield): jumping on the spot stomps the walkers that come
    // by; once the score line moves, walk right into a gap. The run's score is a new best.
    Tap(win, "Up");
    Tap(win, "z");
    usleep(1500 * 1000);
    Tap(win, "F10");
    std::vector<unsigned char> zero;
    WaitFor([&] { return !(zero = ScoreLine()).empty(); }, 3000);
    ASSERT_FALSE(zero.empty()) << "no screenshot of the run";
    const int sentBefore = Count(second.Out(), "Sending Highscores");
    Xdotool("windowfocus --sync " + std::to_string(win));
    Xdotool("keydown z");
    bool scored = false;
    for (int waited = 0; waited < 90000 && !scored; waited += 1000) {
        usleep(800 * 1000);
        Xdotool("keydown F10");
        usleep(100 * 1000);
        Xdotool("keyup F10");
        usleep(100 * 1000);
        std::vector<unsigned char> now = ScoreLine();
        scored = !now.empty() && now != zero;
    }
    Xdotool("keyup z");
    ASSERT_TRUE(scored) << "no points within 90 seconds of jumping";
    Xdotool("keydown Right");
    bool sent = WaitFor([&] { return Count(second.Out(), "Sending Highscores") > sentBefore; }, 60000);
    Xdotool("keyup Right");
    ASSERT_TRUE(sent) << "the run's new best was not submitted: " << second.Out();

    // The server holds the new best, the same one the game saved in its score file (board 1's
    // best is entry 20: byte 416 + 4 * 18 of the score file).
    std::string best;
    WaitFor([&] {
        best = Query(database, "SELECT best FROM scores WHERE identity = '" + identity + "' AND board = 1");
        return best != "0|\n" && !best.empty();
    }, 5000);
    int stored = 0;
    ASSERT_TRUE(WaitFor([&] {
        std::string file = ReadFile(home + "/Save_4127_Wumplet.sav");
        if (file.size() != 90788) return false;
        const unsigned char* p = (const unsigned char*)file.data() + 416 + 4 * 18;
        stored = p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
        return stored > 0;
    }, 10000)) << "the score file never held the run";
    EXPECT_EQ(best, std::to_string(stored) + "|\n");
    // It ranks because its run was replayed: the run the game kept is the one the server holds.
    EXPECT_NE(second.Out().find("Run verified"), std::string::npos) << second.Out();
    EXPECT_EQ(Query(database, "SELECT score, difficulty FROM runs WHERE identity = '" + identity + "'"),
              std::to_string(stored) + "|1|\n");
    EXPECT_FALSE(FileExists(home + "/Run_4127_send1.run")) << "the run taken is still kept to send";
    Quit(second, win);
}

}  // namespace

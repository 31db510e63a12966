// QuitTest.cpp: the real program quits within 5.5 s of its quit key while its start-up score
// submissions are stuck: on a server that takes the request and never answers, or on a name server
// that drops every query (the program alone sees it, through a private mount of /etc/resolv.conf).
// Needs root for port 80 and for the private mounts.
#include "GameProcess.h"
#include "../unit/LoopbackServer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

using namespace TestSupport;

namespace {

const int QuitBoundMs = 5500;  // from the quit key to the end of the process
const int ScorePort = 80;      // the program's score exchanges go to port 80 of its score host

// A score server on 127.0.0.1:80 that takes every connection and its request and never answers;
// the first `hangUps` connections it closes at once instead, without a reply.
class StallingServer {
public:
    explicit StallingServer(int hangUps = 0) : hangUps_(hangUps)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(ScorePort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, (sockaddr*)&a, sizeof a) != 0 || listen(listener_, 8) != 0) return;
        listening_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~StallingServer()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : clients_) close(c);
        close(listener_);
    }
    bool Listening() const { return listening_; }
    int Requests() const { return requests_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p = {listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            clients_.push_back(c);
            char buf[4096];
            timeval wait = {2, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, (size_t)n);
            }
            if (request.rfind("GET /Scores.php?", 0) == 0) requests_++;
            if (hangUps_ > 0) {
                hangUps_--;
                clients_.pop_back();
                close(c);
            }
        }
    }

    int listener_ = -1;
    int hangUps_;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

class QuitTest : public GameHomeTest {
protected:
    // A first start without a name writes the settings file; the name is then set in it.
    void SetUp() override
    {
        GameHomeTest::SetUp();
        ASSERT_TRUE(game->Start(exe));
        ASSERT_TRUE(WaitFor([&] { return ReadFile(home + "/Settings.sav").size() == 4496; }, 15000));
        game->Stop();
        ASSERT_TRUE(TestSupport::PatchOnlineName(home + "/Settings.sav", "Quitter"));
    }

    // Starts the program by `launch` (itself, or a wrapper that runs it in the end), waits until
    // loading is over and `stuck` says its submission is under way, then `afterMs` more, then
    // presses the quit key; the milliseconds from the key to the end of the process.
    int64_t QuitWhileStuck(const std::vector<std::string>& launch, const std::function<bool()>& stuck,
                           int afterMs = 500)
    {
        Process p = Spawn(launch, {"ALSOFT_DRIVERS=null"}, home);
        unsigned long win = FocusGameWindow("Wumplet", 20000);
        bool loaded = win && WaitFor([&] { return p.Out().find("Load SFX   : 8") != std::string::npos; }, 20000);
        bool under = loaded && WaitFor(stuck, 10000);
        if (!under) {
            p.Kill(SIGKILL);
            p.Wait(5000);
            ADD_FAILURE() << "no window, no loading or no submission under way: " << p.Out() << p.Err();
            return -1;
        }
        usleep(afterMs * 1000);  // by default the loading screen's own submission is asked too
        auto start = std::chrono::steady_clock::now();
        Xdotool("keydown --window " + std::to_string(win) + " F4");
        bool ended = p.Wait(30000);
        int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                         .count();
        Xdotool("keyup F4");
        if (!ended) {
            p.Kill(SIGKILL);
            p.Wait(5000);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(p.exitStatus, 0) << p.Err();
        std::string out = p.Out();
        EXPECT_NE(out.find("Sending Highscores"), std::string::npos) << "the start submitted nothing: " << out;
        EXPECT_NE(out.find("Farewell happy gamer"), std::string::npos) << out;
        printf("quit took %lld ms\n", (long long)ms);
        return ms;
    }
};

TEST_F(QuitTest, QuitsInTimeWhileTheServerStalls)
{
    StallingServer server;
    if (!server.Listening()) GTEST_SKIP() << "port 80 is not ours (not root, or taken)";
    int64_t ms = QuitWhileStuck({exe}, [&] { return server.Requests() > 0; });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, QuitBoundMs);
    EXPECT_EQ(server.Requests(), 1) << "the start's two asks of the same submission went out twice";
}

// The worst case: the quit comes just as an exchange begins, so the quit's own deadline is what
// ends it. The start's first submission is hung up on at once; the loading screen's, the same
// submission asked again once the first is over, goes out anew and stalls.
TEST_F(QuitTest, QuitsInTimeWhenAnExchangeHasJustBegun)
{
    StallingServer server(1);
    if (!server.Listening()) GTEST_SKIP() << "port 80 is not ours (not root, or taken)";
    int64_t ms = QuitWhileStuck({exe}, [&] { return server.Requests() > 1; }, 0);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, QuitBoundMs);
}

TEST_F(QuitTest, QuitsInTimeWhileTheNameServerDropsEveryQuery)
{
    DeafNameServer names;
    if (!names.Listening()) GTEST_SKIP() << "no name server of our own without root";
    // The score host is not in this hosts file, so it goes to the name server.
    ASSERT_TRUE(WriteFile(home + "/hosts", "127.0.0.1 quit-test-host\n"));
    ASSERT_TRUE(WriteFile(home + "/resolv.conf", names.ResolvConf()));
    ShellResult can = RunShell("unshare -m true && command -v unshare", {}, {}, 10000);
    if (can.status != 0) GTEST_SKIP() << "no private mount namespace here: " << can.err;
    std::vector<std::string> launch = {
        can.out.substr(0, can.out.find('\n')), "-m", "sh", "-c",
        "mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/resolv.conf && exec \"$3\"", "quit-test",
        home + "/hosts", home + "/resolv.conf", exe};
    int64_t ms = QuitWhileStuck(launch, [&] { return names.Queries() > 0; });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, QuitBoundMs);
}

}  // namespace

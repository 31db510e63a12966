// Quitting with a score still on its way: the window goes at once, and the submission then gets its
// own deadline to reach the server. An X client watches for the window's end; only when it has
// seen it does the test's server answer, so a quit that waited for the server before closing the
// window would run the exchange into its deadline and lose the reply.
#include "../unit/LoopbackServer.h"
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {


// Waits (bounded) for a window on the root to be destroyed; true when one was.
bool AwaitWindowGone(Display* dpy, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == DestroyNotify || e.type == UnmapNotify) return true;
        }
        usleep(1000);
    }
    return false;
}

TEST(QuitTest, TheWindowClosesFirstAndTheQueuedScoreStillArrives)
{
    if (!RenderSupport::OpenWindow(800, 600)) GTEST_SKIP() << "no display";
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    MyGame& g = ThisGame;
    g.GameNum = 4127;
    g.GameVersion = 1;
    g.BoardCount = 3;
    g.SetKeyword("WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick");
    TestSupport::SetOnlineName(g.Settings, "BOB");
    g.OnlineReady = 0;
    std::string table = "OnlineScores{x{";
    for (int k = 0; k < 5; k++) table += "Q" + std::to_string(k) + "{" + std::to_string(50 - k) + "{1{0{";
    LoopbackServer server({"HTTP/1.1 200 OK\r\n\r\n[-\r\nData-]" + table + table + table + "[-\r\nEnd-]"},
                          LoopbackServer::Hold{15000});
    MyGame::ScoreHost = "127.0.0.1";
    URLPort = server.Port();
    g.SendScores(0);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return server.HasRequest(); }, 3000));

    bool windowGone = false;
    std::thread watcher([&] {
        windowGone = AwaitWindowGone(dpy, 10000);
        server.Release();
    });
    testing::internal::CaptureStdout();
    g.Terminate();
    std::string out = testing::internal::GetCapturedStdout();
    watcher.join();
    XCloseDisplay(dpy);
    URLPort = 80;

    EXPECT_TRUE(windowGone);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(server.ClientLeftEarly()) << "the exchange ran into its deadline: the window closed only after it";
    EXPECT_EQ(g.OnlineReady, 1);
    EXPECT_STREQ(g.OnlineNames[40], "Q0");
    // The reply's log line comes after the window's and before the farewell.
    size_t closing = out.find("Closing OpenGL Window"), sending = out.find("Sending Highscores"),
           farewell = out.find("Farewell happy gamer");
    ASSERT_NE(sending, std::string::npos) << out;
    EXPECT_TRUE(closing < sending && sending < farewell) << out;
}

}  // namespace

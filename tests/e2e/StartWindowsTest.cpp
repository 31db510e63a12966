// The windows the real program shows while it starts: an X client watching the root window records
// every window created, resized and mapped. The small first window, which only gives start-up a GL
// context, is never mapped; the player sees the one 800 x 600 window.
#include "GameProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace TestSupport;

namespace {

struct Mapped {
    unsigned long window;
    int w, h;
};

// Sizes of the root's children as they are created and resized, and each mapping with its size then.
class RootWatch {
public:
    RootWatch()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_) {
            XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
            XSync(dpy_, False);
        }
    }
    ~RootWatch()
    {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Ok() const { return dpy_ != nullptr; }
    // Reads events for `ms` milliseconds, or until `until` says stop.
    template <class F> void Watch(int ms, F until)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !until()) {
            while (XPending(dpy_)) Take();
            usleep(1000);
        }
        while (XPending(dpy_)) Take();
    }
    const std::vector<Mapped>& Maps() const { return maps_; }

private:
    void Take()
    {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == CreateNotify) sizes_[e.xcreatewindow.window] = {e.xcreatewindow.width, e.xcreatewindow.height};
        if (e.type == ConfigureNotify) sizes_[e.xconfigure.window] = {e.xconfigure.width, e.xconfigure.height};
        if (e.type == MapNotify) {
            auto s = sizes_.find(e.xmap.window);
            if (s != sizes_.end()) maps_.push_back({e.xmap.window, s->second.first, s->second.second});
        }
    }
    Display* dpy_ = nullptr;
    std::map<unsigned long, std::pair<int, int>> sizes_;
    std::vector<Mapped> maps_;
};

class StartWindowsTest : public GameHomeTest {};

TEST_F(StartWindowsTest, OnlyTheRealWindowIsEverMapped)
{
    RootWatch watch;
    ASSERT_TRUE(watch.Ok());
    Process p = Spawn({exe}, {"ALSOFT_DRIVERS=null"});
    auto realWindowMapped = [&] {
        for (const Mapped& m : watch.Maps())
            if (m.w == 800 && m.h == 600) return true;
        return false;
    };
    watch.Watch(30000, realWindowMapped);
    ASSERT_TRUE(realWindowMapped()) << p.Out() << p.Err();
    watch.Watch(1000, [] { return false; });  // a window mapped just after the real one is seen too
    p.Kill(SIGTERM);
    p.Wait(10000);

    std::string seen;
    for (const Mapped& m : watch.Maps()) seen += std::to_string(m.w) + "x" + std::to_string(m.h) + " ";
    int real = 0;
    for (const Mapped& m : watch.Maps()) {
        EXPECT_FALSE(m.w == 256 && m.h == 128) << "the start-up window was shown: " << seen;
        real += m.w == 800 && m.h == 600;
    }
    EXPECT_EQ(real, 1) << seen;
    EXPECT_EQ(watch.Maps().size(), 1u) << "windows mapped: " << seen;
}

}  // namespace

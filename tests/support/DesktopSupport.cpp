// DesktopSupport.cpp: reads a window's icon from the X server and the keys of a menu entry, the
// way a desktop does, so tests check what players' desktops really get.
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <lodepng.h>

#include <algorithm>
#include <fstream>

namespace DesktopSupport {

// Checks the installed game from outside, through X, the file system and xdotool. WindowIcons and
// ReadPicture both deliver RGBA bytes, so GameIconMismatch can compare a window's icon with the
// PNG files byte for byte. TakeScreenshot presses the key through xdotool and relies on
// ReadPicture to tell a finished file from a partial one. Failures come back as empty results
// rather than errors, and this handler lets a request on a vanished window fail that way too,
// where Xlib's default would end the process.
static int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::vector<Picture> WindowIcons(unsigned long win)
{
    std::vector<Picture> icons;
    XSetErrorHandler(IgnoreXErrors);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return icons;
    Atom prop = XInternAtom(dpy, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, win, prop, 0, 1 << 24, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32) {
        // 32-bit items arrive as longs: width, height, then width x height ARGB pixels, repeated.
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        unsigned long at = 0;
        while (at + 2 <= count) {
            Picture p;
            p.w = (unsigned)items[at];
            p.h = (unsigned)items[at + 1];
            at += 2;
            // After the step over the two size items, at is no greater than count, so the
            // subtraction cannot wrap. A size that promises more pixels than remain ends the list,
            // keeping the pictures already read.
            if ((unsigned long)p.w * p.h > count - at) break;
            for (unsigned long i = 0; i < (unsigned long)p.w * p.h; i++) {
                unsigned long argb = items[at + i];
                // Alpha moves from the top byte to the end: 0x80FF0000 becomes 255, 0, 0, 128.
                p.rgba.push_back((argb >> 16) & 255);
                p.rgba.push_back((argb >> 8) & 255);
                p.rgba.push_back(argb & 255);
                p.rgba.push_back((argb >> 24) & 255);
            }
            // A 16 x 16 picture takes 2 + 256 items, so the next one's width is at item 258.
            at += (unsigned long)p.w * p.h;
            icons.push_back(std::move(p));
        }
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return icons;
}

std::string GameIconMismatch(unsigned long win, const std::string& dataFolder)
{
    std::vector<Picture> icons = WindowIcons(win);
    const unsigned sizes[] = {16, 32, 48};
    if (icons.size() != 3) return "the window offers " + std::to_string(icons.size()) + " icon pictures, not 3";
    for (size_t i = 0; i < icons.size(); i++) {
        std::string name = "appicon_" + std::to_string(sizes[i]) + ".png";
        Picture file = ReadPicture(dataFolder + "/" + name);
        if (file.w != sizes[i]) return "cannot read " + dataFolder + "/" + name;
        if (icons[i].w != file.w || icons[i].h != file.h || icons[i].rgba != file.rgba)
            return "icon picture " + std::to_string(i) + " differs from " + name;
    }
    return "";
}

Picture ReadPicture(const std::string& path)
{
    Picture p;
    // A failed decode may leave sizes or pixels behind; the reset makes w == 0 a dependable sign
    // of failure.
    if (lodepng::decode(p.rgba, p.w, p.h, path) != 0) p = Picture();
    return p;
}

std::string TakeScreenshot(unsigned long win, const std::string& folder)
{
    using namespace TestSupport;
    std::string shot;
    for (int attempt = 0; attempt < 3 && shot.empty(); attempt++) {
        Xdotool("windowfocus --sync " + std::to_string(win));
        Xdotool("keydown --window " + std::to_string(win) + " F10");
        usleep(200 * 1000);
        Xdotool("keyup F10");
        // The file appears before the program has finished writing it; only a whole picture counts.
        WaitFor([&] {
            shot = NewestScreenshot(folder);
            return !shot.empty() && ReadPicture(shot).w > 0;
        }, 3000);
        // Clearing the path of a file that still does not decode lets the loop press the key
        // again.
        if (!shot.empty() && ReadPicture(shot).w == 0) shot.clear();
    }
    return shot;
}

size_t DistinctColours(const Picture& p)
{
    std::vector<unsigned> colours;
    for (unsigned y = 0; y < p.h; y += 20)
        for (unsigned x = 0; x < p.w; x += 20) {
            // Four bytes a pixel, rows top to bottom; alpha is not compared. An 800 x 600 picture
            // gives 40 x 30 samples.
            const unsigned char* c = &p.rgba[(y * p.w + x) * 4];
            unsigned v = (c[0] << 16) | (c[1] << 8) | c[2];
            if (std::find(colours.begin(), colours.end(), v) == colours.end()) colours.push_back(v);
        }
    return colours.size();
}

std::string ListTree(const std::string& dir)
{
    // The folder travels as $0, so spaces in it need no escaping, and LC_ALL=C gives the same
    // order under every locale.
    TestSupport::Process p = TestSupport::Spawn({"/bin/sh", "-c", "cd \"$0\" && find . | LC_ALL=C sort", dir}, {});
    return p.Wait(20000) ? p.Out() : "";
}

std::string DesktopEntryValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        // Each group header switches the flag, so a key of the same name in another group is
        // passed over. "Name" does not match "Name[de]=", since the = must follow directly.
        if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

}  // namespace DesktopSupport

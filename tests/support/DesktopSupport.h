// DesktopSupport.h: what a desktop and a player see of the installed game: the icons its window
// offers, the menu entry's keys, picture files, and the game's own screenshots.
#pragma once

#include <string>
#include <vector>

namespace DesktopSupport {

// One picture of a window's icon (its _NET_WM_ICON property) or of a PNG file, as RGBA bytes.
struct Picture {
    unsigned w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

// Every picture of the window's icon, in the order the window offers them; empty when it has none.
std::vector<Picture> WindowIcons(unsigned long win);
// "" when the window offers exactly the pictures appicon_16, _32 and _48.png of `dataFolder` as
// its icon, else what differs.
std::string GameIconMismatch(unsigned long win, const std::string& dataFolder);
// A PNG file decoded; w and h are 0 when it cannot be read.
Picture ReadPicture(const std::string& path);
// Holds F10 in the game's window until a screenshot appears in `folder`; its path, or "".
std::string TakeScreenshot(unsigned long win, const std::string& folder);
// Distinct colours on a 20-pixel grid: a drawn page has many, an empty clear has one.
size_t DistinctColours(const Picture& p);
// Every path below a folder, one a line, sorted: a fingerprint of what an installation holds.
std::string ListTree(const std::string& dir);
// The value of `key` in the [Desktop Entry] group of a .desktop file, or "" when missing.
std::string DesktopEntryValue(const std::string& path, const std::string& key);

}  // namespace DesktopSupport

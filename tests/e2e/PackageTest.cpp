// The Debian packages as a player and an administrator get them: cpack makes them with computed
// dependencies, lintian finds no error, the menu entry and AppStream data validate, and the game
// installs (dpkg -i as root, else unpacked with dpkg-deb -x), starts from its menu entry's command
// in a clean home, keeps its files in the player's data folder, and leaves only those behind when
// the package is removed.
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <climits>
#include <cstdlib>

#include <set>
#include <sstream>

using namespace TestSupport;
using namespace DesktopSupport;

namespace {

// Kept as strings because each size is put into the icon's path and then compared with the
// measured width and height turned into text.
const char* const IconSizes[] = {"16", "24", "32", "48", "64", "128", "256"};

using Result = ShellResult;

// Strips newlines and spaces from the end only; leading ones stay. Command output normally ends in
// a newline, which would otherwise land inside the package file names and break the equality
// checks.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Blank lines are dropped, so a command that printed nothing gives an empty list and the loops
// over it do no work.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Package names of a Depends field, without versions or alternatives' details.
std::set<std::string> DependedPackages(const std::string& field)
{
    std::set<std::string> names;
    std::string item;
    std::istringstream in(field);
    // Each comma-separated item counts by its first word, and >> skips the space after the comma:
    // "libc6 (>= 2.34), libgl1 | libgl1-mesa-glx" gives libc6 and libgl1. An empty field gives an
    // empty set.
    while (std::getline(in, item, ',')) {
        std::istringstream words(item);
        std::string name;
        words >> name;
        names.insert(name);
    }
    return names;
}

// The packages that own the libraries a program names as NEEDED (what it links directly).
std::set<std::string> OwnersOfLinkedLibraries(const std::string& program, std::string* why)
{
    std::set<std::string> owners;
    // objdump names the direct dependencies but not where they lie. ldd knows the paths but also
    // lists what those libraries pull in, so it serves only as a lookup table here.
    Result needed = RunShell("objdump -p \"$1\" | awk '/NEEDED/ {print $2}'", {program});
    Result ldd = RunShell("ldd \"$1\"", {program});
    for (const std::string& soname : Lines(needed.out)) {
        size_t at = ldd.out.find(soname + " => ");
        if (at == std::string::npos) {
            *why += "ldd does not resolve " + soname + "\n";
            continue;
        }
        // In "libm.so.6 => /lib/x86_64-linux-gnu/libm.so.6 (0x...)" the +4 steps over " => ", and
        // the next line cuts at the space before the load address.
        std::string path = ldd.out.substr(at + soname.size() + 4);
        path = path.substr(0, path.find(' '));
        // dpkg may know a library by its /usr/lib or its /lib name.
        Result owner = RunShell("dpkg -S \"$1\" 2>/dev/null || dpkg -S \"$(realpath \"$1\")\" 2>/dev/null || "
                             "dpkg -S \"${1#/usr}\" 2>/dev/null || dpkg -S \"/usr$1\"",
                             {path});
        // dpkg -S answers like "libc6:amd64: /lib/...", so cutting at the first colon or comma
        // leaves "libc6". Several owners are separated by commas, and then the first one counts.
        std::string pkg = owner.out.substr(0, owner.out.find_first_of(":,"));
        // Problems are gathered in why instead of ending the loop, so one failing run names all
        // the libraries without an owner. The set folds libraries of the same package into one
        // entry.
        if (owner.status != 0 || pkg.empty()) *why += "no package owns " + path + "\n";
        else owners.insert(pkg);
    }
    return owners;
}

// Builds the packages once and shares their paths through static members, since the suite's set-up
// runs before any test object exists. The tests read those paths and unpack into folders of their
// own, so they don't depend on each other's order.
class PackageTest : public ::testing::Test {
protected:
    static std::string outDir, gameDeb, scoresDeb, cpackLog;
    static std::string devDeb;

    // cpack runs once for the whole suite: it strips and inspects every program, which takes a while.
    static void SetUpTestSuite()
    {
        outDir = MakeTempDir("wumplet-deb");
        Result cpack = RunShell("cd \"$1\" && cpack -G DEB -B \"$2\"", {BinaryDir(), outDir}, {}, 600000);
        // The result of cpack isn't judged here. A package that was not made shows up as a missing
        // file in SetUp, which prints this log.
        cpackLog = cpack.out + cpack.err;
        std::string arch = Trim(RunShell("dpkg --print-architecture").out);
        // The names are computed, not searched for: on amd64 the game must be
        // wumplet_<version>_amd64.deb. A package built with another version or architecture in its
        // name therefore counts as missing.
        std::string tail = std::string("_") + WUMPLET_VERSION_FOR_TESTS + "_" + arch + ".deb";
        gameDeb = outDir + "/wumplet" + tail;
        scoresDeb = outDir + "/wumplet-scores" + tail;
        devDeb = outDir + "/libzarnframe-dev" + tail;
    }
    static void TearDownTestSuite() { RemoveTree(outDir); }

    void SetUp() override
    {
        // A failed assertion here keeps the test body from running. The development package isn't
        // checked at this point, so its absence fails only the test that needs it.
        ASSERT_TRUE(FileExists(gameDeb)) << gameDeb << "\n" << RunShell("ls \"$1\"", {outDir}).out << cpackLog;
        ASSERT_TRUE(FileExists(scoresDeb)) << scoresDeb << "\n" << cpackLog;
    }

    std::string Field(const std::string& deb, const char* name) { return Trim(RunShell("dpkg-deb -f \"$1\" \"$2\"", {deb, name}).out); }

    // The package unpacked into a fresh folder; removed by the caller.
    std::string Unpack(const std::string& deb)
    {
        std::string root = MakeTempDir("wumplet-unpacked");
        Result r = RunShell("dpkg-deb -x \"$1\" \"$2\"", {deb, root});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so can't be
        // used in a function that returns a string.
        EXPECT_EQ(r.status, 0) << r.err;
        return root;
    }
};
std::string PackageTest::outDir, PackageTest::gameDeb, PackageTest::scoresDeb, PackageTest::cpackLog;
std::string PackageTest::devDeb;

TEST_F(PackageTest, PackagesCarryTheirNamesVersionAndTheLibrariesTheProgramsLink)
{
    struct Row {
        std::string deb;
        const char* package;
        const char* program;
    } rows[] = {
        {gameDeb, "wumplet", "/usr/games/wumplet"},
        {scoresDeb, "wumplet-scores", "/usr/sbin/wumplet-scores"},
        {scoresDeb, "wumplet-scores", "/usr/sbin/wumplet-verify"},  // the server's replay worker
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Field(r.deb, "Package"), r.package);
        EXPECT_EQ(Field(r.deb, "Version"), WUMPLET_VERSION_FOR_TESTS);
        std::string root = Unpack(r.deb);
        ASSERT_TRUE(FileExists(root + r.program)) << r.program;
        std::string why;
        std::set<std::string> owners = OwnersOfLinkedLibraries(root + r.program, &why);
        EXPECT_EQ(why, "");
        // A floor against a hollow pass: with no owners found, the loop below would check nothing
        // and still succeed.
        EXPECT_GE(owners.size(), 3u) << r.program;
        std::string depends = Field(r.deb, "Depends");
        std::set<std::string> listed = DependedPackages(depends);
        // Checked in one direction only. Depends may name more packages than the program links
        // directly, but none of the linked ones may be absent.
        for (const std::string& pkg : owners)
            EXPECT_TRUE(listed.count(pkg)) << r.package << " links a library of " << pkg << " but Depends is: " << depends;
        RemoveTree(root);
    }
}

TEST_F(PackageTest, LintianFindsNoErrors)
{
    for (const std::string& deb : {gameDeb, scoresDeb}) {
        // A display limit of 0 makes lintian print every occurrence of a tag instead of cutting
        // off repeated ones.
        Result r = RunShell("lintian --tag-display-limit 0 \"$1\"", {deb}, {}, 600000);
        std::string errors;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // Warnings and notes pass.
        for (const std::string& line : Lines(r.out))
            if (line.rfind("E: ", 0) == 0) errors += line + "\n";
        EXPECT_EQ(errors, "") << deb << "\n" << r.out << r.err;
        EXPECT_NE(r.status, -1) << "lintian did not finish: " << r.err;
    }
}

TEST_F(PackageTest, MenuEntryIconsAndAppStreamDataValidate)
{
    std::string root = Unpack(gameDeb);
    std::string desktop = root + "/usr/share/applications/org.wumplet.game.desktop";
    Result entry = RunShell("desktop-file-validate \"$1\"", {desktop});
    EXPECT_EQ(entry.status, 0);
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(entry.out + entry.err, "");
    EXPECT_EQ(DesktopEntryValue(desktop, "Categories"), "Game;ArcadeGame;");
    EXPECT_EQ(DesktopEntryValue(desktop, "Icon"), "wumplet");

    for (const char* size : IconSizes) {
        Picture icon = ReadPicture(root + "/usr/share/icons/hicolor/" + size + "x" + size + "/apps/wumplet.png");
        // The picture itself is measured: the file under 48x48 must really be 48 by 48, whatever
        // its folder says.
        EXPECT_EQ(std::to_string(icon.w), size);
        EXPECT_EQ(std::to_string(icon.h), size);
    }

    std::string metainfo = root + "/usr/share/metainfo/org.wumplet.game.metainfo.xml";
    // Without network access the result can't depend on whether the linked pages and pictures are
    // reachable.
    Result appstream = RunShell("appstreamcli validate --no-net \"$1\"", {metainfo});
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;
    std::string xml = ReadFile(metainfo);
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">org.wumplet.game.desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<screenshot type=\"default\">"), std::string::npos);
    // The closing quote is part of the search, so a longer version that merely begins with this
    // one doesn't match.
    EXPECT_NE(xml.find(std::string("<release version=\"") + WUMPLET_VERSION_FOR_TESTS + "\""), std::string::npos);
    EXPECT_TRUE(FileExists(root + "/usr/share/man/man6/wumplet.6.gz"));
    RemoveTree(root);
}

TEST_F(PackageTest, ServerUnitRunsTheServerUnprivilegedAndIsLeftDisabled)
{
    std::string root = Unpack(scoresDeb);
    std::string unit = root + "/usr/lib/systemd/system/wumplet-scores.service";
    std::string text = ReadFile(unit);
    ASSERT_FALSE(text.empty()) << "no unit file in the package";
    // Each text carries its newlines on both sides and so matches a whole line only. A
    // commented-out setting, or an ExecStart with one more option, counts as missing.
    for (const char* line : {"\nDynamicUser=yes\n", "\nStateDirectory=wumplet-scores\n",
                             // Only verified runs rank.
                             "\nExecStart=/usr/sbin/wumplet-scores --db /var/lib/wumplet-scores/scores.sqlite\n",
                             "\nNoNewPrivileges=yes\n", "\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "missing:" << line;
    EXPECT_EQ(text.find("\nUser=root"), std::string::npos);
    // Nothing enables it: no maintainer script starts or enables the service.
    Result scripts = RunShell("dpkg-deb -I \"$1\"", {scoresDeb});
    // dpkg-deb -I lists the control files by name, so a postinst script in the package would
    // appear in this output.
    EXPECT_EQ(scripts.out.find("postinst"), std::string::npos) << scripts.out;

    // The packaged program itself serves: started as the unit would, but on a loopback port.
    std::string db = root + "/scores.sqlite";
    // Port 0 lets the system pick a free port, so a server already running on the machine can't
    // collide with this one. The database lies in the unpacked folder and goes away with it.
    Process server = Spawn({root + "/usr/sbin/wumplet-scores", "--listen", "127.0.0.1:0", "--db", db}, {});
    EXPECT_TRUE(WaitFor([&] { return server.Out().find("127.0.0.1:") != std::string::npos; }, 20000))
        << server.Out() << server.Err();
    server.Kill(SIGTERM);
    ASSERT_TRUE(server.Wait(20000));
    // SIGTERM is how systemd stops a service by default. The server has to turn it into an
    // ordinary exit with status 0; the exit status is read only after Wait has succeeded.
    EXPECT_EQ(server.exitStatus, 0) << server.Err();
    EXPECT_TRUE(FileExists(db));
    RemoveTree(root);
}

// The framework's development package: what a game builds against, lintian without an error or a
// warning, and a library that still carries the symbols a game links.
TEST_F(PackageTest, DevelopmentPackageHoldsTheFrameworkForOtherGames)
{
    ASSERT_TRUE(FileExists(devDeb)) << devDeb << "\n" << cpackLog;
    EXPECT_EQ(Field(devDeb, "Package"), "libzarnframe-dev");
    EXPECT_EQ(Field(devDeb, "Section"), "libdevel");
    std::set<std::string> depends = DependedPackages(Field(devDeb, "Depends"));
    for (const char* pkg : {"libglfw3-dev", "libgl-dev", "libopenal-dev", "liblodepng-dev", "libstb-dev"})
        EXPECT_TRUE(depends.count(pkg)) << pkg;

    // This is the library folder's name, such as x86_64-linux-gnu, and not the "amd64" form used
    // in the package file names.
    std::string arch = Trim(RunShell("dpkg-architecture -qDEB_HOST_MULTIARCH").out);
    std::string root = Unpack(devDeb), lib = root + "/usr/lib/" + arch;
    for (const std::string& path :
         {root + "/usr/include/ZARNFrame/ZARNCore.h", root + "/usr/include/ZARNFrame/ZARNVirtualKeys.h",
          lib + "/libzarnframe.a", lib + "/cmake/ZARNFrame/ZARNFrameConfig.cmake",
          lib + "/cmake/ZARNFrame/ZARNFrameConfigVersion.cmake", lib + "/cmake/ZARNFrame/ZARNFrameTargets.cmake",
          lib + "/pkgconfig/zarnframe.pc", root + "/usr/share/doc/libzarnframe-dev/copyright",
          root + "/usr/share/doc/libzarnframe-dev/changelog.gz",
          root + "/usr/share/doc/libzarnframe-dev/html/classZARNCore.html"})
        EXPECT_TRUE(FileExists(path)) << path << " missing from\n" << ListTree(root);
    EXPECT_FALSE(FileExists(root + "/usr/include/ZARNFrame/ZARN_glfw3.h"));
    Result symbols = RunShell("nm -C --defined-only \"$1\" | grep -c ' T ZARNCore::'", {lib + "/libzarnframe.a"});
    // grep -c prints the number of defined global functions of the class, and atoi reads it. A
    // stripped archive would give 0.
    EXPECT_GT(atoi(symbols.out.c_str()), 200) << "the packaged library lost the framework's functions";
    Result pc = RunShell("PKG_CONFIG_PATH=\"$1\" pkg-config --cflags --libs zarnframe", {lib + "/pkgconfig"});
    EXPECT_EQ(pc.status, 0) << pc.err;
    EXPECT_NE(pc.out.find("-lzarnframe"), std::string::npos) << pc.out;
    // The file finds its prefix from where it lies: unpacked anywhere, it names that place.
    Result inc = RunShell("PKG_CONFIG_PATH=\"$1\" && export PKG_CONFIG_PATH && "
                       "cd \"$(pkg-config --variable=includedir zarnframe)\" && pwd -P",
                       {lib + "/pkgconfig"});
    char want[PATH_MAX];
    // The shell printed its folder with pwd -P, which resolves symbolic links. The expected path
    // is resolved too, or a temporary folder behind a link would compare as different.
    ASSERT_NE(realpath((root + "/usr/include/ZARNFrame").c_str(), want), nullptr);
    EXPECT_EQ(Trim(inc.out), want) << inc.err;
    RemoveTree(root);

    Result r = RunShell("lintian --tag-display-limit 0 \"$1\"", {devDeb}, {}, 600000);
    std::string complaints;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
    EXPECT_EQ(complaints, "") << r.out << r.err;
    EXPECT_NE(r.status, -1) << "lintian did not finish: " << r.err;
}

// Only one test at a time may install the packages on a machine.
class DpkgLock {
public:
    DpkgLock() : fd_(open("/tmp/wumplet-package-test.lock", O_CREAT | O_RDWR, 0600))
    {
        // The lock is tried without blocking and polled, which bounds the wait. If the file could
        // not be opened, flock is never called and held_ is false, so callers must check Held().
        held_ = fd_ >= 0 && WaitFor([&] { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }, 300000);
    }
    ~DpkgLock()
    {
        // Closing the descriptor gives up the lock. The file stays in /tmp, which does no harm:
        // the lock belongs to the open file, not to the file's existence.
        if (fd_ >= 0) close(fd_);
    }
    bool Held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// dpkg refuses while another dpkg or apt holds its own lock; that is waited out, boundedly.
Result Dpkg(const std::vector<std::string>& args)
{
    Result r;
    for (int attempt = 0; attempt < 60; attempt++) {
        r = RunShell("dpkg \"$@\"", args);
        // Only a failure whose error text mentions a lock is retried, up to 60 times with 2
        // seconds between, so about two minutes of pauses. Any other failure returns at once, and
        // the caller judges the last result.
        if (r.status == 0 || r.err.find("lock") == std::string::npos) break;
        sleep(2);
    }
    return r;
}

TEST_F(PackageTest, InstalledGameStartsFromItsMenuEntryAndRemovalLeavesOnlyThePlayersFiles)
{
    ASSERT_TRUE(HaveDisplay());
    const bool asRoot = geteuid() == 0;
    // Taken before the packages are installed and held to the end of the test, so the removal is
    // covered too. It is taken in the unpacked case as well.
    DpkgLock lock;
    ASSERT_TRUE(lock.Held());
    std::string root;  // where /usr of the package is: "" when installed for real
    std::string unpacked;
    if (asRoot) {
        Result install = Dpkg({"-i", gameDeb, scoresDeb});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    } else {
        unpacked = root = Unpack(gameDeb);
    }
    if (asRoot) {
        // Installed, the unit names a program and a manual page that exist, in a syntax systemd takes.
        Result verify = RunShell("systemd-analyze verify /usr/lib/systemd/system/wumplet-scores.service");
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        EXPECT_EQ(verify.out + verify.err, "");
    }
    std::string shared = root + "/usr/share/games/wumplet";
    // Listed before the game starts and compared after it exits, to show that playing adds nothing
    // to the installation.
    std::string before = ListTree(shared) + ListTree(root + "/usr/games");

    std::string work = MakeTempDir("wumplet-player");
    std::string home = work + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    std::string exec = DesktopEntryValue(root + "/usr/share/applications/org.wumplet.game.desktop", "Exec");
    ASSERT_FALSE(exec.empty());
    // The entry's command goes through a shell with the package's games folder first in PATH, so a
    // bare program name is found there before any other. The null driver lets OpenAL Soft run
    // without a sound device.
    Process game = Spawn({"/bin/sh", "-c", exec},
                         {"HOME=" + home, "XDG_DATA_HOME", "PATH=" + root + "/usr/games:/usr/bin:/bin",
                          "ALSOFT_DRIVERS=null"},
                         home);
    unsigned long win = FocusGameWindow("Wumplet", 20000);
    ASSERT_NE(win, 0u) << "Exec=" << exec << "\n" << game.Out() << game.Err();
    EXPECT_EQ(GameIconMismatch(win, shared + "/Data/4127"), "");
    // The XDG default for user data, below the fresh home.
    std::string own = home + "/.local/share/wumplet";
    ASSERT_TRUE(WaitFor([&] { return FileExists(own + "/Settings.sav"); }, 20000)) << game.Out();
    usleep(4000 * 1000);  // the loader finishes and the launch save completes
    std::string shot = TakeScreenshot(win, own);
    ASSERT_FALSE(shot.empty()) << "no screenshot in " << own;
    // A blank or single-colour window would also produce a screenshot; the number of colours tells
    // a drawn page from an empty one.
    EXPECT_GT(DistinctColours(ReadPicture(shot)), 20u) << "the title page is drawn from the shared data";
    ASSERT_TRUE(SendCloseRequest(FindWindow("Wumplet", 2000)));
    ASSERT_TRUE(game.Wait(20000));
    EXPECT_EQ(game.exitStatus, 0) << game.Err();
    // Listed only after the game has exited, so its files are final. The same listing is compared
    // again once the package is gone.
    std::string playerFiles = ListTree(own);
    for (const char* name : {"./Settings.sav", "./Save_4127_Wumplet.sav", "./Screenshot_4127_"})
        EXPECT_NE(playerFiles.find(name), std::string::npos) << name << " missing from\n" << playerFiles;
    EXPECT_EQ(ListTree(shared) + ListTree(root + "/usr/games"), before) << "the game wrote into its installation";

    if (asRoot) {
        Result remove = Dpkg({"-r", "wumplet", "wumplet-scores"});
        EXPECT_EQ(remove.status, 0) << remove.out << remove.err;
        for (const char* pkg : {"wumplet", "wumplet-scores"}) {
            Result state = RunShell("dpkg-query -W -f='${db:Status-Status}' \"$1\" 2>/dev/null", {pkg});
            // dpkg-query fails for a package it doesn't know, which is fine here. A removed
            // package with configuration files left would report "config-files" and fail the test.
            EXPECT_TRUE(state.status != 0 || state.out == "not-installed") << pkg << ": " << state.out;
        }
        std::string left;
        for (const std::string& deb : {gameDeb, scoresDeb})
            for (const std::string& path : Lines(RunShell("dpkg-deb --fsys-tarfile \"$1\" | tar -t | grep -v '/$'", {deb}).out))
                if (FileExists(path.substr(1))) left += path + "\n";
        EXPECT_EQ(left, "") << "removal left these behind";
        // Folders were filtered out above, so the game's own one needs this separate check.
        EXPECT_FALSE(FileExists("/usr/share/games/wumplet")) << "the shared data folder is left behind";
    } else {
        RemoveTree(unpacked);
    }
    EXPECT_EQ(ListTree(own), playerFiles) << "the player's own files stay";
    RemoveTree(work);
}

}  // namespace

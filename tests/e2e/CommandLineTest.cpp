// The real programs, the one in the build folder and the installed build, answer --help and
// --version and refuse a mistaken command line without ever opening a window: they run here with
// no display at all, where starting the game would fail with status 1.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

using Outcome = ShellResult;

Outcome RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {"DISPLAY", "WAYLAND_DISPLAY", "ALSOFT_DRIVERS=null"}, 20000);
}

class CommandLineTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Program() { return BinaryDir() + "/" + GetParam(); }
};

TEST_P(CommandLineTest, HelpAndVersionAnswerAndExitWithoutAWindow)
{
    for (const char* option : {"--help", "-h"}) {
        Outcome r = RunWithoutDisplay(Program(), {option});
        EXPECT_EQ(r.status, 0) << option << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.rfind("Usage: wumplet [--help | --version | --verify FILE | --watch FILE]\n", 0), 0u) << option << "\n" << r.out;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.out.find("ZARNFrame"), std::string::npos) << "the framework started: " << r.out;
    }
    Outcome v = RunWithoutDisplay(Program(), {"--version"});
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, std::string("Wumplet ") + WUMPLET_VERSION_FOR_TESTS + "\n");
    EXPECT_EQ(v.err, "");
}

TEST_P(CommandLineTest, AMistakeGivesTheUsageOnStandardErrorAndStatusTwo)
{
    for (const char* arg : {"--bogus", "--help=1", "somefile"}) {
        Outcome r = RunWithoutDisplay(Program(), {arg});
        EXPECT_EQ(r.status, 2) << arg << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << arg;
        EXPECT_NE(r.err.find(std::string("'") + arg + "'\nUsage: wumplet [--help | --version | --verify FILE | --watch FILE]\n"), std::string::npos)
            << arg << "\n" << r.err;
    }
}

// The game looks for its data before anything else, so each program runs here where its data is:
// the build folder's beside itself, the installed one in a prefix with the shared data folder.
TEST_P(CommandLineTest, WithoutArgumentsItStartsTheGameWhichNeedsADisplay)
{
    std::string program = Program(), prefix;
    if (std::string(GetParam()) == "installed/wumplet") {
        prefix = MakeTempDir("prefix");
        ASSERT_FALSE(prefix.empty());
        program = prefix + "/games/wumplet";
        std::string cmd = "mkdir -p '" + prefix + "/games' '" + prefix + "/share/games/wumplet' && cp '" + Program() +
                          "' '" + program + "' && ln -s '" + SourceDir() + "/Data' '" + prefix +
                          "/share/games/wumplet/Data'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    Outcome r = RunWithoutDisplay(program, {});
    if (!prefix.empty()) RemoveTree(prefix);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("ZARNFrame - v0.95"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no display could be opened"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest, ::testing::Values("wumplet", "installed/wumplet"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "BuildFolder" : "Installed");
                         });

}  // namespace

// The command line the program answers before start-up: which action each argument list asks
// for, and what each action prints where, with which exit status.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes the arguments a user would type after the program's name. With none, the parser still sees
// a count of 1.
CommandLine Parse(std::vector<const char*> args)
{
    // Argument 0 is the program's name, as in main. Unlike main's argv, this array has no null
    // pointer after its last element, so the parser must go by the count it is given.
    args.insert(args.begin(), "wumplet");
    return ParseCommandLine((int)args.size(), args.data());
}

// Runs AnswerCommandLine into two memory streams.
struct Answer {
    // 0 after help or version, 1 for a run file that cannot be read, 2 for a mistaken command
    // line, and -1 when the game is to start.
    int status;
    std::string out, err;
};

Answer AnswerOf(const CommandLine& line)
{
    char *outBuf = nullptr, *errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    Answer a;
    a.status = AnswerCommandLine(line, out, err);
    // open_memstream sets the buffer pointer and length reliably only on a flush or close, so both
    // streams are closed before either buffer is read.
    fclose(out);
    fclose(err);
    a.out.assign(outBuf, outLen);
    a.err.assign(errBuf, errLen);
    // The buffers were allocated by open_memstream and belong to the caller. They are freed only
    // after their text has been copied into the answer.
    free(outBuf);
    free(errBuf);
    return a;
}

TEST(CommandLineTest, TheFirstArgumentDecides)
{
    struct Row {
        std::vector<const char*> args;
        StartAction action;
        // The argument that was turned down, or "" when none was. The row with an empty argument
        // also expects "", so only the action tells that refusal from an accepted line.
        const char* refused;
    } rows[] = {
        {{}, StartAction::Play, ""},
        {{"--help"}, StartAction::Help, ""},
        {{"-h"}, StartAction::Help, ""},
        {{"--version"}, StartAction::Version, ""},
        {{"--help", "--bogus"}, StartAction::Help, ""},         // answered before the mistake is seen
        {{"--version", "--help"}, StartAction::Version, ""},
        {{"--bogus"}, StartAction::Refuse, "--bogus"},
        {{"--bogus", "--help"}, StartAction::Refuse, "--bogus"},
        {{"--HELP"}, StartAction::Refuse, "--HELP"},           // options are case-sensitive
        {{"--help=yes"}, StartAction::Refuse, "--help=yes"},   // no option takes a value
        {{"-v"}, StartAction::Refuse, "-v"},
        {{"--"}, StartAction::Refuse, "--"},
        {{""}, StartAction::Refuse, ""},                       // an empty argument is still an argument
        {{"level3"}, StartAction::Refuse, "level3"},           // the game takes no file or name
    };
    for (const Row& r : rows) {
        // The row for a plain start has no args[0] to read, so it gets a label of its own.
        std::string label = r.args.empty() ? "(none)" : r.args[0];
        CommandLine line = Parse(r.args);
        EXPECT_EQ(line.action, r.action) << label;
        EXPECT_EQ(line.refused, r.refused) << label;
    }
}

TEST(CommandLineTest, VerifyAndWatchTakeTheRunFileThatFollows)
{
    struct Row {
        std::vector<const char*> args;
        StartAction action;
        const char* file;
        // When the file name is missing or empty, this is the option that lacked it, not the empty
        // name. Arguments after the file are not looked at: "--help" in the second row changes
        // nothing.
        const char* refused;
    } rows[] = {
        {{"--verify", "best.run"}, StartAction::Verify, "best.run", ""},
        {{"--watch", "best.run", "--help"}, StartAction::Watch, "best.run", ""},
        {{"--verify"}, StartAction::Refuse, "", "--verify"},
        {{"--watch", ""}, StartAction::Refuse, "", "--watch"},
    };
    for (const Row& r : rows) {
        CommandLine line = Parse(r.args);
        EXPECT_EQ(line.action, r.action) << r.args[0];
        EXPECT_EQ(line.file, r.file) << r.args[0];
        EXPECT_EQ(line.refused, r.refused) << r.args[0];
    }
    Answer missing = AnswerOf(Parse({"--verify"}));
    EXPECT_EQ(missing.status, 2);
    // rfind with position 0 can match only at the start, so this is a prefix test and the text
    // after the first line is left open.
    EXPECT_EQ(missing.err.rfind("wumplet: a run file is needed after '--verify'\n", 0), 0u) << missing.err;
    Answer unreadable = AnswerOf(Parse({"--verify", "/nonexistent/run"}));
    // Status 1 sets a run that was refused apart from a mistyped command, which gives 2. The
    // message is compared whole, so no usage text may follow it.
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "wumplet: /nonexistent/run: refused: cannot be read\n");
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputAndSucceed)
{
    Answer help = AnswerOf(Parse({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText());
    EXPECT_EQ(help.out.rfind("Usage: wumplet [--help | --version | --verify FILE | --watch FILE]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    Answer version = AnswerOf(Parse({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("Wumplet ") + WUMPLET_VERSION_FOR_TESTS + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLineTest, MistakesGoToStandardErrorWithTheUsageAndStatusTwo)
{
    struct Row {
        const char* arg;
        // A dash with something after it is reported as an unknown option, while a lone "-" is an
        // unexpected argument, just like a plain word.
        const char* first;  // the line before the usage
    } rows[] = {
        {"--bogus", "wumplet: unknown option '--bogus'\n"},
        {"-x", "wumplet: unknown option '-x'\n"},
        {"level3", "wumplet: unexpected argument 'level3'\n"},
        {"-", "wumplet: unexpected argument '-'\n"},
    };
    for (const Row& r : rows) {
        Answer a = AnswerOf(Parse({r.arg}));
        EXPECT_EQ(a.status, 2) << r.arg;
        EXPECT_EQ(a.out, "") << r.arg;
        EXPECT_EQ(a.err, std::string(r.first) + UsageText()) << r.arg;
    }
}

TEST(CommandLineTest, PlayingPrintsNothingAndLetsTheGameStart)
{
    Answer a = AnswerOf(Parse({}));
    // Not an exit status: -1 tells the caller that nothing was answered and start-up goes on.
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.out + a.err, "");
}

}  // namespace

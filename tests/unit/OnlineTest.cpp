// OnlineTest.cpp: score submission and the reading of the online table, against a real socket.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "ZARNScramble.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char* const Keyword = "WumpletZarnFrameScrambleKeyword-2026-RingOfColumnsJumpKick";
const char* const NameAlphabet = " -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string Head = "HTTP/1.1 200 OK\r\n\r\n";

void SetName(const std::string& name)
{
    for (int s = 0; s < 12; s++) {
        char c = s < (int)name.size() ? name[s] : ' ';
        int code = (int)(strchr(NameAlphabet, c) - NameAlphabet);
        int& cell = ThisGame.Settings[SettingName + s / 2];
        cell = s % 2 ? (cell & 63) | (code << 8) : (cell & ~63) | code;
    }
}

// The server's view of a request: the payload after "&Score=", marker words undone, unscrambled.
std::string PayloadOf(const std::string& request, int game)
{
    static const char chars[] = "&\\'`\"/>#^{}<|%?+$, ";
    static const char letters[] = "ABCDEFGHIJKLMPQRSTU";
    size_t from = request.find("&Score=") + 7;
    std::string escaped = request.substr(from, request.find(" HTTP/1.1") - from), scrambled;
    for (size_t i = 0; i < escaped.size(); i++) {
        const char* at = i + 4 < escaped.size() && escaped[i] == '*' ? strchr(letters, escaped[i + 2]) : nullptr;
        if (at && *at && escaped.compare(i, 2, "*!") == 0 && escaped.compare(i + 3, 2, "!*") == 0) {
            scrambled += chars[at - letters];
            i += 4;
        } else {
            scrambled += escaped[i];
        }
    }
    signed char table[64] = {};
    ZARNScramble::BuildTable(table, Keyword, game);
    return ZARNScramble::Unscramble(table, scrambled);
}

// A reply block for boards 1..3; `names[b]` and `scores[b]` fill board b's five places.
std::string Board(const std::string& marker, const std::string& name, int score)
{
    std::string s = marker + "{x{";
    for (int k = 0; k < 5; k++) s += name + std::to_string(k) + "{" + std::to_string(score - k) + "{1{0{";
    return s;
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(ThisGame.Settings, 0, sizeof ThisGame.Settings);
        memset(ThisGame.LocalScores, 0, sizeof ThisGame.LocalScores);
        memset(ThisGame.OnlineScores, 0, sizeof ThisGame.OnlineScores);
        memset(ThisGame.OnlineNames, 0, sizeof ThisGame.OnlineNames);
        ThisGame.OnlineReady = 0;
        ThisGame.GameNum = 4127;
        ThisGame.GameVersion = 1;
        ThisGame.BoardCount = 3;
        ThisGame.SetKeyword(Keyword);
        MyGame::ScoreHost = "127.0.0.1";
        ThisGame.Settings[SettingIdDate] = ThisGame.SixDigitString("ABCDEF");
        ThisGame.Settings[SettingIdTime] = ThisGame.SixDigitString("G");
    }
    void TearDown() override { URLPort = 80; }
    // One submission against a server answering `reply`; returns the request it received.
    std::string Send(const std::string& reply)
    {
        LoopbackServer server({reply});
        URLPort = server.Port();
        ThisGame.SendScores(0);
        return server.Finish();
    }
};

TEST_F(OnlineTest, NoNameSendsNothing)
{
    ThisGame.OnlineReady = 1;
    testing::internal::CaptureStdout();
    std::string request = Send(Head + "[-\r\nData-]" + Board("OnlineScores", "N", 90) + "[-\r\nEnd-]");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(request, "");
    EXPECT_EQ(ThisGame.OnlineReady, 0);
    EXPECT_EQ(out.find("Sending Highscores"), std::string::npos);
}

TEST_F(OnlineTest, ExamplePayloadByteForByte)
{
    SetName("BOB");
    ThisGame.GameNum = 12;
    ThisGame.SetKeyword(Keyword);
    int* L = ThisGame.LocalScores;
    L[20] = 500, L[25] = 120, L[40] = 0, L[45] = 0, L[60] = 90, L[65] = 0;
    const std::string example = "ABCDEFG{BOB         {0012{0001{0000{500{120{0{0{90{1{ZARN{";
    EXPECT_EQ(ThisGame.ScorePayload(0), example);
    testing::internal::CaptureStdout();
    std::string request = Send(Head);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(request.rfind("GET /Scores.php?Game=0012&Score=", 0), 0u) << request;
    EXPECT_EQ(PayloadOf(request, 12), example);
    EXPECT_NE(out.find("> Sending Highscores\n"), std::string::npos) << out;
}

TEST_F(OnlineTest, BoardPairs)
{
    SetName("A");
    struct Row {
        int best, last;
        const char* sent;
    };
    const Row rows[] = {{250, 0, "250{1{"}, {0, 0, "0{0{"}, {250, 7, "250{7{"}, {0, 5, "0{5{"}};
    for (const Row& r : rows) {
        ThisGame.LocalScores[40] = r.best;
        ThisGame.LocalScores[45] = r.last;
        std::string p = ThisGame.ScorePayload(0);
        EXPECT_NE(p.find("{0000{0{0{" + std::string(r.sent) + "0{0{ZARN{"), std::string::npos)
            << r.best << "/" << r.last << " gave " << p;
    }
}

TEST_F(OnlineTest, ReadsTheTable)
{
    SetName("A");
    Send(Head + "[-\r\nData-]" + Board("OnlineScores", "Ann", 900) + Board("OnlineScores", "Bob", 800) +
         Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]");
    ASSERT_EQ(ThisGame.OnlineReady, 1);
    for (int b = 1; b <= 3; b++) {
        const char* names[] = {"", "Ann", "Bob", "Cy"};
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(std::string(ThisGame.OnlineNames[BoardSlots * b + k]), names[b] + std::to_string(k)) << b << "/" << k;
            EXPECT_EQ(ThisGame.OnlineScores[BoardSlots * b + k], 1000 - 100 * b - k) << b << "/" << k;
        }
    }
    // A failed exchange after a good one shows the earlier table again.
    URLPort = LoopbackServer::ClosedPort();
    testing::internal::CaptureStdout();
    ThisGame.SendScores(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThisGame.OnlineReady, 1);
    EXPECT_EQ(ThisGame.OnlineScores[20], 900);
}

// Replies arrive in pieces over real networks. A whole reply read piece by piece gives the whole
// table; a reply cut short (the server closes halfway) gives no table at all, never part of one.
TEST_F(OnlineTest, RepliesInPiecesGiveTheWholeTableOrNone)
{
    std::string reply = Head + "[-\r\nData-]" + Board("OnlineScores", "Ann", 900) + Board("OnlineScores", "Bob", 800) +
                        Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]";
    struct Row {
        const char* what;
        std::string sent;
        int ready;
        int hardBest;      // OnlineScores of board 3's first place afterwards
        const char* hardName;
    } rows[] = {
        {"whole, 3-byte pieces", reply, 1, 700, "Cy0"},
        {"cut in half", reply.substr(0, reply.size() / 2), 0, 5, "Kept"},
        {"cut just before the end marker ends", reply.substr(0, reply.size() - 1), 0, 5, "Kept"},
    };
    SetName("A");
    for (const Row& r : rows) {
        ThisGame.OnlineReady = 1;
        ThisGame.OnlineScores[60] = 5;
        strcpy(ThisGame.OnlineNames[60], "Kept");
        LoopbackServer server(r.sent, 3, 1);
        URLPort = server.Port();
        ThisGame.SendScores(0);
        server.Finish();
        EXPECT_EQ(ThisGame.OnlineReady, r.ready) << r.what;
        EXPECT_EQ(ThisGame.OnlineScores[60], r.hardBest) << r.what;
        EXPECT_STREQ(ThisGame.OnlineNames[60], r.hardName) << r.what;
        EXPECT_FALSE(server.ClientLeftEarly()) << r.what;
    }
}

TEST_F(OnlineTest, ShortReplyLeavesTheTablesButNotReady)
{
    SetName("A");
    ThisGame.OnlineScores[20] = 77;
    strcpy(ThisGame.OnlineNames[20], "Kept");
    ThisGame.OnlineReady = 1;
    Send(Head + "[-\r\nData-]OnlineScor[-\r\nEnd-]");  // ten characters
    EXPECT_EQ(ThisGame.OnlineReady, 0);
    EXPECT_EQ(ThisGame.OnlineScores[20], 77);
    EXPECT_STREQ(ThisGame.OnlineNames[20], "Kept");
}

TEST_F(OnlineTest, LongNamesAreCutAndWrongBoardsKept)
{
    SetName("A");
    ThisGame.OnlineScores[40] = 55;
    strcpy(ThisGame.OnlineNames[40], "Old");
    Send(Head + "[-\r\nData-]" + Board("OnlineScores", "ABCDEFGHIJKLMNOP", 900) +
         Board("OnlineScorez", "Bob", 800) + Board("OnlineScores", "Cy", 700) + "[-\r\nEnd-]");
    EXPECT_EQ(ThisGame.OnlineReady, 1);
    EXPECT_STREQ(ThisGame.OnlineNames[20], "ABCDEFGHIJKL");
    EXPECT_EQ(ThisGame.OnlineNames[20][12], 0);
    EXPECT_EQ(ThisGame.OnlineScores[40], 55);
    EXPECT_STREQ(ThisGame.OnlineNames[40], "Old");
    EXPECT_STREQ(ThisGame.OnlineNames[60], "Cy0");
}

}  // namespace

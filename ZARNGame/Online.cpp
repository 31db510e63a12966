// Online.cpp: score submission, which is also the fetch of the online table.
//
// One exchange sends the identity, the name and the best and latest score of each board, scrambled,
// and reads back the best five of all players for each board. It runs on the framework's worker
// thread; what the reply changes happens at the first update after it arrived, in the order asked.
#include "MyGame.h"
#include "BuildConfig.h"

#include <cstring>

std::string MyGame::ScoreHost = WUMPLET_SCORE_HOST;

static const int FieldsPerBoard = 22;
static const int LastBoard = MyGame::ScoreSlots / BoardSlots - 1;

// Boards the submission may touch: never past the last board of the tables.
static int BoardsToSend(int boardCount)
{
    if (boardCount < 0) return 0;
    return boardCount > LastBoard ? LastBoard : boardCount;
}

std::string MyGame::ScorePayload(int argument)
{
    std::string payload = Strip(
        SixDigitString(Settings[SettingIdDate], Settings[SettingIdTime], Settings[SettingIdNoise]));
    payload += "{" + ShowName() + "{";
    payload += fstr("%04d{%04d{%04d{", GameNum, GameVersion, argument);
    for (int b = 1; b <= BoardsToSend(BoardCount); b++) {
        int best = LocalScores[BoardSlots * b + BestFirst];
        int last = LocalScores[BoardSlots * b + RecentFirst];
        // A played board never reports a latest score of 0, which the table would read as unplayed.
        if (last == 0 && best > 0) last = 1;
        payload += fstr("%d{%d{", best, last);
    }
    payload += "ZARN{";
    return payload;
}

void MyGame::ReadOnlineTable(const std::string& reply)
{
    if (reply.size() <= 10) return;
    for (int j = 0; j < BoardsToSend(BoardCount); j++) {
        int first = FieldsPerBoard * j;
        if (Split(reply, '{', first + 1) != "OnlineScores") continue;
        OnlineReady = 1;
        for (int k = 0; k < 5; k++) {
            int entry = BoardSlots * (j + 1) + k;
            std::string name = Split(reply, '{', first + 4 * k + 3);
            memset(OnlineNames[entry], 0, 12);
            memcpy(OnlineNames[entry], name.data(), name.size() < 12 ? name.size() : 12);
            OnlineScores[entry] = StrToInt(Split(reply, '{', first + 4 * k + 4));
        }
    }
}

// The payload is taken now, from the scores as they are; a newer submission still waiting for its
// turn replaces this one, since the server needs only the newest best of the boards. An exchange
// that fails leaves the online table hidden ("not ready"), never the earlier table shown as new.
void MyGame::SendScores(int argument)
{
    if (ShowName() == "Enter Your Name") {
        GetURLLater("", "", "", "", [this](const std::function<std::string()>&) { OnlineReady = 0; });
        return;
    }
    std::string scrambled = ScrambleTxt(ScorePayload(argument));
    std::string path = fstr("Scores.php?Game=%04d&Score=", GameNum);
    bool queued = GetURLLater(ScoreHost, path, scrambled, ScoreHost + "/" + path,
                              [this](const std::function<std::string()>& take) {
                                  OnlineReady = 0;
                                  Debuglog("Sending Highscores");
                                  ReadOnlineTable(take());
                              });
    if (!queued) OnlineReady = 0;
}

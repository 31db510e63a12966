// Submission.h: reading one score submission from a raw request target, and the reply text.
//
// Everything here is pure text work, so the checks can be tested without a socket or a database.
#pragma once

#include <string>

namespace Scores {

const int Boards = 3;
const int TopCount = 5;

struct Submission {
    std::string identity;     // 1..18 letters A..Z
    std::string name;         // exactly 12 characters of the name alphabet
    int version = 0;
    int argument = 0;
    int best[Boards] = {};
    int last[Boards] = {};
};

struct Keying {
    int gameNumber = 0;
    signed char table[64] = {};
};

// Builds the unscrambling table; false when the keyword is empty or the game number below 1.
bool MakeKeying(Keying& keying, const std::string& keyword, int gameNumber);

// Replaces each marker word "*!X!*" by its character; everything else is kept as it is.
std::string UndoMarkers(const std::string& escaped);

// Reads a raw request target "/Scores.php?Game=NNNN&Score=<payload>". On failure `reason` says why
// in a few words (never echoing the request) and `out` is left as it was.
bool ReadSubmission(const std::string& target, const Keying& keying, Submission& out, std::string& reason);

// Checks the unscrambled payload field by field.
bool ParsePayload(const std::string& payload, int gameNumber, Submission& out, std::string& reason);

struct Entry {
    std::string name;         // empty for an unfilled place
    int score = 0;
    bool own = false;         // the entry belongs to the identity that asked
};

// The text between the markers, with the markers: per board "OnlineScores", the board number,
// then five entries of name, score, place and whether it is the asker's own.
std::string FormatReply(const Entry tables[Boards][TopCount]);

}  // namespace Scores

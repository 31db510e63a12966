// ScoreBoards.h: the layout of LocalScores and OnlineScores. Board b starts at slot BoardSlots * b;
// boards 1..3 belong to the difficulties of the same numbers. The score file and the server's
// payload carry this layout, so it never changes.
#pragma once

const int BoardSlots = 20;
const int BestFirst = 0, BestCount = 5;        // the best five, highest first
const int RecentFirst = 5, RecentCount = 5;    // the last five, newest first

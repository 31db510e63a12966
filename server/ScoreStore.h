// ScoreStore.h: the score table in SQLite, one row per installation identity and board.
//
// Writes go through one connection under a lock; each serving thread reads through its own
// connection, which WAL mode lets run beside the writer.
#pragma once

#include "Submission.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace Scores {

class ScoreStore {
public:
    ~ScoreStore();
    // Opens (creating if needed) the database; false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    void Close();
    // Stores one submission in one transaction: the name follows it, the best only rises.
    bool Record(const Submission& s, std::string& error);
    // The best five of each board, ties to the one that reached its score first.
    bool TopFive(const std::string& asker, Entry tables[Boards][TopCount], std::string& error);

private:
    void Checkpoints();

    std::string path_;
    sqlite3* writer_ = nullptr;
    sqlite3_stmt* nextOrder_ = nullptr;  // prepared once, kept with the writer
    sqlite3_stmt* upsert_ = nullptr;
    std::mutex writeLock_;
    // Checkpoints (the only step that waits for the disk) run on their own thread, so a write
    // never stalls the requests queued behind it.
    std::thread checkpointer_;
    std::mutex checkpointLock_;
    std::condition_variable checkpointWake_;
    bool closing_ = false;
};

}  // namespace Scores

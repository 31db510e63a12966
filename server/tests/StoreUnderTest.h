// StoreUnderTest.h: where a server test keeps its scores: a fresh SQLite file, or a fresh database
// in a private PostgreSQL cluster that this test process starts in a temporary folder (as the
// `postgres` user when the tests run as root, since the cluster refuses root) and stops at exit.
// Every server test runs once per kind, so both stores answer to the same checks.
#pragma once

#include <string>
#include <vector>

// A port on 127.0.0.1 that was free a moment ago (0 when none could be had).
int FreeLoopbackPort();

class StoreUnderTest {
public:
    static std::vector<std::string> Kinds();  // "sqlite", and "postgresql" when the server has it

    bool Create(const std::string& kind);     // false with Problem() set
    void Remove();
    const std::string& Location() const { return location_; }  // what --db takes
    const std::string& Problem() const { return problem_; }
    bool IsPostgres() const { return kind_ == "postgresql"; }

    // Runs one statement and returns the first column of every row, one per line ("" on failure,
    // with Problem() set). Tests read the stored rows through this, never through the server.
    std::string Query(const std::string& sql);
    // The single number a COUNT(*) query gives, -1 on failure.
    int Count(const std::string& sql);
    // Runs statements that change the database (false with Problem() set).
    bool Execute(const std::string& sql);
    // PostgreSQL only: every process of the private cluster killed with SIGKILL, then the cluster
    // started again on the same data (false with Problem() set).
    bool CrashDatabase();
    bool RestartDatabase();
    // PostgreSQL only: every process of the cluster stopped (SIGSTOP) or let go on (SIGCONT), as a
    // database host that vanishes behaves: connections stay open and nothing answers.
    bool FreezeDatabase(bool frozen);
    // PostgreSQL only: the cluster shut down the ordinary way (pg_ctl's fast mode).
    bool StopDatabase();

private:
    std::string kind_, dir_, location_, problem_;
};

// StoreUnderTest.cpp: see StoreUnderTest.h. The cluster listens on a free loopback port and on a
// socket folder of its own, so it never meets another cluster on the machine.
#include "StoreUnderTest.h"

#include "TestSupport.h"

#include <sqlite3.h>
#ifdef WUMPLET_SCORES_POSTGRESQL
#include <libpq-fe.h>
#endif

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sstream>

namespace {

#ifdef WUMPLET_SCORES_POSTGRESQL
const std::string PostgresBin = "/usr/lib/postgresql/15/bin/";
// In milliseconds, and applied to each program run and to the wait after a crash. The "-t 60"
// given to pg_ctl is the same minute in seconds.
const int ClusterWaitMs = 60000;

// One cluster per test process, started on first use and stopped when the process exits.
class Cluster {
public:
    static Cluster& Get()
    {
        // Built at the first call and destroyed at normal exit, when the destructor stops the
        // database and deletes its folder. A test process that aborts or is killed skips that.
        static Cluster cluster;
        return cluster;
    }
    // The first start is tried once. If it fails, its text stays in problem_ and later calls
    // return it without trying again. A later crash or stop does not change the answer.
    bool Ready(std::string& problem)
    {
        if (!started_) Start();
        problem = problem_;
        return problem_.empty();
    }
    // Everything but the database name of a connection URL to the cluster.
    std::string Url(const std::string& database) const
    {
        // A host that begins with a slash is a socket folder to libpq, so connections go through
        // the Unix socket. The port still counts, because it is part of the socket file's name.
        return "postgresql:///" + database + "?host=" + dir_ + "/socket&port=" + std::to_string(port_) +
               "&user=wumplet";
    }
    // Every process of the cluster killed at once with SIGKILL, as a crash of the database's
    // machine would leave it (minus the disk cache, which survives here).
    bool Crash(std::string& problem)
    {
        // The first line of postmaster.pid is the process number, and atoi stops at its end. Text
        // without a number gives 0, which must be refused below: kill with 0 would signal the
        // test's own process group.
        pid_t postmaster = atoi(TestSupport::ReadFile(dir_ + "/data/postmaster.pid").c_str());
        if (!running_ || postmaster <= 0) { problem = "the cluster is not running"; return false; }
        std::vector<pid_t> processes = {postmaster};
        // The children are listed before the first kill, since the kernel gives orphans another
        // parent and they could no longer be found by this one.
        for (pid_t child : ChildrenOf(postmaster)) processes.push_back(child);
        for (pid_t p : processes) kill(p, SIGKILL);
        running_ = false;
        bool gone = TestSupport::WaitFor([&] {
            // Signal 0 only asks whether the process exists. A zombie still answers, so it is
            // counted as gone by its state.
            for (pid_t p : processes)
                if (kill(p, 0) == 0 && !IsZombie(p)) return false;
            return true;
        }, ClusterWaitMs);
        if (!gone) problem = "the cluster's processes outlived SIGKILL";
        // A killed postmaster may linger as a zombie nobody reaps, and its lock files would then
        // name a process that still exists; it is dead, so they go.
        if (gone) {
            unlink((dir_ + "/data/postmaster.pid").c_str());
            unlink((dir_ + "/socket/.s.PGSQL." + std::to_string(port_) + ".lock").c_str());
        }
        return gone;
    }
    // Stopped processes keep their connections open but answer nothing, unlike a crash, which
    // breaks them. running_ stays true, so the destructor still knows there is something to thaw
    // and stop.
    bool Freeze(bool frozen, std::string& problem)
    {
        pid_t postmaster = atoi(TestSupport::ReadFile(dir_ + "/data/postmaster.pid").c_str());
        if (!running_ || postmaster <= 0) { problem = "the cluster is not running"; return false; }
        std::vector<pid_t> processes = {postmaster};
        for (pid_t child : ChildrenOf(postmaster)) processes.push_back(child);
        for (pid_t p : processes) kill(p, frozen ? SIGSTOP : SIGCONT);
        return true;
    }
    bool Stop(std::string& problem)
    {
        std::string out;
        // Fast mode disconnects the clients and rolls back their open transactions, then shuts
        // down in order, so no recovery is needed at the next start.
        bool stopped = Run({PostgresBin + "pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"}, &out);
        if (!stopped) problem = "pg_ctl stop failed: " + out;
        // A failed stop leaves the flag as it was, so that the destructor tries again.
        running_ = running_ && !stopped;
        return stopped;
    }
    // Starts the cluster again on the same folder and port; it recovers from its log first.
    bool Restart(std::string& problem)
    {
        std::string out;
        running_ = Run({PostgresBin + "pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-o", options_, "-w",
                        "-t", "60", "start"}, &out);
        // The server writes its own reason to the log file, so that is added to what pg_ctl
        // printed.
        if (!running_) problem = "pg_ctl start failed: " + out + TestSupport::ReadFile(dir_ + "/log");
        return running_;
    }
    ~Cluster()
    {
        std::string ignored;
        if (running_) Freeze(false, ignored);  // a test that failed while it was frozen
        // Immediate mode skips the orderly shutdown, as the data is deleted next. The wait keeps
        // the folder in place until the processes are done with it.
        if (running_) Run({PostgresBin + "pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
        if (!dir_.empty()) TestSupport::RemoveTree(dir_);
    }

private:
    void Start()
    {
        started_ = true;
        // Not under the test area: the cluster's owner must be able to walk down to its folder.
        char tmpl[] = "/tmp/wumplet-pg.XXXXXX";
        if (!mkdtemp(tmpl)) { problem_ = "no temporary folder"; return; }
        dir_ = tmpl;
        mkdir((dir_ + "/socket").c_str(), 0700);
        // PostgreSQL refuses to run as root, so in that case the folders go to the postgres
        // account, and Run starts the programs under it. This has to be settled before initdb, the
        // first program run.
        if (getuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (!pw) { problem_ = "no postgres user (apt-get install postgresql)"; return; }
            asRoot_ = true;
            if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
                chown((dir_ + "/socket").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                problem_ = "cannot hand the cluster folder to postgres";
                return;
            }
        }
        port_ = FreeLoopbackPort();
        std::string out;
        // With the C locale text sorts by its bytes, so an ORDER BY on names or identities gives
        // the same order whatever the machine's own locale.
        if (!Run({PostgresBin + "initdb", "-D", dir_ + "/data", "-U", "wumplet", "-A", "trust", "--no-sync",
                  "-E", "UTF8", "--locale=C"}, &out)) {
            problem_ = "initdb failed: " + out;
            return;
        }
        // With fsync off, commits are not forced to disk. They still survive Crash, because the
        // kernel keeps written pages when only the processes die. The string is split at spaces
        // later, so the folder's path must contain none.
        options_ = "-k " + dir_ + "/socket -p " + std::to_string(port_) +
                   " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200";
        Restart(problem_);
    }
    // One level is enough: the postmaster itself forks the backends and the background processes.
    // Entries of /proc that are not numbers turn into 0 and are skipped.
    static std::vector<pid_t> ChildrenOf(pid_t parent)
    {
        std::vector<pid_t> children;
        DIR* proc = opendir("/proc");
        for (dirent* e; proc && (e = readdir(proc));) {
            pid_t pid = atoi(e->d_name);
            if (pid > 0 && Field(pid, 4) == std::to_string(parent)) children.push_back(pid);
        }
        if (proc) closedir(proc);
        return children;
    }
    // Field `n` (from 1) of /proc/PID/stat, counted after the command name in parentheses.
    static std::string Field(pid_t pid, int n)
    {
        std::string stat = TestSupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The command name may itself hold spaces or parentheses, so the search is for the last
        // one. What follows starts at field 3: in "812 (postgres) S 640", field 3 is "S" and field
        // 4, the parent, is "640".
        size_t at = stat.rfind(')');
        if (at == std::string::npos) return "";
        std::istringstream rest(stat.substr(at + 1));
        std::string field;
        for (int i = 3; i <= n && rest >> field; i++) {}
        return field;
    }
    static bool IsZombie(pid_t pid) { return Field(pid, 3) == "Z"; }
    bool Run(std::vector<std::string> argv, std::string* out = nullptr)
    {
        // The "--" ends runuser's own options, so that those after it reach the program.
        if (asRoot_) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
        TestSupport::Process p = TestSupport::Spawn(argv, {}, asRoot_ ? "/tmp" : "");
        bool ended = p.Wait(ClusterWaitMs);
        // The second wait lets the killed program end before its output is read. `ended` keeps the
        // first result, so a timeout counts as failure whatever the exit status.
        if (!ended) p.Kill(SIGKILL), p.Wait(5000);
        if (out) *out = p.Out() + p.Err();
        return ended && p.exitStatus == 0;
    }

    bool started_ = false, running_ = false, asRoot_ = false;
    std::string dir_, problem_, options_;
    int port_ = 0;
};

// PQfinish is due even when connecting failed, and the failed connection still carries the error
// text, so callers check Ok and read the message before this goes out of scope. Do not copy it:
// both copies would finish one connection.
struct PgConn {
    PGconn* c;
    explicit PgConn(const std::string& url) : c(PQconnectdb(url.c_str())) {}
    ~PgConn() { PQfinish(c); }
    bool Ok() const { return PQstatus(c) == CONNECTION_OK; }
};
#endif

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed so the caller can bind the number itself. Returns 0 if either call fails.
int FreeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0) port = ntohs(a.sin_port);
    close(s);
    return port;
}

// These strings select the branch in Create and also end up as test name suffixes, so they must
// stay letters, digits or underscores.
std::vector<std::string> StoreUnderTest::Kinds()
{
#ifdef WUMPLET_SCORES_POSTGRESQL
    return {"sqlite", "postgresql"};
#else
    return {"sqlite"};
#endif
}

bool StoreUnderTest::Create(const std::string& kind)
{
    kind_ = kind;
    dir_ = TestSupport::MakeTempDir("scores");
    if (dir_.empty()) { problem_ = "no temporary folder"; return false; }
    if (kind == "sqlite") {
        location_ = dir_ + "/scores.sqlite";
        return true;
    }
#ifdef WUMPLET_SCORES_POSTGRESQL
    static int made = 0;
    Cluster& cluster = Cluster::Get();
    if (!cluster.Ready(problem_)) return false;
    // The process number and a counter keep names apart, as in scores_4711_1 and scores_4711_2, so
    // each call gets a database without rows from earlier tests.
    std::string name = "scores_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    // CREATE DATABASE has to be sent from a connection to an existing database, and initdb always
    // makes this one.
    PgConn admin(cluster.Url("postgres"));
    if (!admin.Ok()) { problem_ = PQerrorMessage(admin.c); return false; }
    // The name is made here from two numbers; nothing outside the test reaches this text.
    PGresult* r = PQexec(admin.c, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) problem_ = PQresultErrorMessage(r);
    PQclear(r);
    location_ = cluster.Url(name);
    return ok;
#else
    problem_ = "this build has no PostgreSQL store";
    return false;
#endif
}

// Removes only the folder. A PostgreSQL database stays in the cluster until the whole cluster is
// deleted at exit. Clearing dir_ makes a second call do nothing.
void StoreUnderTest::Remove()
{
    if (!dir_.empty()) TestSupport::RemoveTree(dir_);
    dir_.clear();
}

// Returns the first column of each row, with a newline after each, and NULL as empty text. An
// empty result can mean no rows or a failure; problem_ tells which.
std::string StoreUnderTest::Query(const std::string& sql)
{
    std::string out;
    problem_.clear();
    if (kind_ == "sqlite") {
        sqlite3* db = nullptr;
        // Read-only, so a query can neither create a missing file nor change what the store wrote.
        if (sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) problem_ = sqlite3_errmsg(db);
            // After a failed prepare the statement is null: the loop is skipped, and finalizing
            // null does nothing.
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(st, 0);
                out += std::string(text ? (const char*)text : "") + "\n";
            }
            sqlite3_finalize(st);
        } else {
            problem_ = "cannot open " + location_;
        }
        sqlite3_close(db);
        return out;
    }
#ifdef WUMPLET_SCORES_POSTGRESQL
    PgConn conn(location_);
    if (!conn.Ok()) { problem_ = PQerrorMessage(conn.c); return ""; }
    // Unlike PQexec in Execute, this accepts a single statement per call.
    PGresult* r = PQexecParams(conn.c, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); i++) out += std::string(PQgetvalue(r, i, 0)) + "\n";
    } else {
        problem_ = PQresultErrorMessage(r);
    }
    PQclear(r);
#endif
    return out;
}

bool StoreUnderTest::Execute(const std::string& sql)
{
    problem_.clear();
    if (kind_ == "sqlite") {
        sqlite3* db = nullptr;
        char* message = nullptr;
        if (sqlite3_open(location_.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            problem_ = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        sqlite3_close(db);
        return problem_.empty();
    }
#ifdef WUMPLET_SCORES_POSTGRESQL
    PgConn conn(location_);
    if (!conn.Ok()) { problem_ = PQerrorMessage(conn.c); return false; }
    // PQexec takes several statements in one text, which a trigger and its function need. They run
    // as one transaction unless the text says otherwise, so an error undoes them all.
    PGresult* r = PQexec(conn.c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) problem_ = PQresultErrorMessage(r);
    PQclear(r);
#endif
    return problem_.empty();
}

// The cluster is shared by all PostgreSQL databases of this test process, so later tests cannot
// create theirs until RestartDatabase has succeeded.
bool StoreUnderTest::CrashDatabase()
{
#ifdef WUMPLET_SCORES_POSTGRESQL
    if (IsPostgres()) return Cluster::Get().Crash(problem_);
#endif
    problem_ = "only a PostgreSQL store has a database process";
    return false;
}

// Pass true to halt and false to resume. Until resumed, connections to any database of the cluster
// hang instead of failing.
bool StoreUnderTest::FreezeDatabase(bool frozen)
{
#ifdef WUMPLET_SCORES_POSTGRESQL
    if (IsPostgres()) return Cluster::Get().Freeze(frozen, problem_);
#endif
    problem_ = "only a PostgreSQL store has a database process";
    return false;
}

bool StoreUnderTest::StopDatabase()
{
#ifdef WUMPLET_SCORES_POSTGRESQL
    if (IsPostgres()) return Cluster::Get().Stop(problem_);
#endif
    problem_ = "only a PostgreSQL store has a database process";
    return false;
}

// The port and socket folder stay the same, so the location handed out earlier remains valid.
bool StoreUnderTest::RestartDatabase()
{
#ifdef WUMPLET_SCORES_POSTGRESQL
    if (IsPostgres()) return Cluster::Get().Restart(problem_);
#endif
    problem_ = "only a PostgreSQL store has a database process";
    return false;
}

// -1 means the query failed or returned no row, which keeps a failure apart from a true count of
// 0.
int StoreUnderTest::Count(const std::string& sql)
{
    std::string n = Query(sql);
    return n.empty() || !problem_.empty() ? -1 : atoi(n.c_str());
}

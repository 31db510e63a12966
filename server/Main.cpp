// Main.cpp: wumplet-scores, the score server. It answers GET /Scores.php with the online table
// after storing the submission the request carries, and serves the public table as a web page.
//
// The front door (FrontDoor.h) holds every connection on a few event loops; a submission is handed
// to the store, which answers once it is durable, so no client, slow or not, and no submission
// waiting for its commit holds a thread. The store answers from memory.
#include "Admission.h"
#include "Compression.h"
#include "FrontDoor.h"
#include "Leaderboard.h"
#include "Metrics.h"
#include "RunArchive.h"
#include "RunRoutes.h"
#include "ScoreStore.h"
#include "Submission.h"
#include "Verifier.h"

#include "BuildConfig.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <libgen.h>
#include <unistd.h>
#include <thread>

namespace {

const size_t MaxRequestLine = 2048;
// Descriptors beside the connections: the database, its log, the store's own connections.
const rlim_t SpareDescriptors = 256;

struct Options {
    std::string address = "0.0.0.0";
    int port = 80;
    std::string database = "wumplet-scores.sqlite";
    int gameNumber = WUMPLET_GAME_NUMBER;
    std::string keyword = WUMPLET_KEYWORD;
    Scores::DoorLimits limits;
    std::string adminAddress;      // with adminPort >= 0: /healthz and /metrics there, not on --listen
    int adminPort = -1;
    bool acceptUnverified = false; // rank claimed bests as older servers did
    std::string remove;            // an identity whose rows go, then the program ends
    std::string verifyProgram;     // the replay worker; empty: wumplet-verify beside this program
    std::string ticketKeyFile;     // the operator's ticket key; empty: made beside a SQLite database
    Scores::VerifierLimits verifier;
    Scores::RunLimits runs;
};

const char* const Usage =
    "usage: wumplet-scores [--listen ADDRESS:PORT] [--db FILE] [--game NUMBER]\n"
    "                      [--keyword TEXT | --keyword-file FILE] [--trusted-proxy ADDRESS]...\n"
    "                      [--max-connections N] [--max-per-address N] [--request-deadline SECONDS]\n"
    "                      [--submit-rate N] [--submit-burst N] [--page-rate N] [--page-burst N]\n"
    "                      [--ipv6-prefix BITS] [--admin-listen ADDRESS:PORT]\n"
    "                      [--accept-unverified] [--verify-workers N] [--verify-program FILE]\n"
    "                      [--verify-budget PERCENT]\n"
    "                      [--upload-rate N] [--new-identities N] [--ticket-key-file FILE]\n"
    "       wumplet-scores --remove IDENTITY [--db FILE]\n"
    "  --listen            address and port to serve on (default 0.0.0.0:80; port 0 picks a free one)\n"
    "  --db                SQLite database file, created if missing (default wumplet-scores.sqlite),\n"
    "                      or a postgresql://... URL of a database several servers share\n"
    "  --game              game number the clients send (default the build's)\n"
    "  --keyword           scramble keyword shared with the game (default the build's)\n"
    "  --keyword-file      read the keyword from the first line of FILE, keeping it off the command line\n"
    "  --trusted-proxy     a reverse proxy in front of the server (repeatable): from it, X-Forwarded-For\n"
    "                      names the client; from anyone else that header is ignored\n"
    "  --max-connections   connections open at once (default 10000, within the descriptor limit);\n"
    "                      past it the oldest idle one is closed\n"
    "  --max-per-address   connections open at once from one address (default 32; proxies exempt)\n"
    "  --request-deadline  seconds a client has to send a whole request, and to take a whole reply\n"
    "                      (default 10)\n"
    "  --submit-rate       submissions a second per client address (default 10; 0 for no limit),\n"
    "  --submit-burst      of which this many at once (default 20); past it: 429 and Retry-After\n"
    "  --page-rate         the same for the public table, page and JSON (default 30)\n"
    "  --page-burst        (default 60)\n"
    "  --ipv6-prefix       leading bits of an IPv6 address that count as one client for every\n"
    "                      per-address limit (default 64: a host holds a whole /64)\n\n"
    "  --admin-listen      serve /healthz and /metrics on this address and port only, instead of\n"
    "                      beside the public routes (e.g. 127.0.0.1:9090)\n"
    "  --accept-unverified rank every claimed best, as servers before verified runs did (old clients)\n"
    "  --verify-workers    replay workers, each one process (default 2)\n"
    "  --verify-program    the replay worker (default wumplet-verify beside this program)\n"
    "  --verify-budget     a replay's processor budget in percent of the default (0.25 s and 50 us\n"
    "                      an update: 2 s for ten minutes); past it the worker is replaced and the\n"
    "                      run refused\n"
    "  --upload-rate       run uploads a minute per client address (default 12), of which five\n"
    "                      seconds' worth, at least 5, may come at once; past it: 429\n"
    "  --new-identities    identities one address may start runs for in a day (default 8)\n"
    "  --ticket-key-file   the key tickets are signed with: the first line of FILE, at least 32\n"
    "                      characters; servers sharing a PostgreSQL database each need the same one.\n"
    "                      With SQLite, by default a key of its own is made in DB.ticket-key (0600)\n"
    "  --remove            delete an identity's runs and score rows and exit (SQLite: with the\n"
    "                      server stopped)\n";
std::mutex LogLock;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> hold(LogLock);
    printf("wumplet-scores: %s\n", line.c_str());
    fflush(stdout);
}

bool ParseNumber(const char* text, long lo, long hi, int& out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < lo || v > hi) return false;
    out = (int)v;
    return true;
}

bool ReadKeywordFile(const char* path, std::string& keyword)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::getline(in, keyword);
    if (!keyword.empty() && keyword.back() == '\r') keyword.pop_back();
    return true;
}

// The front door's limits by flag: which number of DoorLimits each sets, and its range.
struct LimitFlag {
    const char* name;
    int lo, hi;
    int Scores::DoorLimits::*whole;    // one of these two
    double Scores::DoorLimits::*rate;
};
const LimitFlag LimitFlags[] = {
    {"--max-connections", 1, 1000000, &Scores::DoorLimits::maxConnections, nullptr},
    {"--max-per-address", 1, 1000000, &Scores::DoorLimits::maxPerAddress, nullptr},
    {"--request-deadline", 1, 3600, &Scores::DoorLimits::deadlineSeconds, nullptr},
    {"--submit-rate", 0, 1000000, nullptr, &Scores::DoorLimits::submitRate},
    {"--submit-burst", 1, 1000000, nullptr, &Scores::DoorLimits::submitBurst},
    {"--page-rate", 0, 1000000, nullptr, &Scores::DoorLimits::pageRate},
    {"--page-burst", 1, 1000000, nullptr, &Scores::DoorLimits::pageBurst},
    {"--ipv6-prefix", 1, Scores::MaxIpv6Prefix, &Scores::DoorLimits::ipv6Prefix, nullptr},
};

const LimitFlag* FindLimitFlag(const std::string& arg)
{
    for (const LimitFlag& f : LimitFlags)
        if (arg == f.name) return &f;
    return nullptr;
}

bool SetLimit(const LimitFlag& flag, const char* value, Scores::DoorLimits& limits)
{
    int v = 0;
    if (!ParseNumber(value, flag.lo, flag.hi, v)) {
        fprintf(stderr, "wumplet-scores: %s wants a whole number from %d to %d\n", flag.name, flag.lo, flag.hi);
        return false;
    }
    if (flag.whole) limits.*flag.whole = v;
    else limits.*flag.rate = v;
    return true;
}

bool ParseListen(const char* value, std::string& address, int& port)
{
    const char* colon = strrchr(value, ':');
    if (!colon || colon == value || !ParseNumber(colon + 1, 0, 65535, port)) return false;
    address.assign(value, colon - value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            exit(0);
        }
        if (arg == "--accept-unverified") {
            o.acceptUnverified = true;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "wumplet-scores: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--listen" || arg == "--admin-listen") {
            const bool admin = arg == "--admin-listen";
            if (!ParseListen(value, admin ? o.adminAddress : o.address, admin ? o.adminPort : o.port)) {
                fprintf(stderr, "wumplet-scores: %s wants ADDRESS:PORT\n", arg.c_str());
                return false;
            }
        } else if (arg == "--remove") {
            o.remove = value;
        } else if (arg == "--verify-program") {
            o.verifyProgram = value;
        } else if (arg == "--verify-workers" || arg == "--upload-rate" || arg == "--new-identities" ||
                   arg == "--verify-budget") {
            int n = 0;
            if (!ParseNumber(value, 1, 64 * 60, n)) {
                fprintf(stderr, "wumplet-scores: %s wants a whole number from 1 to 3840\n", arg.c_str());
                return false;
            }
            if (arg == "--verify-workers") o.verifier.workers = std::min(n, 64);
            else if (arg == "--verify-budget") o.verifier.Scale(n);
            else if (arg == "--upload-rate") {
                o.runs.uploadRate = n / 60.0;
                o.runs.uploadBurst = std::max(o.runs.uploadBurst, n / 12.0);
            }
            else o.runs.newIdentitiesPerDay = n;
        } else if (arg == "--db") {
            o.database = value;
        } else if (arg == "--game") {
            if (!ParseNumber(value, 1, 9999, o.gameNumber)) {
                fprintf(stderr, "wumplet-scores: --game wants a number from 1 to 9999\n");
                return false;
            }
        } else if (arg == "--keyword") {
            o.keyword = value;
        } else if (arg == "--ticket-key-file") {
            o.ticketKeyFile = value;
        } else if (arg == "--keyword-file") {
            if (!ReadKeywordFile(value, o.keyword)) {
                fprintf(stderr, "wumplet-scores: cannot read the keyword file %s\n", value);
                return false;
            }
        } else if (arg == "--trusted-proxy") {
            std::string proxy = Scores::CanonicalAddress(value);
            if (proxy.empty()) {
                fprintf(stderr, "wumplet-scores: --trusted-proxy wants an IP address\n");
                return false;
            }
            o.limits.trustedProxies.push_back(proxy);
        } else if (const LimitFlag* flag = FindLimitFlag(arg)) {
            if (!SetLimit(*flag, value, o.limits)) return false;
        } else {
            fprintf(stderr, "wumplet-scores: unknown option %s\n%s", arg.c_str(), Usage);
            return false;
        }
    }
    if (o.keyword.empty() || o.keyword.size() >= 1024) {
        fprintf(stderr, "wumplet-scores: the keyword must have 1 to 1023 characters\n");
        return false;
    }
    return true;
}

Scores::Reply Text(int status, const std::string& body, const char* type)
{
    Scores::Reply r;
    r.status = status;
    r.body = body;
    if (!body.empty()) r.headers.push_back({"Content-Type", type});
    return r;
}

// Refusals are logged at a bounded rate: a flood of bad requests must not keep every loop
// queueing on the log's lock.
const double RefusalLinesPerSecond = 5;
const double RefusalLineBurst = 50;

void LogRefusal(const std::string& line)
{
    static std::mutex budgetLock;
    static Scores::LogBudget budget(RefusalLinesPerSecond, RefusalLineBurst);
    static const auto start = std::chrono::steady_clock::now();
    long held = 0;
    {
        std::lock_guard<std::mutex> hold(budgetLock);
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!budget.Take(now, held)) return;
    }
    Log(held ? line + " (" + std::to_string(held) + " more refused, not logged)" : line);
}

Scores::Reply Refusal(const Scores::Request& req, const std::string& reason)
{
    LogRefusal("refused " + req.client + ": " + reason);
    return Text(400, reason + "\n", "text/plain");
}

// A submission changes the store, which only GET may do; HEAD is told so.
Scores::Reply OnlyGet(const Scores::Request& req)
{
    Scores::Reply r = Text(405, "", "");
    r.headers.push_back({"Allow", "GET"});
    r.headOnly = req.method == "HEAD";
    return r;
}

// Text replies (text/...) compressed as the client asks; JSON has always gone out plain. The
// public table changes at most once a second, so its last encodings are kept: a browser reload
// costs no compression.
class Encoder {
public:
    void Apply(const std::string& acceptEncoding, Scores::Reply& r)
    {
        if (r.body.empty() || !IsText(r)) return;
        // Whatever this client asked, the reply could have been another: caches must know.
        r.headers.push_back({"Vary", "Accept-Encoding"});
        std::string coding = Scores::ChooseCoding(acceptEncoding);
        if (coding.empty()) return;
        std::string encoded;
        if (!Find(coding, r.body, encoded)) {
            if (!Scores::Encode(coding, r.body, encoded)) return;
            Keep(coding, r.body, encoded);
        }
        r.body.swap(encoded);
        r.headers.push_back({"Content-Encoding", coding});
    }

private:
    static const size_t Kept = 8;
    static bool IsText(const Scores::Reply& r)
    {
        for (const auto& h : r.headers)
            if (h.first == "Content-Type") return h.second.rfind("text/", 0) == 0;
        return false;
    }
    struct Entry {
        std::string coding, plain, encoded;
    };
    bool Find(const std::string& coding, const std::string& plain, std::string& encoded)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& e : kept_)
            if (e.coding == coding && e.plain == plain) {
                encoded = e.encoded;
                return true;
            }
        return false;
    }
    void Keep(const std::string& coding, const std::string& plain, const std::string& encoded)
    {
        std::lock_guard<std::mutex> hold(lock_);
        kept_[next_++ % Kept] = {coding, plain, encoded};
    }
    std::mutex lock_;
    Entry kept_[Kept];
    size_t next_ = 0;
};

// A database that is gone fails every submission with the same error, thousands a second: the log
// repeats an error at most once a second, saying how many failures it stands for.
class StoreErrorLog {
public:
    void Note(std::string error)
    {
        while (!error.empty() && isspace((unsigned char)error.back())) error.pop_back();  // libpq ends in a newline
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> hold(lock_);
        if (error == last_ && now - said_ < Every) {
            unsaid_++;
            return;
        }
        Log("database: " + error + (unsaid_ ? " (" + std::to_string(unsaid_) + " more failed since the last line)" : ""));
        last_ = error;
        said_ = now;
        unsaid_ = 0;
    }

private:
    static constexpr std::chrono::seconds Every{1};
    std::mutex lock_;
    std::string last_;
    std::chrono::steady_clock::time_point said_;
    long unsaid_ = 0;
};

// The operators' routes: a load balancer's health check and a Prometheus scrape. Neither queries
// the database.
const char* const HealthPath = "/healthz";
const char* const MetricsPath = "/metrics";
const char* const MetricsType = "text/plain; version=0.0.4; charset=utf-8";  // Prometheus' text format
const char* const RetryAfterSeconds = "2";  // a store that did not answer is probed again every second

bool IsOperatorPath(const std::string& path) { return path == HealthPath || path == MetricsPath; }

const Scores::RunRoutes* RunCounts = nullptr;  // set once the runs are served

Scores::Reply OperatorReply(const std::string& path, const Scores::ScoreStore& store, const Scores::Metrics& metrics)
{
    const bool up = store.Healthy();
    if (path == MetricsPath) return Text(200, metrics.Text(up) + (RunCounts ? RunCounts->MetricsText() : ""), MetricsType);
    return up ? Text(200, "ok\n", "text/plain") : Text(503, "the store is not answering\n", "text/plain");
}

// Which route a path is counted under; `operators` when this listener serves the operators' routes.
Scores::Route RouteOf(const std::string& path, bool operators)
{
    struct Named {
        const char* path;
        Scores::Route route;
    };
    static const Named Routes[] = {{"/Scores.php", Scores::Route::Submit}, {"/", Scores::Route::Page},
                                   {"/leaderboard", Scores::Route::Page}, {"/leaderboard.json", Scores::Route::Json},
                                   {HealthPath, Scores::Route::Health}, {MetricsPath, Scores::Route::Metrics}};
    if (IsOperatorPath(path) && !operators) return Scores::Route::Other;
    for (const Named& n : Routes)
        if (path == n.path) return n.route;
    return Scores::Route::Other;
}

// The answer, counted under its route and status on its way out.
Scores::Answer Counted(Scores::Metrics& metrics, Scores::Route route, Scores::Answer answer)
{
    return [&metrics, route, answer = std::move(answer)](Scores::Reply r) {
        metrics.Answered(route, r.status);
        answer(std::move(r));
    };
}

// A listener of its own for the operators' routes, on its own thread.
struct AdminDoor {
    std::unique_ptr<Scores::FrontDoor> door;
    std::thread thread;
};

// Binds before the right to bind a low port is given up; serves from RunAdminDoor on.
bool ListenAdminDoor(const Options& o, const Scores::ScoreStore& store, Scores::Metrics& metrics, AdminDoor& admin,
                     std::string& error)
{
    Scores::DoorLimits limits;
    limits.deadlineSeconds = o.limits.deadlineSeconds;
    limits.submitRate = limits.pageRate = 0;
    Scores::Routes routes;
    routes.classify = [](const std::string&) { return Scores::RateClass::None; };
    routes.serve = [&store, &metrics](const Scores::Request& req, Scores::Answer answer) {
        // Only the operators' routes are this listener's; the public ones are counted where they are served.
        const bool own = IsOperatorPath(req.path);
        answer = Counted(metrics, own ? RouteOf(req.path, true) : Scores::Route::Other, std::move(answer));
        if ((req.method != "GET" && req.method != "HEAD") || !own) return answer(Text(404, "", ""));
        Scores::Reply r = OperatorReply(req.path, store, metrics);
        r.headOnly = req.method == "HEAD";
        answer(std::move(r));
    };
    admin.door = std::make_unique<Scores::FrontDoor>(limits, routes, 1);
    return admin.door->Listen(o.adminAddress, o.adminPort, error);
}

void RunAdminDoor(const Options& o, AdminDoor& admin)
{
    if (!admin.door) return;
    Log("health and metrics on " + o.adminAddress + ":" + std::to_string(admin.door->Port()));
    admin.thread = std::thread([door = admin.door.get()] { door->Run(); });
}

void StopAdminDoor(AdminDoor& admin)
{
    if (!admin.door) return;
    admin.door->Stop();
    if (admin.thread.joinable()) admin.thread.join();
}

// Raises the soft descriptor limit as far as the connections need and the hard limit allows, and
// keeps the connection cap within what the process got.
void FitDescriptors(Scores::DoorLimits& limits)
{
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    const rlim_t want = (rlim_t)limits.maxConnections + SpareDescriptors;
    if (r.rlim_cur < want) {
        r.rlim_cur = r.rlim_max == RLIM_INFINITY ? want : std::min(want, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    if (r.rlim_cur >= want) return;
    limits.maxConnections = (int)std::max<rlim_t>(1, r.rlim_cur > 2 * SpareDescriptors ? r.rlim_cur - SpareDescriptors
                                                                                       : r.rlim_cur / 2);
    Log("only " + std::to_string((long long)r.rlim_cur) + " descriptors: at most " +
        std::to_string(limits.maxConnections) + " connections");
}

// Binding a low port is the one right the server may hold, and only until it listens: it gives
// it up then. Rights belong to each thread, so this runs before any other thread starts.
void DropBindRight()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_NET_BIND_SERVICE, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_NET_BIND_SERVICE, 0, 0, 0);  // only with CAP_SETPCAP, as root has
    if (syscall(SYS_capget, &header, sets) != 0) return;
    const unsigned word = CAP_NET_BIND_SERVICE / 32, bit = 1u << (CAP_NET_BIND_SERVICE % 32);
    sets[word].effective &= ~bit;
    sets[word].permitted &= ~bit;
    sets[word].inheritable &= ~bit;
    syscall(SYS_capset, &header, sets);
}

// The worker is installed beside the server.
std::string DefaultVerifyProgram()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "wumplet-verify";
    self[n] = 0;
    return std::string(dirname(self)) + "/wumplet-verify";
}

// ---- The ticket key -------------------------------------------------------------------------------
// A ticket's signature is only as secret as its key, so the key lives in a file of the operator's
// (a credential), never in the database that backups and read-only users see.

const size_t TicketKeyLeast = 32;
const int TicketKeyRandomBytes = 32;

bool ReadTicketKey(const std::string& path, std::string& key, std::string& error)
{
    if (!ReadKeywordFile(path.c_str(), key)) return error = "cannot read the ticket key file " + path, false;
    if (key.size() < TicketKeyLeast) return error = "the ticket key in " + path + " is shorter than 32 characters", false;
    return true;
}

// A SQLite server's own key, made once, readable by its user alone.
bool MadeTicketKey(const std::string& path, std::string& key, std::string& error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? ReadTicketKey(path, key, error) : (error = "cannot make " + path, false);
    unsigned char raw[TicketKeyRandomBytes];
    std::ifstream random("/dev/urandom", std::ios::binary);
    bool ok = (bool)random.read((char*)raw, sizeof raw);
    key.clear();
    char two[3];
    for (unsigned char c : raw) snprintf(two, sizeof two, "%02x", c), key += two;
    const std::string line = key + "\n";
    ok = ok && write(fd, line.data(), line.size()) == (ssize_t)line.size() && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(path.c_str());
    return ok || (error = "cannot make " + path, false);
}

bool TicketKey(const Options& o, std::string& key, std::string& error)
{
    if (!o.ticketKeyFile.empty()) return ReadTicketKey(o.ticketKeyFile, key, error);
    if (o.database.rfind("postgres", 0) == 0)
        return error = "servers sharing a PostgreSQL database sign tickets with one key: give each the same "
                       "--ticket-key-file", false;
    return MadeTicketKey(o.database + ".ticket-key", key, error);
}

// An operator's removal: the rows go from the database itself. A SQLite file in use by a server
// is refused, since that server answers from its memory and would write the rows back.
int RemoveIdentity(const Options& o)
{
    std::string error;
    const bool sqlite = o.database.rfind("postgres", 0) != 0;
    int held = sqlite ? open(o.database.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (sqlite && (held < 0 || flock(held, LOCK_EX | LOCK_NB) != 0)) {
        fprintf(stderr, "wumplet-scores: %s is missing or in use by a running server: stop it first\n", o.database.c_str());
        return 1;
    }
    std::unique_ptr<Scores::RunArchive> archive = Scores::MakeArchive(o.database, error);
    long rows = 0;
    if (!archive || !archive->Open(o.database, error) || !archive->Remove(o.remove, rows, error)) {
        fprintf(stderr, "wumplet-scores: cannot remove %s: %s\n", o.remove.c_str(), error.c_str());
        return 1;
    }
    printf("removed %ld rows of %s\n", rows, o.remove.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) return 2;
    if (!o.remove.empty()) return RemoveIdentity(o);
    if (o.verifyProgram.empty()) o.verifyProgram = DefaultVerifyProgram();
    Scores::Keying keying;
    Scores::MakeKeying(keying, o.keyword, o.gameNumber);

    // Stop signals go to one thread (blocked here, before any other thread starts), so the
    // server stops between requests, never inside one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    std::unique_ptr<Scores::ScoreStore> store = Scores::MakeStore(o.database, error);
    if (!store) {
        fprintf(stderr, "wumplet-scores: cannot use that database: %s\n", error.c_str());  // may hold a secret
        return 2;
    }
    FitDescriptors(o.limits);

    // The runs come up once the store is open; no request is served before then.
    std::unique_ptr<Scores::RunArchive> archive;
    std::unique_ptr<Scores::Verifier> verifier;
    std::unique_ptr<Scores::RunRoutes> runs;
    Encoder encoder;
    Scores::Metrics metrics;
    store->Watch(&metrics);
    StoreErrorLog storeErrors;
    const bool operatorsHere = o.adminPort < 0;

    auto submit = [&](const Scores::Request& req, Scores::Answer answer) {
        if (req.lineLength > MaxRequestLine) return answer(Refusal(req, "request line too long"));
        Scores::Submission s;
        std::string reason;
        if (!Scores::ReadSubmission(req.target, keying, s, reason)) return answer(Refusal(req, reason));
        // The store answers from one of its threads; the reply is made on the connection's loop.
        auto keep = [&store, &encoder, &metrics, &storeErrors, req, answer](const Scores::Submission& kept) {
            store->SubmitThen(kept, [&encoder, &metrics, &storeErrors, req, answer](bool ok, const std::string& reply,
                                                                                     const std::string& err) {
                boost::asio::post(*req.loop, [&encoder, &metrics, &storeErrors, req, answer, ok, reply, err] {
                    Scores::Reply r;
                    if (ok) {
                        r = Text(200, reply, "text/plain");
                        metrics.Stored(1);
                    } else {
                        storeErrors.Note(err);
                        r = Text(503, "try again later\n", "text/plain");
                        r.headers.push_back({"Retry-After", RetryAfterSeconds});
                    }
                    encoder.Apply(req.acceptEncoding, r);
                    answer(std::move(r));
                });
            });
        };
        if (!o.acceptUnverified) runs->Clamp(s);
        keep(s);
    };

    // The public table is made from the store's in-memory standings: reading it costs no query.
    using Render = std::string (*)(const Scores::Leaders&, std::time_t);
    struct PublicPath {
        const char* path;
        Render render;
        const char* type;
    };
    static const PublicPath PublicPaths[] = {
        {"/", Scores::LeaderboardPage, Scores::PageType},
        {"/leaderboard", Scores::LeaderboardPage, Scores::PageType},
        {"/leaderboard.json", Scores::LeaderboardJson, Scores::JsonType},
    };
    auto publicPath = [](const std::string& path) -> const PublicPath* {
        for (const PublicPath& p : PublicPaths)
            if (path == p.path) return &p;
        return nullptr;
    };

    Scores::Routes routes;
    routes.log = Log;
    routes.classify = [&publicPath, operatorsHere](const std::string& path) {
        if (path == "/Scores.php") return Scores::RateClass::Submission;
        // Uploads and tickets have limits of their own; a download costs what a page does.
        if (path.rfind(Scores::RunsPath, 0) == 0)
            return path == Scores::RunsPath || path == Scores::SeedPath ? Scores::RateClass::None : Scores::RateClass::Page;
        // Metrics facing the internet cost a page each to make; a scraper asks far less often than the
        // page rate. Health checks stay free: a balancer asks often, from one address.
        const bool page = publicPath(path) || (operatorsHere && path == MetricsPath);
        return page ? Scores::RateClass::Page : Scores::RateClass::None;
    };
    routes.serve = [&](const Scores::Request& req, Scores::Answer answer) {
        answer = Counted(metrics, RouteOf(req.path, operatorsHere), std::move(answer));
        if (req.path == Scores::FirstRunPath && runs) return runs->ServeFirst(req, store->Snapshot(), answer);
        if (req.path.rfind(Scores::RunsPath, 0) == 0 && runs && runs->Serve(req, answer)) return;
        if (req.method != "GET" && req.method != "HEAD") return answer(Text(404, "", ""));
        if (req.path == "/Scores.php") return req.method == "GET" ? submit(req, std::move(answer)) : answer(OnlyGet(req));
        if (operatorsHere && IsOperatorPath(req.path)) {
            Scores::Reply r = OperatorReply(req.path, *store, metrics);
            r.headOnly = req.method == "HEAD";
            return answer(std::move(r));
        }
        const PublicPath* p = publicPath(req.path);
        if (!p) return answer(Text(404, "", ""));
        Scores::Leaders shown = store->Snapshot();
        if (runs && p->render == Scores::LeaderboardPage) runs->LinkRuns(shown);
        Scores::Reply r = Text(200, p->render(shown, std::time(nullptr)), p->type);
        for (size_t h = 0; h < Scores::PageHeaderCount; h++)
            r.headers.push_back({Scores::PageHeaders[h].name, Scores::PageHeaders[h].value});
        encoder.Apply(req.acceptEncoding, r);
        r.headOnly = req.method == "HEAD";
        answer(std::move(r));
    };

    routes.metrics = &metrics;
    Scores::FrontDoor door(o.limits, routes, (int)store->Loops(std::max(1u, std::thread::hardware_concurrency())));
    if (!door.Listen(o.address, o.port, error)) {
        fprintf(stderr, "wumplet-scores: cannot listen on %s:%d: %s\n", o.address.c_str(), o.port, error.c_str());
        return 1;
    }
    AdminDoor admin;
    if (!operatorsHere && !ListenAdminDoor(o, *store, metrics, admin, error)) {
        fprintf(stderr, "wumplet-scores: cannot listen on %s:%d: %s\n", o.adminAddress.c_str(), o.adminPort,
                error.c_str());
        return 1;
    }
    // Before the store starts its threads, which would each keep the right otherwise.
    DropBindRight();
    if (!store->Open(o.database, error)) {
        fprintf(stderr, "wumplet-scores: cannot open %s: %s\n", o.database.c_str(), error.c_str());
        return 1;
    }
    std::string ticketKey;
    if (!TicketKey(o, ticketKey, error)) {
        fprintf(stderr, "wumplet-scores: %s\n", error.c_str());
        return 1;
    }
    archive = Scores::MakeArchive(o.database, error);
    verifier = std::make_unique<Scores::Verifier>(o.verifyProgram, o.verifier);
    if (!archive || !archive->Open(o.database, error) || !verifier->Start(error)) {
        fprintf(stderr, "wumplet-scores: cannot verify runs: %s\n", error.c_str());
        return 1;
    }
    auto resubmit = [&store, &runs](const Scores::Submission& claimed, std::function<void(bool)> done) {
        Scores::Submission s = claimed;
        runs->Clamp(s);
        store->SubmitThen(s, [done](bool ok, const std::string&, const std::string&) { done(ok); });
    };
    runs = std::make_unique<Scores::RunRoutes>(*archive, *verifier, o.runs, ticketKey, resubmit);
    if (!runs->Load(error)) {
        fprintf(stderr, "wumplet-scores: cannot read the runs: %s\n", error.c_str());
        return 1;
    }
    RunCounts = runs.get();
    char ready[256];
    snprintf(ready, sizeof ready, "listening on %s:%d, game %04d, database %s", o.address.c_str(), door.Port(),
             o.gameNumber, o.database.c_str());
    Log(ready);
    RunAdminDoor(o, admin);

    std::atomic<bool> signalled(false);
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        signalled = true;
        door.Stop();
    });
    door.Run();
    StopAdminDoor(admin);
    // Serving may also end without a signal; then the stopper is woken so it can be joined.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    verifier->Stop();
    runs.reset();  // its archive thread finishes what it holds
    RunCounts = nullptr;
    store->Close();
    Log("stopped");
    return 0;
}

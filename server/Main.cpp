// Main.cpp: wumplet-scores, the score server. It answers GET /Scores.php with the online table
// after storing the submission the request carries, and serves the public table as a web page.
//
// Requests are served by a pool of threads sized to the machine; the store answers from memory and
// holds each reply until its submission is durable.
#include "Leaderboard.h"
#include "ScoreStore.h"
#include "Submission.h"

#include "BuildConfig.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <memory>
#include <thread>

namespace {

const size_t MaxRequestLine = 2048;
// A worker waits while its submission is committed, so there are several per core; never fewer than
// eight, so that a few slow clients cannot hold them all.
const unsigned ThreadsPerCore = 4;
const unsigned MinServingThreads = 8;
const int ListenBacklog = 1024;

struct Options {
    std::string address = "0.0.0.0";
    int port = 80;
    std::string database = "wumplet-scores.sqlite";
    int gameNumber = WUMPLET_GAME_NUMBER;
    std::string keyword = WUMPLET_KEYWORD;
};

const char* const Usage =
    "usage: wumplet-scores [--listen ADDRESS:PORT] [--db FILE] [--game NUMBER]\n"
    "                      [--keyword TEXT | --keyword-file FILE]\n"
    "  --listen        address and port to serve on (default 0.0.0.0:80; port 0 picks a free one)\n"
    "  --db            SQLite database file, created if missing (default wumplet-scores.sqlite),\n"
    "                  or a postgresql://... URL of a database several servers share\n"
    "  --game          game number the clients send (default the build's)\n"
    "  --keyword       scramble keyword shared with the game (default the build's)\n"
    "  --keyword-file  read the keyword from the first line of FILE, keeping it off the command line\n";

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

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            exit(0);
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "wumplet-scores: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--listen") {
            const char* colon = strrchr(value, ':');
            if (!colon || colon == value || !ParseNumber(colon + 1, 0, 65535, o.port)) {
                fprintf(stderr, "wumplet-scores: --listen wants ADDRESS:PORT\n");
                return false;
            }
            o.address.assign(value, colon - value);
        } else if (arg == "--db") {
            o.database = value;
        } else if (arg == "--game") {
            if (!ParseNumber(value, 1, 9999, o.gameNumber)) {
                fprintf(stderr, "wumplet-scores: --game wants a number from 1 to 9999\n");
                return false;
            }
        } else if (arg == "--keyword") {
            o.keyword = value;
        } else if (arg == "--keyword-file") {
            if (!ReadKeywordFile(value, o.keyword)) {
                fprintf(stderr, "wumplet-scores: cannot read the keyword file %s\n", value);
                return false;
            }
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

void Refuse(const httplib::Request& req, httplib::Response& res, const std::string& reason)
{
    res.status = 400;
    res.set_content(reason + "\n", "text/plain");
    Log("refused " + req.remote_addr + ": " + reason);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) return 2;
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
    if (!store->Open(o.database, error)) {
        fprintf(stderr, "wumplet-scores: cannot open %s: %s\n", o.database.c_str(), error.c_str());
        return 1;
    }


    httplib::Server server;
    const unsigned servingThreads = std::max(MinServingThreads, ThreadsPerCore * std::thread::hardware_concurrency());
    server.new_task_queue = [servingThreads] { return new httplib::ThreadPool(servingThreads); };
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_payload_max_length(4096);
    // One request per connection, as the game makes them. Accepted sockets inherit the cork, so
    // the status line, headers and body leave together when the connection closes: the client
    // then sees the whole reply in one block.
    server.set_keep_alive_max_count(1);
    int listener = -1;
    server.set_socket_options([&listener](int sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(sock, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        listener = sock;
    });

    server.Get("/Scores.php", [&](const httplib::Request& req, httplib::Response& res) {
        size_t line = req.method.size() + 1 + req.target.size() + 1 + req.version.size();
        if (line > MaxRequestLine) return Refuse(req, res, "request line too long");
        Scores::Submission s;
        std::string reason;
        if (!Scores::ReadSubmission(req.target, keying, s, reason)) return Refuse(req, res, reason);
        std::string err;
        std::string reply;
        if (!store->Submit(s, reply, err)) {
            res.status = 503;
            res.set_content("try again later\n", "text/plain");
            Log("database: " + err);
            return;
        }
        res.set_content(reply, "text/plain");
    });

    // The public table is made from the store's in-memory standings: reading it costs no query.
    using Render = std::string (*)(const Scores::Leaders&, std::time_t);
    auto publicTable = [&store](Render render, const char* type) {
        return [&store, render, type](const httplib::Request&, httplib::Response& res) {
            for (size_t h = 0; h < Scores::PageHeaderCount; h++)
                res.set_header(Scores::PageHeaders[h].name, Scores::PageHeaders[h].value);
            res.set_content(render(store->Snapshot(), std::time(nullptr)), type);
        };
    };
    server.Get("/", publicTable(Scores::LeaderboardPage, Scores::PageType));
    server.Get("/leaderboard", publicTable(Scores::LeaderboardPage, Scores::PageType));
    server.Get("/leaderboard.json", publicTable(Scores::LeaderboardJson, Scores::JsonType));

    int port = o.port;
    if (port == 0) port = server.bind_to_any_port(o.address);
    else if (!server.bind_to_port(o.address, port)) port = -1;
    if (port <= 0) {
        fprintf(stderr, "wumplet-scores: cannot listen on %s:%d\n", o.address.c_str(), o.port);
        return 1;
    }
    // The library listens with a backlog of 5, which drops connections when many players submit
    // at once; listening again on the same socket only raises the queue.
    if (listener >= 0) ::listen(listener, ListenBacklog);
    char ready[256];
    snprintf(ready, sizeof ready, "listening on %s:%d, game %04d, database %s", o.address.c_str(), port,
             o.gameNumber, o.database.c_str());
    Log(ready);

    std::atomic<bool> signalled(false);
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        signalled = true;
        server.stop();
    });
    server.listen_after_bind();
    // Listening may also end without a signal; then the stopper is woken so it can be joined.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    store->Close();
    Log("stopped");
    return 0;
}

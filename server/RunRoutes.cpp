// RunRoutes.cpp: every check that costs no replay comes first, on the event loop (the ticket, the
// file's own reader, its length and version); only a run that passes them takes a worker, and
// only a run the worker reproduced is kept and ranked. A refusal changes nothing.
#include "RunRoutes.h"

#include "RunFile.h"

#include <boost/asio/post.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace Scores {

namespace {

// Hands out signed tickets with a seed, accepts runs uploaded against them and serves stored runs.
// An upload goes from Serve to Upload, through the verifier's queue to Settle, then to
// archiveThread_, which stores it and answers. Note records verified scores in bests_; Clamp cuts
// claims down to them, and LinkRuns uses them to attach run ids. A claim that was cut waits in
// claims_ until TakeClaim matches it to a run. lock_ guards these maps, which several threads
// share. Load must run first, because with bests_ empty Clamp would cut positive claims to 0.
const int MacBytes = 16;
const auto RefreshPeriod = std::chrono::seconds(1);  // as the store catches up with other servers
const int64_t MsPerDay = 24 * 3600 * 1000LL;
const size_t MaxIdentity = 18;

// Wall-clock time, because ticket times are compared across restarts and between servers, where a
// steady clock's count would mean nothing.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char Digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += Digits[bytes[i] >> 4];
        out += Digits[bytes[i] & 15];
    }
    return out;
}

// HMAC-SHA256 gives 32 bytes; the first 16 are kept, which makes 32 hex digits. Changing MacBytes
// invalidates the tickets already issued.
std::string Mac(const std::string& key, const std::string& message)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), (int)key.size(), (const unsigned char*)message.data(), message.size(), mac, &length);
    return Hex(mac, MacBytes);
}

// Letters alone also keep the '|' separator out of the identity, so the message a ticket signs can
// be split in one way only.
bool ValidIdentity(const std::string& identity)
{
    if (identity.empty() || identity.size() > MaxIdentity) return false;
    for (char c : identity)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

Reply Plain(int status, const std::string& body)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.push_back({"Content-Type", "text/plain"});
    return r;
}

Reply Refused(const std::string& reason) { return Plain(400, "refused: " + reason + "\n"); }

Reply Busy(int status, const std::string& body, int retryAfter)
{
    Reply r = Plain(status, body);
    r.headers.push_back({"Retry-After", std::to_string(retryAfter)});
    return r;
}

// The time the run took as it was played: the sum of its updates' milliseconds.
int64_t PlayedMs(const RunFile::Run& run)
{
    int64_t ms = 0;
    for (uint8_t e : run.elapsed) ms += e;
    return ms;
}

}  // namespace

// The ticket reads milliseconds.seed.mac. The identity is signed but not written in it, so a
// ticket presented under another identity yields a different MAC and fails.
std::string IssueTicket(const std::string& key, const std::string& identity, int64_t issuedMs, int32_t seed)
{
    const std::string head = std::to_string(issuedMs) + "." + std::to_string(seed);
    return head + "." + Mac(key, identity + "|" + std::to_string(issuedMs) + "|" + std::to_string(seed));
}

bool CheckTicket(const std::string& key, const std::string& identity, const std::string& ticket, int64_t& issuedMs,
                 int32_t& seed)
{
    long long issued = 0;
    long s = 0;
    char mac[2 * MacBytes + 2] = {};
    int used = 0;
    // The pattern reads up to 33 hex digits, one more than a MAC has, so an overlong one is caught
    // by the length test below. %n is not counted in the result of 3, and comparing it with the
    // ticket's size rejects trailing text.
    if (ticket.size() > 64 || sscanf(ticket.c_str(), "%lld.%ld.%33[0-9a-f]%n", &issued, &s, mac, &used) != 3 ||
        (size_t)used != ticket.size() || s < INT32_MIN || s > INT32_MAX)
        return false;
    const std::string want = Mac(key, identity + "|" + std::to_string(issued) + "|" + std::to_string(s));
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // reveal how much of a guess was right. It needs equal lengths, hence the size test first.
    if (want.size() != strlen(mac) || CRYPTO_memcmp(want.data(), mac, want.size()) != 0) return false;
    // The text must be the one issued, digit for digit, so one ticket has one spelling.
    if (IssueTicket(key, identity, issued, (int32_t)s) != ticket) return false;
    issuedMs = issued;
    seed = (int32_t)s;
    return true;
}

// Values come back as written, with no percent decoding. The first match wins, and a missing name
// looks the same as an empty value. Comparing with the '=' included keeps "id" from matching
// "idx=1".
std::string QueryValue(const std::string& target, const std::string& name)
{
    size_t q = target.find('?');
    if (q == std::string::npos) return "";
    size_t at = q + 1;
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return "";
}

RunRoutes::RunRoutes(RunArchive& archive, Verifier& verifier, const RunLimits& limits, std::string ticketKey,
                     Resubmit resubmit)
    : archive_(archive), verifier_(verifier), limits_(limits), key_(std::move(ticketKey)),
      uploads_(limits.uploadRate, limits.uploadBurst), resubmit_(std::move(resubmit))
{
}

// The flag is set under lock_ so the refresher cannot miss it between its check and its sleep. The
// refresher is joined before archiveThread_, because it posts work there; it may never have
// started if Load failed or was not called.
RunRoutes::~RunRoutes()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (refresher_.joinable()) refresher_.join();
    archiveThread_.join();  // what it holds finishes while the archive is still open
}

bool RunRoutes::Load(std::string& error)
{
    std::vector<StoredRun> runs;
    if (!archive_.List(0, runs, error)) return false;
    for (const StoredRun& r : runs) Note(r);
    // List gives id order, so the last run has the highest id and the next refresh starts after
    // it.
    if (!runs.empty()) lastSeen_ = runs.back().id;
    refresher_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(lock_);
        while (!stop_.wait_for(hold, RefreshPeriod, [this] { return stopping_; }))
            boost::asio::post(archiveThread_, [this] { Refresh(); });
    });
    return true;
}

// A database that fails is asked again at the next period; the answers meanwhile use what is known.
void RunRoutes::Refresh()
{
    std::vector<StoredRun> runs;
    std::string error;
    if (!archive_.List(lastSeen_, runs, error)) return;
    for (const StoredRun& r : runs) {
        Note(r);
        // A claim this server kept for a run another server verified ranks now, not at the next GET.
        Submission claim;
        // Note has to come first, so that bests_ already covers this run if the resubmitted claim
        // passes through Clamp. TakeClaim has released lock_ by now, and Clamp would need it.
        if (TakeClaim(r, claim)) resubmit_(claim, [](bool) {});
    }
    if (!runs.empty()) lastSeen_ = runs.back().id;
}

void RunRoutes::Note(const StoredRun& run)
{
    std::lock_guard<std::mutex> hold(lock_);
    known_.insert(run.identity);
    Best& b = bests_[std::make_tuple(run.identity, run.version, run.difficulty)];
    // Strictly greater, so the earlier run keeps its place on a tie. The test for run 0 lets a
    // first run in even when it scored 0.
    if (run.score > b.score || b.run == 0) b = {run.score, run.id};
}

// Compares with runs of the submission's own version. A claim of 500 against a verified 300 goes
// on as 300, while the whole original, with its 500, is kept as the identity's claim and replaces
// any older one.
void RunRoutes::Clamp(Submission& s)
{
    const Submission claimed = s;
    bool above = false;
    std::lock_guard<std::mutex> hold(lock_);
    for (int b = 0; b < Boards; b++) {
        auto found = bests_.find(std::make_tuple(s.identity, s.version, b + 1));
        const int verified = found == bests_.end() ? 0 : found->second.score;
        if (s.best[b] > verified) {
            s.best[b] = verified;
            above = true;
        }
    }
    if (!above) return;
    const int64_t now = NowMs();
    // Full: the expired go first, then, if none had, the one after this identity in order.
    if (claims_.size() >= limits_.claims && !claims_.count(s.identity)) {
        for (auto c = claims_.begin(); c != claims_.end();)
            c = now - c->second.atMs > limits_.claimLifeMs ? claims_.erase(c) : std::next(c);
        if (claims_.size() >= limits_.claims) {
            // Wraps to the first entry when this identity sorts after all the others.
            auto next = claims_.upper_bound(s.identity);
            claims_.erase(next == claims_.end() ? claims_.begin() : next);
        }
    }
    claims_[s.identity] = {claimed, now};
}

// The claim must be for the run's version and at least its score on that board. With a run of 450,
// a claim of 500 is taken and removed, while one of 400 stays. An expired claim is dropped on the
// way.
bool RunRoutes::TakeClaim(const StoredRun& run, Submission& claim)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = claims_.find(run.identity);
    if (found == claims_.end()) return false;
    const Claim c = found->second;
    if (NowMs() - c.atMs > limits_.claimLifeMs) {
        claims_.erase(found);
        return false;
    }
    if (c.s.version != run.version || c.s.best[run.difficulty - 1] < run.score) return false;
    claim = c.s;
    claims_.erase(found);  // it ranks once; a later GET brings the player's next claim
    return true;
}

// Looks across game versions, and the caller must hold lock_. Scores of 300 and 450 give the 450;
// on a tie the later version wins, as the map is ordered by version within an identity. Using >=
// lets a run that scored 0 replace the empty start, whose run id of 0 means none.
RunRoutes::Best RunRoutes::TopOf(const std::string& identity, int board) const
{
    Best top;
    for (const auto& kept : bests_)
        if (std::get<0>(kept.first) == identity && std::get<2>(kept.first) == board && kept.second.score >= top.score)
            top = kept.second;
    return top;
}

// 0 when no verified run is as high as the place shows, so a link never leads to a run below the
// displayed score. The caller holds lock_.
int64_t RunRoutes::RunReaching(const Ranked& place, int board) const
{
    const Best top = TopOf(place.identity, board);
    return top.run != 0 && top.score >= place.score ? top.run : 0;
}

void RunRoutes::LinkRuns(Leaders& leaders) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (int b = 0; b < Boards; b++)
        for (size_t k = 0; k < leaders.best[b].size() && k < (size_t)TopCount; k++)
            leaders.best[b][k].run = RunReaching(leaders.best[b][k], b + 1);
}

// The lock covers just the lookup; the download is posted after it is released. An empty board and
// a first place without a verified run both answer 404.
void RunRoutes::ServeFirst(const Request& req, const Leaders& shown, Answer answer)
{
    if (req.method != "GET") return answer(Plain(405, ""));
    const std::string board = QueryValue(req.target, "board");
    if (board.size() != 1 || board[0] < '1' || board[0] >= '1' + Boards) return answer(Refused("a board 1 to 3 is needed"));
    const int b = board[0] - '0';
    const std::vector<Ranked>& places = shown.best[b - 1];
    int64_t run = 0;
    if (!places.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        run = RunReaching(places.front(), b);
    }
    if (run == 0) return answer(Plain(404, ""));
    Download(req, run, std::move(answer));
}

// False means the request was not handled and no answer was sent, so the caller may try other
// routes. On true, `answer` is called here or later from another thread.
bool RunRoutes::Serve(const Request& req, Answer answer)
{
    if (req.path == SeedPath) {
        if (req.method != "GET") return answer(Plain(405, "")), true;
        return Seed(req, std::move(answer)), true;
    }
    if (req.path == RunsPath) {
        if (req.method != "POST") return answer(Plain(405, "")), true;
        return Upload(req, std::move(answer)), true;
    }
    const std::string prefix = std::string(RunsPath) + "/";
    if (req.path.compare(0, prefix.size(), prefix) != 0 || req.method != "GET") return false;
    const std::string digits = req.path.substr(prefix.size());
    // Eighteen digits is the most that surely fits: 999999999999999999 is below the int64 limit,
    // so strtoll cannot overflow.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return answer(Plain(404, "")), true;
    Download(req, strtoll(digits.c_str(), nullptr, 10), std::move(answer));
    return true;
}

// Counts distinct new identities for a client within a UTC day. With a limit of 2, A and B pass, C
// is refused and A passes again. Identities with a verified run do not count, and the first call
// on a new day clears the counts for all clients.
bool RunRoutes::NewIdentityAllowed(const std::string& client, const std::string& identity)
{
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t day = NowMs() / MsPerDay;
    if (day != day_) {
        newToday_.clear();
        day_ = day;
    }
    if (known_.count(identity)) return true;
    std::set<std::string>& fresh = newToday_[client];
    if (fresh.count(identity)) return true;
    if ((int)fresh.size() >= limits_.newIdentitiesPerDay) return false;
    fresh.insert(identity);
    return true;
}

void RunRoutes::Seed(const Request& req, Answer answer)
{
    const std::string identity = QueryValue(req.target, "id");
    if (!ValidIdentity(identity)) return answer(Refused("an identity of 1 to 18 letters A to Z is needed"));
    if (!NewIdentityAllowed(ClientKey(req.client, DefaultIpv6Prefix), identity))
        return answer(Busy(429, "too many new identities from this address today\n", 3600));
    static thread_local std::mt19937 dice{std::random_device{}()};
    // The mask clears the top bit, so the seed is never negative and fits int32_t.
    const int32_t seed = (int32_t)(dice() & 0x7fffffff);
    answer(Plain(200, std::to_string(seed) + " " + IssueTicket(key_, identity, NowMs(), seed) + "\n"));
}

void RunRoutes::Upload(const Request& req, Answer answer)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        int retryAfter = 1;
        const double now = NowMs() / 1000.0;
        // Admission comes before the other checks, so uploads refused later still count against
        // the client's rate.
        if (!uploads_.Admit(ClientKey(req.client, DefaultIpv6Prefix), now, retryAfter)) {
            busy_++;
            return answer(Busy(429, "too many runs\n", retryAfter));
        }
    }
    const std::string identity = QueryValue(req.target, "id");
    const std::string ticket = QueryValue(req.target, "ticket");
    int64_t issuedMs = 0;
    int32_t seed = 0;
    auto refuse = [&](const std::string& reason) {
        refused_++;
        answer(Refused(reason));
    };
    if (!ValidIdentity(identity)) return refuse("an identity of 1 to 18 letters A to Z is needed");
    if (!CheckTicket(key_, identity, ticket, issuedMs, seed)) return refuse("the ticket was not issued to this identity");
    RunFile::Run run;
    std::string why;
    if (req.body.size() > MaxRunUploadBytes) return refuse("longer than the limit");
    if (!RunFile::Read(req.body, run, why)) return refuse(why);
    if (run.updates > limits_.maxUpdates) return refuse("longer than the limit");
    const int64_t age = NowMs() - issuedMs;
    if (age > limits_.ticketLifeMs) return refuse("the ticket has expired");
    // A run that took 90 seconds to play cannot arrive 60 seconds after its ticket, because the
    // seed it was played with came with that ticket.
    if (age < PlayedMs(run)) return refuse("arrived sooner than its own length after its ticket");
    // The replay uses the seed from the signed ticket, not one named by the uploader. The callback
    // copies the request and `answer`, as it runs after this method has returned.
    const bool queued = verifier_.Enqueue(req.body, seed, run.updates, [this, req, answer, identity, ticket](const Verdict& v) {
        Settle(identity, ticket, req.body, v, answer);
    });
    if (!queued) {
        busy_++;
        answer(Busy(503, "too many runs waiting, try again later\n", 2));
    }
}

// On a pool thread: a verified run is kept before the answer says so, and ranks from then on.
void RunRoutes::Settle(const std::string& identity, const std::string& ticket, std::string bytes, const Verdict& v,
                       Answer answer)
{
    if (!v.verified) {
        refused_++;
        return answer(Refused(v.reason));
    }
    StoredRun run;
    run.identity = identity;
    run.difficulty = v.difficulty;
    run.version = v.version;
    run.score = v.score;
    run.updates = v.updates;
    run.digest = v.digest;
    run.ticket = ticket;
    run.receivedMs = NowMs();
    run.bytes = std::move(bytes);
    // The write moves to archiveThread_, which keeps the connection on one thread. A ticket is
    // used up by Keep and not before, so a run refused in replay leaves it free for another upload
    // until it expires.
    boost::asio::post(archiveThread_, [this, run = std::move(run), answer]() mutable {
        bool used = false;
        std::string error;
        if (!archive_.Keep(run, used, error)) {
            if (used) {
                refused_++;
                return answer(Refused("the ticket already brought a run"));
            }
            busy_++;
            return answer(Busy(503, "try again later\n", 2));
        }
        Note(run);
        verified_++;
        const std::string said = "verified " + std::to_string(run.id) + " score " + std::to_string(run.score) + "\n";
        // A best the player claimed before the run came up ranks now; the answer waits for it.
        Submission claim;
        if (!TakeClaim(run, claim)) return answer(Plain(200, said));
        // The reply is the same whether or not the resubmission succeeds, since the run itself is
        // already stored.
        resubmit_(claim, [answer, said](bool) { answer(Plain(200, said)); });
    });
}

void RunRoutes::Download(const Request& req, int64_t id, Answer answer)
{
    (void)req;
    boost::asio::post(archiveThread_, [this, id, answer] {
        std::string bytes, error;
        if (!archive_.Fetch(id, bytes, error)) return answer(Busy(503, "try again later\n", 2));
        // Fetch reports an unknown id as empty bytes, which becomes 404 here; a database failure
        // gives 503 so that the client tries again.
        if (bytes.empty()) return answer(Plain(404, ""));
        Reply r;
        r.body = std::move(bytes);
        r.headers.push_back({"Content-Type", "application/octet-stream"});
        r.headers.push_back({"Content-Disposition", "attachment; filename=\"run-" + std::to_string(id) + ".run\""});
        answer(std::move(r));
    });
}

std::string RunRoutes::MetricsText() const
{
    std::string out = "# HELP wumplet_scores_runs_verified_total Uploaded runs by what became of them.\n"
                      "# TYPE wumplet_scores_runs_verified_total counter\n";
    // The rows refer to the live counters, and each is loaded as its line is written, so the three
    // values need not come from the same instant.
    const struct {
        const char* result;
        const std::atomic<uint64_t>& count;
    } rows[] = {{"verified", verified_}, {"refused", refused_}, {"busy", busy_}};
    for (const auto& r : rows)
        out += std::string("wumplet_scores_runs_verified_total{result=\"") + r.result + "\"} " + std::to_string(r.count.load()) + "\n";
    return out;
}

}  // namespace Scores

// LoadSupport.cpp: see LoadSupport.h.
#include "LoadSupport.h"

#include "BuildConfig.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

namespace LoadSupport {

namespace {
const auto PauseAfterRefusal = std::chrono::milliseconds(20);
const std::string Keyword = WUMPLET_KEYWORD;
const int Game = WUMPLET_GAME_NUMBER;
}  // namespace

std::string Identity(const std::string& prefix, int n)
{
    std::string id = prefix;
    // Base 26 with the lowest digit first: 27 gives B, B, A, A, A. Identities differ for n from 0
    // up to 26^5 - 1 (11,881,375) and repeat after that.
    for (int d = 0; d < 5; d++, n /= 26) id += (char)('A' + n % 26);
    return id;
}

std::string Payload(const std::string& identity, const std::string& name, const int best[3], const int last[3])
{
    char fields[160];
    // The name is both padded and cut to twelve characters, so the fields after it keep their form
    // for any name. The longest six numbers still fit the buffer; the identity, whose length is
    // not limited here, is joined outside it.
    snprintf(fields, sizeof fields, "{%-12.12s{%04d{0001{0000{%d{%d{%d{%d{%d{%d{ZARN{", name.c_str(), Game, best[0],
             last[0], best[1], last[1], best[2], last[2]);
    return identity + fields;
}

std::string SubmissionTarget(const std::string& prefix, int n, int best)
{
    const int bests[3] = {best, 0, 0}, lasts[3] = {best, 0, 0};
    return ScoreTarget(Payload(Identity(prefix, n), "Load", bests, lasts), Keyword, Game);
}

Answer GetFrom(int source, int port, const std::string& target)
{
    Answer answer;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Ten seconds for each send or receive, not for the whole exchange.
    timeval wait = {10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (uint32_t)(source % 60000 / 250 << 8) |
                                 (uint32_t)(source % 250 + 1));
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stands if bind or connect fails.
    answer.status = NotConnected;
    if (bind(s, (sockaddr*)&from, sizeof from) == 0 && connect(s, (sockaddr*)&to, sizeof to) == 0) {
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test process.
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = recv(s, buf, sizeof buf, 0)) > 0 && all.size() < (1u << 16)) all.append(buf, (size_t)n);
        // A reset before the first byte counts as not connected. A timeout, a close without a
        // reply or text that is not HTTP/1.1 gives status 0.
        const bool reset = n < 0 && errno == ECONNRESET && all.empty();
        answer.status = all.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(all.c_str() + 9) : reset ? NotConnected : 0;
        size_t body = all.find("\r\n\r\n");
        if (body != std::string::npos) answer.body = all.substr(body + 4);
    }
    close(s);
    return answer;
}

Load::Load(std::vector<int> ports, int threads, std::string prefix) : ports_(std::move(ports)), prefix_(std::move(prefix))
{
    for (int t = 0; t < threads; t++)
        clients_.emplace_back([this] {
            // The stop flag is tested first, so a stopping thread takes no further number.
            for (int n; !stop_ && (n = next_++) < Most;) {
                Sent sent{n, 0, Clock::now(), {}};
                // The number alone decides source address, port, identity and best score, so
                // ExpectEveryAnsweredStored can work out the stored row from it later. The score
                // is n + 1, which is never zero.
                sent.status = GetFrom(n, ports_[n % ports_.size()], SubmissionTarget(prefix_, n, n + 1)).status;
                sent.ended = Clock::now();
                {
                    // Held only for the append, so the requests themselves run side by side.
                    std::lock_guard<std::mutex> hold(lock_);
                    sent_.push_back(sent);
                }
                // Refusals come back at once; without a pause they would use up the whole load.
                if (sent.status != 200) std::this_thread::sleep_for(PauseAfterRefusal);
            }
        });
}

void Load::Stop()
{
    stop_ = true;
    // A request under way is finished and recorded before its thread is joined. Calling this again
    // does nothing more, as joined threads are skipped.
    for (std::thread& c : clients_)
        if (c.joinable()) c.join();
}

int Load::Count(int status, Clock::time_point from, Clock::time_point to)
{
    std::lock_guard<std::mutex> hold(lock_);
    return (int)std::count_if(sent_.begin(), sent_.end(), [&](const Sent& s) {
        // Only submissions that lie wholly inside the window count; one that began before it or
        // ended after it is left out.
        return s.status == status && s.began >= from && s.ended <= to;
    });
}

std::vector<Load::Sent> Load::All()
{
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
}

// Stop the load first: the rows are read before the list of answers, so a submission answered in
// between would be reported as lost. The check goes one way only, and a stored row whose answer
// never arrived is no failure. Returns how many were answered with 200.
int ExpectEveryAnsweredStored(StoreUnderTest& store, Load& load)
{
    std::set<std::string> stored;
    std::string rows = store.Query("SELECT identity || ' ' || best FROM scores WHERE board = 1");
    EXPECT_TRUE(store.Problem().empty()) << store.Problem();
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
        stored.insert(rows.substr(at, end - at));
    int answered = 0;
    for (const Load::Sent& s : load.All()) {
        if (s.status != 200) continue;
        answered++;
        // For number 27 the row sought is the prefix, then "BBAAA 28".
        EXPECT_EQ(stored.count(Identity(load.Prefix(), s.number) + " " + std::to_string(s.number + 1)), 1u)
            << "submission " << s.number << " was answered but is not stored";
    }
    return answered;
}

}  // namespace LoadSupport

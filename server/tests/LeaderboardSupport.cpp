// LeaderboardSupport.cpp: see LeaderboardSupport.h. Sections are cut out with plain searches and
// only the short rows go through a regular expression, keeping std::regex away from long inputs.
#include "LeaderboardSupport.h"

#include "BuildConfig.h"
#include "ScoreStore.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <regex>
#include <strings.h>

// Turns a table back into plain rankings and puts players into the store, so a test can compare
// both with one equality check. The reading half cuts each board section out of the HTML, matches
// its rows and undoes the entities, or walks the parsed JSON; both paths end in the same Ranking
// type. The writing half has two ways in: SubmitAll builds the payload and sends it over HTTP,
// while SeedStore hands the fields straight to the store. The two differ in padding: names sent
// over HTTP are filled to twelve characters, seeded names stay as given.
const std::vector<std::string> HostileNames = {
    "<script>alert(1)</script>", "</td></tr></table>", "\"quoted\" & 'single'", "<!-- open", "]]>{\"a\":1}\\",
    "</section><section class=\"board\" id=\"fake\">", "<b>Bold</b>", NameAlphabet,
};

namespace {

const std::string SectionOpen = "<section class=\"board\" id=\"";
const std::string SectionClose = "</section>";
const size_t NameSlots = 12;

// The closing mark is looked for only after the opening one. A missing mark and an empty stretch
// both give "", so callers cannot tell them apart.
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    size_t a = text.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    size_t b = text.find(close, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

// Undoes the entity forms a page or a serialised DOM uses for text.
std::string TextOf(const std::string& escaped)
{
    static const struct {
        const char* entity;
        char c;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string out;
    // One pass from left to right, never looking at its own output again: "&amp;lt;" gives "&",
    // then "lt;" is copied, so the result is the text "&lt;" and not "<". Replacing one entity
    // after another over the whole string could decode twice. A "&" that starts none of the five
    // forms is copied as it is.
    for (size_t i = 0; i < escaped.size();) {
        bool matched = false;
        for (const auto& e : entities) {
            size_t n = strlen(e.entity);
            if (escaped.compare(i, n, e.entity) == 0) {
                out += e.c;
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) out += escaped[i++];
    }
    return out;
}

ShownBoard ReadSection(const std::string& section)
{
    // No cell may hold a "<", so a row with an unescaped name does not match: it is missing from
    // the entries, and its tags stay behind for the markup check below.
    static const std::regex row("<tr><td class=\"place\">([^<]*)</td><td class=\"name\">([^<]*)</td>"
                                "<td class=\"score\">([^<]*)</td></tr>");
    static const std::regex known("</?(tr|td)( class=\"[a-z]+\"( colspan=\"3\")?)?>");
    ShownBoard board;
    // The caller cut the text just past the opening quote of the id, so everything up to the next
    // quote is the id, as in easy">.
    board.id = section.substr(0, section.find('"'));
    board.title = TextOf(Between(section, "<h2>", "</h2>"));
    std::string body = Between(section, "<tbody>", "</tbody>");
    for (std::sregex_iterator m(body.begin(), body.end(), row), end; m != end; ++m) {
        board.places.push_back((*m)[1]);
        board.entries.push_back({TextOf((*m)[2]), atoi((*m)[3].str().c_str())});
    }
    // Every "<" left once the rows and the page's own cells are gone came from a name.
    std::string rest = std::regex_replace(std::regex_replace(body, row, ""), known, "");
    board.markupInside = rest.find('<') != std::string::npos;
    return board;
}

}  // namespace

std::vector<ShownBoard> BoardsOnPage(const std::string& html)
{
    std::vector<ShownBoard> boards;
    // The search goes on from just past this opening, not from the section's end. A name that
    // reached the page unescaped with its own section tag therefore shows up as an extra board,
    // and a test expecting three finds four.
    for (size_t at = html.find(SectionOpen); at != std::string::npos; at = html.find(SectionOpen, at + 1)) {
        size_t end = html.find(SectionClose, at);
        // A section that is never closed ends the reading; the boards found before it are still
        // returned.
        if (end == std::string::npos) break;
        boards.push_back(ReadSection(html.substr(at + SectionOpen.size(), end - at - SectionOpen.size())));
    }
    return boards;
}

std::vector<Ranking> BoardsInJson(const std::string& json)
{
    std::vector<Ranking> boards;
    const nlohmann::json doc = nlohmann::json::parse(json);
    // A missing key throws as well, and so does a name or score of the wrong type, so a malformed
    // reply cannot pass for an empty board.
    for (const auto& board : doc.at("boards")) {
        Ranking r;
        for (const auto& e : board.at("entries")) r.push_back({e.at("name").get<std::string>(), e.at("score").get<int>()});
        boards.push_back(r);
    }
    return boards;
}

std::string HeaderOf(const HttpReply& reply, const std::string& name)
{
    const std::string& h = reply.head;
    // Starting at the first line break skips the status line. The last header is found only if the
    // head keeps its closing line break.
    for (size_t at = h.find("\r\n"); at != std::string::npos; at = h.find("\r\n", at + 2)) {
        size_t line = at + 2, colon = h.find(':', line), next = h.find("\r\n", line);
        // A colon beyond the next line break belongs to a later line, so this one is no header.
        if (colon == std::string::npos || next == std::string::npos || colon > next) continue;
        // Comparing lengths first keeps a name from matching a longer header that begins with it.
        // The value is taken from two past the colon, which counts on exactly one space there.
        if (colon - line == name.size() && strncasecmp(h.c_str() + line, name.c_str(), name.size()) == 0)
            return h.substr(colon + 2, next - colon - 2);
    }
    return "";
}

std::string PlayerPayload(const Player& p)
{
    std::string name = p.name;
    // Shorter names are filled up; longer ones go out uncut.
    if (name.size() < NameSlots) name += std::string(NameSlots - name.size(), ' ');
    char fixed[32];
    snprintf(fixed, sizeof fixed, "%04d{0001{0000{", WUMPLET_GAME_NUMBER);
    std::string payload = p.identity + "{" + name + "{" + fixed;
    // Board by board, best before last: bests 300, 10, 0 with the same lasts give
    // 300{300{10{10{0{0{.
    for (int b = 0; b < 3; b++) payload += std::to_string(p.best[b]) + "{" + std::to_string(p.last[b]) + "{";
    return payload + "ZARN{";
}

HttpReply SubmitAll(int port, const std::vector<Player>& players)
{
    // With no players this untouched reply is what the caller gets.
    HttpReply reply;
    for (const Player& p : players) {
        reply = Get(port, ScoreTarget(PlayerPayload(p), WUMPLET_KEYWORD, WUMPLET_GAME_NUMBER));
        if (reply.status != 200) break;
    }
    return reply;
}

bool SeedStore(const std::string& database, const std::vector<Player>& players, std::string& error)
{
    std::unique_ptr<Scores::ScoreStore> store = Scores::MakeStore(database, error);
    if (!store || !store->Open(database, error)) return false;
    std::string reply;
    for (const Player& p : players) {
        Scores::Submission s;
        s.identity = p.identity;
        s.name = p.name;
        for (int b = 0; b < 3; b++) {
            s.best[b] = p.best[b];
            s.last[b] = p.last[b];
        }
        if (!store->Submit(s, reply, error)) return false;
    }
    // Closed before returning, so the server can then be started on the same file.
    store->Close();
    return true;
}

// Leaderboard.cpp: the page and the JSON. Names come from players (or from whatever else wrote the
// database), so every byte of a name passes one escaping step before it reaches either text.
#include "Leaderboard.h"

namespace Scores {

const char* const BoardTitles[Boards] = {"Easy", "Normal", "Hard"};

const char* const PageType = "text/html; charset=utf-8";
const char* const JsonType = "application/json; charset=utf-8";

// The page's own inline style is its only resource; nothing may run, load or frame it.
const Header PageHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-cache"},
};
const size_t PageHeaderCount = sizeof PageHeaders / sizeof PageHeaders[0];

namespace {

const char* const GameTitle = "Wumplet";
// Names are printable ASCII; anything else stands as U+FFFD, so both texts stay valid UTF-8.
const char* const Replacement = "\xEF\xBF\xBD";

// The game's colours: the loading screen's purple, the title's yellow-to-orange, the score
// panel's half-black, the difficulty words and the score-line tints.
const char* const Style =
    "body{margin:0;padding:1em;min-height:100vh;box-sizing:border-box;color:#fff;"
    "font-family:'DejaVu Sans',Verdana,sans-serif;background:linear-gradient(#280050,#500028) fixed}"
    "h1{margin:0;font-size:2.6em;color:#ffa040;background:linear-gradient(#ffff40,#ff8040);"
    "-webkit-background-clip:text;background-clip:text;-webkit-text-fill-color:transparent}"
    "header p{margin:.2em 0 1em;color:#96dcff}"
    ".boards{display:flex;gap:1em;align-items:flex-start}"
    ".board{flex:1 1 0;min-width:0;padding:.6em 1em;background:rgba(0,0,0,.5);border-radius:.5em}"
    "h2{margin:.2em 0 .4em}#easy h2{color:#96dcff}#normal h2{color:#64ff64}#hard h2{color:#ff6464}"
    "table{width:100%;border-collapse:collapse}"
    "th{text-align:left;font-weight:normal;color:#ccc;font-size:.8em}"
    "td{padding:.25em 0}.place,th:first-child{width:3.2em}.name{white-space:pre;color:#ffdc96}"
    ".score,th:last-child{text-align:right}.score{color:#96ff96;font-variant-numeric:tabular-nums}"
    ".empty{color:#ccc}footer{margin-top:1.5em;color:#ccc;font-size:.9em}"
    "code{color:#ffdc96}"
    "@media (max-width:40em){.boards{flex-direction:column;align-items:stretch}}";

const char* const HowToGet =
    "Get Wumplet: build it from its source with <code>./run.sh</code>, choose your online name under "
    "Options, and each new best you set shows up here.";

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// One escaping pass shared by both texts: `special` maps a printable byte to its escape, or null.
template <class Special> std::string Escape(const std::string& name, Special special)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (!Printable(c)) out += Replacement;
        else if (const char* e = special(c)) out += e;
        else out += c;
    }
    return out;
}

const char* const MachineTime = "%Y-%m-%dT%H:%M:%SZ";  // for the JSON and the page's <time>
const char* const ReaderTime = "%Y-%m-%d %H:%M:%S UTC";

std::string Utc(std::time_t t, const char* format)
{
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    strftime(text, sizeof text, format, &utc);
    return text;
}

std::string BoardId(int b)
{
    std::string id = BoardTitles[b];
    id[0] = (char)(id[0] - 'A' + 'a');
    return id;
}

std::string Row(int place, const Ranked& e)
{
    // A place a verified run reached links the run; without one the row is as it always was.
    const std::string run = e.run == 0 ? ""
                                       : " <a class=\"run\" href=\"/runs/" + std::to_string(e.run) +
                                             "\" download>run</a>";
    return "<tr><td class=\"place\">" + std::to_string(place) + "</td><td class=\"name\">" + HtmlEscape(e.name) +
           "</td><td class=\"score\">" + std::to_string(e.score) + run + "</td></tr>\n";
}

std::string BoardSection(int b, const std::vector<Ranked>& entries)
{
    std::string html = "<section class=\"board\" id=\"" + BoardId(b) + "\">\n<h2>" + BoardTitles[b] +
                       "</h2>\n<table>\n<thead><tr><th scope=\"col\">Place</th><th scope=\"col\">Name</th>"
                       "<th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
    for (size_t k = 0; k < entries.size(); k++) html += Row((int)k + 1, entries[k]);
    if (entries.empty()) html += "<tr><td class=\"empty\" colspan=\"3\">No scores yet</td></tr>\n";
    return html + "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::string HtmlEscape(const std::string& name)
{
    return Escape(name, [](char c) -> const char* {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return nullptr;
        }
    });
}

std::string JsonEscape(const std::string& name)
{
    return Escape(name, [](char c) -> const char* {
        switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        default: return nullptr;
        }
    });
}

std::string LeaderboardPage(const Leaders& leaders, std::time_t made)
{
    std::string html = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + GameTitle +
                       " online scores</title>\n<style>" + Style + "</style>\n</head>\n<body>\n<header><h1>" +
                       GameTitle + "</h1><p>Online best scores</p></header>\n<main class=\"boards\">\n";
    for (int b = 0; b < Boards; b++) html += BoardSection(b, leaders.best[b]);
    return html + "</main>\n<footer>\n<p>Made <time datetime=\"" + Utc(made, MachineTime) + "\">" +
           Utc(made, ReaderTime) + "</time></p>\n<p>" + HowToGet +
           "</p>\n</footer>\n</body>\n</html>\n";
}

std::string LeaderboardJson(const Leaders& leaders, std::time_t made)
{
    // "stale" appears only while the places may be behind, so a current table keeps its old bytes.
    std::string json = std::string("{\"game\":\"") + GameTitle + "\",\"made\":\"" + Utc(made, MachineTime) + "\"," +
                       (leaders.stale ? "\"stale\":true," : "") + "\"boards\":[";
    for (int b = 0; b < Boards; b++) {
        if (b) json += ",";
        json += "{\"board\":" + std::to_string(b + 1) + ",\"title\":\"" + BoardTitles[b] + "\",\"entries\":[";
        const std::vector<Ranked>& places = leaders.best[b];
        for (size_t k = 0; k < places.size(); k++) {
            if (k) json += ",";
            json += "{\"place\":" + std::to_string(k + 1) + ",\"name\":\"" + JsonEscape(places[k].name) +
                    "\",\"score\":" + std::to_string(places[k].score) + "}";
        }
        json += "]}";
    }
    return json + "]}\n";
}

}  // namespace Scores

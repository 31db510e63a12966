// SubmissionFuzz.cpp: the score server's reading of a request target. With the first byte even the
// rest is the raw target as the server receives it; with it odd the rest is a payload, scrambled and
// escaped as the game's client sends one, so the field checks behind the scrambler are reached too.
#include "FuzzSupport.h"
#include "Submission.h"
#include "ZARNScramble.h"

#include "BuildConfig.h"

#include <cstdlib>
#include <string>

namespace {

Scores::Keying Keys;

// The marker words for what the scrambler's output may hold that a URL would not carry.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ': out += "*!U!*"; break;
        case '{': out += "*!J!*"; break;
        case '&': out += "*!A!*"; break;
        case '%': out += "*!P!*"; break;
        case '#': out += "*!H!*"; break;
        case '?': out += "*!Q!*"; break;
        case '+': out += "*!R!*"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!Scores::MakeKeying(Keys, WUMPLET_KEYWORD, WUMPLET_GAME_NUMBER)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in{data, size};
    bool payload = in.Take() & 1;
    std::string text((const char*)in.data, in.size);
    std::string target = text;
    if (payload)
        target = "/Scores.php?Game=" + std::to_string(WUMPLET_GAME_NUMBER) + "&Score=" +
                 Escape(ZARNScramble::Scramble(Keys.table, text));
    Scores::Submission s;
    std::string reason;
    if (Scores::ReadSubmission(target, Keys, s, reason)) {
        // An accepted submission holds what the store and the reply rely on.
        if (s.identity.empty() || s.identity.size() > 18 || s.name.size() != 12) abort();
    } else if (reason.empty()) {
        abort();  // every refusal says why
    }
    return 0;
}

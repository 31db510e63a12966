// ReplyFuzz.cpp: the score server's reply as the game's HTTP client gathers it and reads its table.
// The input reaches the client's reply reader from memory, in pieces as a socket would hand them
// over (the same loop, bound and marker search as a real exchange), so no socket or thread is
// needed per input. The first header byte is the piece size (0 gives it whole); the second says how
// the peer sends: bit 2 repeats the body past every bound (bits 0 and 1, a pause and a reset at the
// end, meant something only to the socket peer this target used to have, and are ignored).
#include "FuzzSupport.h"
#include "Glfw3/Internals.h"
#include "MyGame.h"

#include <string>

namespace {

const uint8_t RepeatPastLimit = 4;
const size_t RepeatBytes = 2 * sizeof webBuffer;  // past the reader's bound, so it must stop there
const size_t ReplyBound = 10000;                  // no extracted reply is ever longer

const char StartMarker[] = "[-\r\nData-]";

// The body as the client's filter sees it: control bytes other than CR and LF are dropped.
bool HasStartMarker(const std::string& body)
{
    std::string kept;
    for (char c : body)
        if ((signed char)c > 31 || c == '\r' || c == '\n') kept += c;
    return kept.find(StartMarker) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in{data, size};
    size_t piece = in.Take();
    uint8_t how = in.Take();
    std::string body((const char*)in.data, in.size);
    std::string wire = body;
    if ((how & RepeatPastLimit) && !body.empty())
        while (wire.size() < RepeatBytes) wire += body;
    std::string reply;
    ReadReplyPieces(wire.data(), wire.size(), piece, reply);
    ThisGame.ReadOnlineTable(reply);
    if (reply.size() > ReplyBound) abort();
    if (!reply.empty() && !HasStartMarker(wire.substr(0, sizeof webBuffer))) abort();  // nothing from outside the markers
    return 0;
}

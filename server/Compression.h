// Compression.h: the public table sent compressed to browsers that ask for it (Accept-Encoding),
// brotli before gzip, as the server has always done. Anything else gets the plain text.
#pragma once

#include <string>

namespace Scores {

// The coding to use for `acceptEncoding` ("br", "gzip" or "" for none): the one the client rates
// highest of those it accepts (q above 0, named or by "*"), brotli on a tie. Codings are whole
// tokens, in any case.
std::string ChooseCoding(const std::string& acceptEncoding);
// `text` in that coding; false when the library failed (then send it plain).
bool Encode(const std::string& coding, const std::string& text, std::string& out);

}  // namespace Scores

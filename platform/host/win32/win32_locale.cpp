// The locale's encoding on Windows: UTF-8. The host takes the command line
// in UTF-16 and hands it on as UTF-8, writes text to a console in UTF-16 and
// to a file or a pipe as UTF-8, and reads text as UTF-8, so no other
// codeset is ever the locale's, and none is converted.
#include "host/host_locale.h"

namespace host {

std::string locale_codeset() { return "UTF-8"; }

struct TextEncoding::Converters {};

TextEncoding::Converters* TextEncoding::open_converters(const std::string&) { return nullptr; }

void TextEncoding::close_converters(Converters*) {}

std::optional<EncodedChar> TextEncoding::encode_with(Converters&, char32_t) { return std::nullopt; }

std::optional<char32_t> TextEncoding::decode_with(Converters&, uint8_t) { return std::nullopt; }

}  // namespace host

// Plain text on Windows, for the plain machine (plain.h): UTF-8, every code
// page 437 glyph as itself. A console shows it as such (the host writes
// text to a console in UTF-16); a file or a pipe gets UTF-8, and text is
// read in UTF-8 too. Names in messages are UTF-8, as the command line is
// taken.
#include "pc/cp437.h"
#include "pc/name_quote.h"

namespace pc {

std::string locale_text(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char c : cp437) {
        if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else append_utf8(out, c == 0 ? U' ' : CP437_UNICODE[c]);
    }
    return out;
}

bool locale_utf8() { return true; }

const NameCharset& locale_name_charset() {
    static const NameCharset charset = NameCharset::utf8();
    return charset;
}

}  // namespace pc

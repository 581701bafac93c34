// The host's locale: which encoding the user's text is in (the terminal's,
// the messages', the names on the command line), and its characters one at
// a time, converted to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The codeset of the user's locale (LC_ALL, LC_CTYPE, LANG), as the C
// library names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"). On Linux what
// setlocale(LC_CTYPE, "") and nl_langinfo(CODESET) find, the process's own
// locale restored afterwards; when the locale the environment names is not
// installed, the codeset its name gives ("de_DE.ISO-8859-1", "en_US.utf8"),
// since that is what the terminal was set up for; ASCII when the name gives
// none. A UTF-8 name is taken as it is, without loading the locale. A
// locale in the directories of $LOCPATH is looked up only when every
// locale's LC_CTYPE there is a regular file (the C library's open of it
// would wait on a FIFO); otherwise it counts as one that is not installed.
// On Windows "UTF-8": the platform's text there is UTF-8 throughout.
std::string locale_codeset();

// True for the names of UTF-8 ("UTF-8", "utf8", "utf_8").
bool is_utf8_codeset(std::string_view codeset);

// One character in an encoding's bytes.
struct EncodedChar {
    char bytes[8] = {};
    uint8_t len = 0;
};

// The characters of one encoding, named by its codeset, one at a time.
// UTF-8 is converted by the host itself and opens nothing; any other
// codeset through the system's converters (iconv on POSIX), opened with the
// object. A codeset the system does not know converts nothing; the Windows
// host knows UTF-8 alone.
class TextEncoding {
public:
    explicit TextEncoding(std::string_view codeset);
    ~TextEncoding();
    TextEncoding(const TextEncoding&) = delete;
    TextEncoding& operator=(const TextEncoding&) = delete;

    bool utf8() const { return utf8_; }

    // `c` in the encoding's bytes (a stateful encoding's shift back to its
    // initial state included); none when the encoding lacks it or its form
    // is longer than EncodedChar holds.
    std::optional<EncodedChar> encode(char32_t c);
    // The character that `byte` alone is in the encoding; none when it is no
    // whole character by itself (in UTF-8 every byte from 0x80).
    std::optional<char32_t> decode(uint8_t byte);

private:
    // The host's converters to and from the codeset; null for UTF-8, and
    // for a codeset the host cannot convert.
    struct Converters;
    static Converters* open_converters(const std::string& codeset);
    static void close_converters(Converters* converters);
    static std::optional<EncodedChar> encode_with(Converters& converters, char32_t c);
    static std::optional<char32_t> decode_with(Converters& converters, uint8_t byte);

    bool utf8_;
    Converters* converters_ = nullptr;
};

}  // namespace host

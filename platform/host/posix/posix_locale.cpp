// The locale's encoding on a POSIX system: its codeset from the C library's
// locale (setlocale, nl_langinfo), its characters through iconv. Both are C
// library calls made directly, as the clock's localtime_r is; the look into
// $LOCPATH's directories before the C library opens a locale there goes
// through the table of system calls.
#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/host_locale.h"
#include "host/host_process.h"
#include "posix_syscalls.h"

namespace host {

namespace {

// The locale name that decides LC_CTYPE, as the C library picks it.
std::string ctype_locale_name() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// The codeset a locale name gives: "de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1"; ASCII for "C", "POSIX" or a name without one.
std::string codeset_of_name(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return "ANSI_X3.4-1968";
    std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return codeset.empty() ? "ANSI_X3.4-1968" : codeset;
}

// Whether LC_CTYPE of a locale in directory `dir` is something the C
// library would wait on or read as data without being a file: it opens
// DIR/LOCALE/LC_CTYPE, or DIR/LOCALE/LC_CTYPE/SYS_LC_CTYPE when that is a
// directory, with an open that waits.
bool holds_special_ctype(const std::string& dir) {
    DIR* d = sys.opendir(dir.c_str());  // never waits: no directory, no entries
    if (!d) return false;
    bool special = false;
    while (const dirent* e = sys.readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string file = dir + "/" + e->d_name + "/LC_CTYPE";
        struct stat st;
        if (sys.stat(file.c_str(), &st) != 0) continue;  // nothing the library could open
        if (S_ISDIR(st.st_mode)) {
            file += "/SYS_LC_CTYPE";
            if (sys.stat(file.c_str(), &st) != 0) continue;
        }
        if (!S_ISREG(st.st_mode)) {
            special = true;
            break;
        }
    }
    (void)sys.closedir(d);  // a directory only read: nothing its close could lose
    return special;
}

// Whether the C library may look the locale `name` up: always in the
// system's own locale files; in the directories of $LOCPATH (which a set-id
// program does not use) only when each locale's LC_CTYPE there is a
// regular file, and only for a name of one path component.
bool locale_lookup_is_safe(const std::string& name) {
    const char* path = trusted_environment("LOCPATH");
    if (!path || !*path) return true;
    if (name.find('/') != std::string::npos) return false;
    std::string_view rest(path);
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && holds_special_ctype(std::string(dir))) return false;
        if (colon == std::string_view::npos) return true;
        rest.remove_prefix(colon + 1);
    }
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // what iconv_open returns on failure

// The output of `cd` for `in`, into `out`; its length, or -1 when `in`
// does not convert whole. The converter starts from its initial state and
// is brought back to it.
int convert(iconv_t cd, const char* in, size_t in_len, char* out, size_t out_size) {
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a reset to the initial state: cannot fail
    char* ip = const_cast<char*>(in);
    char* op = out;
    size_t il = in_len, ol = out_size;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
    // A stateful encoding's shift back to its initial state.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return -1;
    return static_cast<int>(op - out);
}

}  // namespace

std::string locale_codeset() {
    // A UTF-8 locale's codeset is UTF-8 whether or not it is installed: no
    // need to load its files.
    const std::string name = ctype_locale_name();
    const std::string named = codeset_of_name(name);
    if (is_utf8_codeset(named)) return named;
    // A locale whose files the C library would wait on counts as one that
    // is not installed.
    if (!locale_lookup_is_safe(name)) return named;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, saved.c_str());
    } else {
        codeset = named;
    }
    return codeset;
}

// Characters go between UTF-32 (little-endian, one character in four
// bytes) and the codeset.
struct TextEncoding::Converters {
    iconv_t to_codeset = kNoConverter;
    iconv_t from_codeset = kNoConverter;
};

TextEncoding::Converters* TextEncoding::open_converters(const std::string& codeset) {
    Converters c;
    c.to_codeset = iconv_open(codeset.c_str(), "UTF-32LE");
    c.from_codeset = iconv_open("UTF-32LE", codeset.c_str());
    if (c.to_codeset == kNoConverter && c.from_codeset == kNoConverter) return nullptr;
    return new Converters(c);
}

void TextEncoding::close_converters(Converters* converters) {
    // Closing a converter frees memory; nothing is lost when it fails.
    if (converters->to_codeset != kNoConverter) (void)iconv_close(converters->to_codeset);
    if (converters->from_codeset != kNoConverter) (void)iconv_close(converters->from_codeset);
    delete converters;
}

std::optional<EncodedChar> TextEncoding::encode_with(Converters& converters, char32_t c) {
    if (converters.to_codeset == kNoConverter) return std::nullopt;
    char in[4];
    for (int i = 0; i < 4; ++i) in[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
    EncodedChar e;
    const int n = convert(converters.to_codeset, in, sizeof in, e.bytes, sizeof e.bytes);
    if (n < 0) return std::nullopt;
    e.len = static_cast<uint8_t>(n);
    return e;
}

std::optional<char32_t> TextEncoding::decode_with(Converters& converters, uint8_t byte) {
    if (converters.from_codeset == kNoConverter) return std::nullopt;
    const char in = static_cast<char>(byte);
    char out[8];
    if (convert(converters.from_codeset, &in, 1, out, sizeof out) != 4) return std::nullopt;
    char32_t c = 0;
    for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<uint8_t>(out[k]);
    return c;
}

}  // namespace host

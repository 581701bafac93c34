#include "dosname.h"

#include "dos_errors.h"
#include "host/host_files.h"
#include "pc/cp437.h"
#include "pc/utf8_text.h"

namespace dos {

// ---------------------------------------------------------------------------
// Code page 437 <-> UTF-8
// ---------------------------------------------------------------------------

std::string dos_name_to_host(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80) out += c;
        else append_utf8(out, CP437_UNICODE[b]);
    }
    return out;
}

namespace {

// The code page 437 byte for a code point; none when it has none. Names keep
// bytes below 0x80 as ASCII, so only 0x80-0xFF stand for other characters.
// U+0000 cannot occur (names end at NUL).
std::optional<uint8_t> dos_byte_for(char32_t c) {
    if (c == 0) return std::nullopt;
    if (c < 0x80) return static_cast<uint8_t>(c);
    return pc::cp437_byte_for(c);
}

// Converts; every character without a byte becomes '?'. Returns whether all
// had one.
bool to_dos(std::string_view utf8, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    bool exact = true;
    for (size_t i = 0; i < utf8.size();) {
        // A byte that starts no well-formed character is passed over alone.
        std::optional<char32_t> c = pc::next_utf8_character(utf8, i);
        if (std::optional<uint8_t> b = c ? dos_byte_for(*c) : std::nullopt) {
            out += static_cast<char>(*b);
        } else {
            out += '?';
            exact = false;
        }
    }
    return exact;
}

}  // namespace

std::string host_name_to_dos(std::string_view utf8) {
    std::string out;
    to_dos(utf8, out);
    return out;
}

bool host_name_to_dos_exact(std::string_view utf8, std::string& cp437) { return to_dos(utf8, cp437); }

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

std::string dos_to_unix_path(std::string_view name) {
    std::string p(name);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

void split_unix_path(const std::string& path, std::string& dir, std::string& base) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = path;
    } else {
        dir = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
}

static char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool dos_name_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

namespace {

// What an entry must be to stand for a component.
enum class Want { AnyEntry, Directory };


bool is_directory(const std::string& path) {
    host::FileInfo info;
    return host::entry_info(path, true, info) == host::Fault::None && info.kind == host::Kind::Directory;
}

// Looks for an entry of exactly the name `entry` in `dir`. Returns 0 when it
// is there and of the kind wanted, 2 when it is not, or another DOS error.
int exact_entry(const std::string& dir, const std::string& entry, Want want) {
    using host::Fault;
    std::string path = dir + entry;
    host::FileInfo info;
    // A directory on the way may be a link to one; the last part is the
    // entry itself, whatever it is or points to.
    Fault fault = host::entry_info(path, want == Want::Directory, info);
    if (fault == Fault::None)
        return want == Want::AnyEntry || info.kind == host::Kind::Directory ? DOS_OK : DOS_FILE_NOT_FOUND;
    switch (fault) {
        case Fault::NotFound:
        case Fault::LinkLoop:  // a directory on the way that is a looping link
            return DOS_FILE_NOT_FOUND;
        case Fault::NotDirectory: return DOS_PATH_NOT_FOUND;
        case Fault::NameTooLong: return DOS_PATH_NOT_FOUND;
        default: return dos_error(fault);
    }
}

// The entry of `dir` that matches `name` ignoring ASCII case, the least in
// byte order when several do. Returns 0 with `found` set, 2 when none
// matches, 3 when `dir` is missing.
int folded_entry(const std::string& dir, std::string_view name, Want want, std::string& found) {
    bool any = false;
    std::string dos;
    host::Fault fault = host::list_directory(dir, [&](std::string_view n, host::Kind kind) {
        if (any && n >= found) return;
        if (!host_name_to_dos_exact(n, dos) || !dos_name_equal(dos, name)) return;
        if (want == Want::Directory && kind != host::Kind::Directory && !is_directory(dir + std::string(n))) return;
        found = n;
        any = true;
    });
    if (fault != host::Fault::None)
        return fault == host::Fault::NotFound || fault == host::Fault::NotDirectory ? DOS_PATH_NOT_FOUND
                                                                                    : DOS_FILE_NOT_FOUND;
    return any ? DOS_OK : DOS_FILE_NOT_FOUND;
}

// Finds the entry of `dir` that the program's component `name` stands for
// (see dosname.h for the order). Returns 0 with `found` set, 2 when none,
// or another DOS error.
int find_entry(const std::string& dir, std::string_view name, Want want, std::string& found) {
    if (name == "." || name == "..") {
        found = name;
        return exact_entry(dir, found, Want::Directory);
    }
    std::string host = dos_name_to_host(name);
    int r = exact_entry(dir, host, want);
    if (r == DOS_OK) found = host;
    if (r != DOS_FILE_NOT_FOUND) return r;
    if (host != name) {
        r = exact_entry(dir, std::string(name), want);
        if (r == DOS_OK) found = name;
        if (r != DOS_FILE_NOT_FOUND) return r;
    }
    return folded_entry(dir, name, want, found);
}

}  // namespace

int resolve_parent(std::string_view name, std::string& dir, std::string& last) {
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return DOS_FILE_NOT_FOUND;
    std::string p = dos_to_unix_path(name);
    auto slash = p.rfind('/');
    dir.clear();
    if (p.front() == '/') dir.push_back('/');
    if (slash == std::string::npos) {
        last = p;
        return DOS_OK;
    }
    last = p.substr(slash + 1);
    if (last.empty()) return DOS_PATH_NOT_FOUND;  // "dir/" names no file
    std::string_view rest = std::string_view(p).substr(0, slash);
    while (!rest.empty()) {
        auto sep = rest.find('/');
        std::string_view component = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (component.empty()) continue;
        std::string found;
        int r = find_entry(dir, component, Want::Directory, found);
        if (r == DOS_FILE_NOT_FOUND) return DOS_PATH_NOT_FOUND;
        if (r) return r;
        dir += found;
        dir += '/';
    }
    return DOS_OK;
}

bool same_existing_file(std::string_view a, std::string_view b) {
    std::string pa, pb;
    host::FileInfo sa, sb;
    return resolve_existing(a, pa) == 0 && resolve_existing(b, pb) == 0 &&
           host::entry_info(pa, true, sa) == host::Fault::None && host::entry_info(pb, true, sb) == host::Fault::None &&
           host::same_file(sa, sb);
}

bool same_entry(std::string_view a, std::string_view b) {
    std::string dir_a, last_a, dir_b, last_b;
    if (resolve_parent(a, dir_a, last_a) != 0 || resolve_parent(b, dir_b, last_b) != 0) return false;
    if (!dos_name_equal(last_a, last_b)) return false;
    host::FileInfo sa, sb;
    return host::entry_info(dir_a.empty() ? "." : dir_a, true, sa) == host::Fault::None &&
           host::entry_info(dir_b.empty() ? "." : dir_b, true, sb) == host::Fault::None && host::same_file(sa, sb);
}

int resolve_existing(std::string_view name, std::string& path) {
    std::string dir, last, found;
    if (int r = resolve_parent(name, dir, last)) return r;
    if (int r = find_entry(dir, last, Want::AnyEntry, found)) return r;
    path = dir + found;
    return DOS_OK;
}

int resolve_for_create(std::string_view name, std::string& path) {
    std::string dir, last, found;
    if (int r = resolve_parent(name, dir, last)) return r;
    int r = find_entry(dir, last, Want::AnyEntry, found);
    if (r == DOS_OK) {
        path = dir + found;
        return DOS_OK;
    }
    if (r != DOS_FILE_NOT_FOUND) return r;
    path = dir + dos_name_to_host(last);
    return DOS_OK;
}

}  // namespace dos

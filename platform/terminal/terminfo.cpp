#include "terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_process.h"

namespace term {

namespace {

// The system's directories, searched last.
constexpr std::string_view SYSTEM_DIRS[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
// What an empty part of $TERMINFO_DIRS stands for.
constexpr std::string_view DEFAULT_DIR = "/usr/share/terminfo";

// Calls `visit` with each directory to search, in order, each once; stops
// when it returns true. Returns whether one did.
template <typename Visit>
bool each_dir(Visit&& visit) {
    constexpr size_t MAX_SEEN = 16;  // more are searched, only not checked for repeats
    std::string_view seen[MAX_SEEN];
    size_t n_seen = 0;
    auto offer = [&](std::string_view dir) {
        if (dir.empty()) return false;
        for (size_t i = 0; i < n_seen; ++i)
            if (seen[i] == dir) return false;
        if (n_seen < MAX_SEEN) seen[n_seen++] = dir;
        return visit(dir);
    };
    if (const char* t = host::trusted_environment("TERMINFO"); t && offer(t)) return true;
    std::string home;
    if (const char* h = host::trusted_environment("HOME"); h && *h) {
        home = h;
        home += "/.terminfo";
        if (offer(home)) return true;
    }
    if (const char* list = host::trusted_environment("TERMINFO_DIRS")) {
        std::string_view rest(list);
        for (;;) {
            size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            if (offer(dir.empty() ? DEFAULT_DIR : dir)) return true;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (std::string_view dir : SYSTEM_DIRS)
        if (offer(dir)) return true;
    return false;
}

// A plain entry name: one file name, never a path.
bool plain_name(std::string_view term) {
    return !term.empty() && term.size() <= 255 && term != "." && term != ".." &&
           term.find_first_of("/:") == std::string_view::npos;
}

// Reads file `path` whole when it is a regular file of at most
// TERMINFO_MAX_ENTRY bytes; false otherwise, and at once: the open does not
// wait (a FIFO without a writer, a terminal), and only a regular file is
// read. The buffer has the size the file has (one byte more, to see it end),
// so a start touches no more memory than the entry; a file that grows
// meanwhile is read on up to the limit.
bool read_entry_file(const char* path, std::unique_ptr<char[]>& data, size_t& size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(TERMINFO_MAX_ENTRY)) {
        ::close(fd);
        return false;
    }
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    data.reset(new char[capacity]);
    size = 0;
    bool ok = true;
    for (;;) {
        if (size == capacity && capacity <= TERMINFO_MAX_ENTRY) {
            std::unique_ptr<char[]> larger(new char[TERMINFO_MAX_ENTRY + 1]);
            std::memcpy(larger.get(), data.get(), size);
            data = std::move(larger);
            capacity = TERMINFO_MAX_ENTRY + 1;
        }
        ssize_t r = ::read(fd, data.get() + size, capacity - size);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        size += static_cast<size_t>(r);
        if (size > TERMINFO_MAX_ENTRY) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// The result is signed on purpose: bytes FF FF give -1 (absent) and FE FF give -2 (cancelled), so
// callers need only test for a negative value.
int16_t le16(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned first, since shifting a high byte by 24 as an int could reach
// the sign bit.
int32_t le32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

constexpr int MAGIC_LEGACY = 0432;  // 16-bit numbers
constexpr int MAGIC_32BIT = 01036;  // 32-bit numbers

}  // namespace

bool TerminfoEntry::load(const char* term) {
    if (!term || !plain_name(term)) return false;
    std::unique_ptr<char[]> data;
    std::string path;
    return each_dir([&](std::string_view dir) {
        // dir/x/xterm-256color
        path.assign(dir);
        path += '/';
        path += term[0];
        path += '/';
        path += term;
        size_t size = 0;
        // A file that cannot be read or is no valid entry returns false, so the search goes on to
        // the next directory instead of failing there.
        return read_entry_file(path.c_str(), data, size) && parse(std::move(data), size);
    });
}

bool TerminfoEntry::parse(std::unique_ptr<char[]> data, size_t size) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.get());
    if (!b || size < 12) return false;
    const int magic = le16(b);
    if (magic != MAGIC_LEGACY && magic != MAGIC_32BIT) return false;
    const int name_size = le16(b + 2), flag_count = le16(b + 4), number_count = le16(b + 6),
              string_count = le16(b + 8), table_size = le16(b + 10);
    if (name_size < 1 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0) return false;
    const size_t number_size = magic == MAGIC_32BIT ? 4 : 2;
    size_t at = 12;
    const size_t names_at = at;
    at += static_cast<size_t>(name_size);
    const size_t flags_at = at;
    at += static_cast<size_t>(flag_count);
    at += at & 1;  // numbers start on an even byte
    const size_t numbers_at = at;
    at += static_cast<size_t>(number_count) * number_size;
    const size_t offsets_at = at;
    at += static_cast<size_t>(string_count) * 2;
    const size_t table_at = at;
    at += static_cast<size_t>(table_size);
    if (at > size) return false;
    if (b[names_at + static_cast<size_t>(name_size) - 1] != '\0') return false;

    data_ = std::move(data);
    b = reinterpret_cast<const unsigned char*>(data_.get());
    names_ = std::string_view(data_.get() + names_at);
    flags_ = b + flags_at;
    flag_count_ = static_cast<size_t>(flag_count);
    numbers_ = b + numbers_at;
    number_count_ = static_cast<size_t>(number_count);
    number_size_ = number_size;
    offsets_ = b + offsets_at;
    string_count_ = static_cast<size_t>(string_count);
    table_ = data_.get() + table_at;
    table_size_ = static_cast<size_t>(table_size);
    parse_extended(at, size);
    return true;
}

// The extended part after the standard one, where there is one: a header of
// five counts (flags, numbers, strings, offsets, table bytes), the flags,
// the numbers from an even byte, the offsets (one per string value, then one
// per name: the flags', the numbers', the strings'), and a table that holds
// the string values and after them the names. A part that does not add up
// leaves the entry without extended capabilities.
void TerminfoEntry::parse_extended(size_t at, size_t size) {
    ext_flag_count_ = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(data_.get());
    at += at & 1;
    if (at + 10 > size) return;
    const int flags = le16(b + at), numbers = le16(b + at + 2), strings = le16(b + at + 4),
              offsets = le16(b + at + 6), table_size = le16(b + at + 8);
    if (flags < 0 || numbers < 0 || strings < 0 || table_size < 0 || offsets < strings + flags + numbers + strings)
        return;
    at += 10;
    const size_t flags_at = at;
    at += static_cast<size_t>(flags);
    at += at & 1;
    at += static_cast<size_t>(numbers) * number_size_;
    const size_t offsets_at = at;
    at += static_cast<size_t>(offsets) * 2;
    const size_t table_at = at;
    at += static_cast<size_t>(table_size);
    if (at > size) return;
    // The names begin where the last string value ends.
    const char* table = data_.get() + table_at;
    size_t names_at = 0;
    for (int i = 0; i < strings; ++i) {
        const int offset = le16(b + offsets_at + static_cast<size_t>(i) * 2);
        if (offset < 0 || offset >= table_size) continue;
        const void* end = std::memchr(table + offset, '\0', static_cast<size_t>(table_size - offset));
        if (!end) return;
        names_at = std::max(names_at, static_cast<size_t>(static_cast<const char*>(end) - table) + 1);
    }
    ext_flags_ = b + flags_at;
    ext_flag_count_ = static_cast<size_t>(flags);
    ext_name_offsets_ = b + offsets_at + static_cast<size_t>(strings) * 2;
    ext_names_ = table + names_at;
    ext_names_size_ = static_cast<size_t>(table_size) - names_at;
}

bool TerminfoEntry::flag(int index) const {
    // Comparing with 1 makes a cancelled flag, stored as a byte other than 1, read as false.
    return index >= 0 && static_cast<size_t>(index) < flag_count_ && flags_[index] == 1;
}

std::optional<int> TerminfoEntry::number(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= number_count_) return std::nullopt;
    const unsigned char* p = numbers_ + static_cast<size_t>(index) * number_size_;
    const int v = number_size_ == 4 ? le32(p) : le16(p);
    if (v < 0) return std::nullopt;  // -1 absent, -2 cancelled
    return v;
}

const char* TerminfoEntry::string(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= string_count_) return nullptr;
    const int offset = le16(offsets_ + static_cast<size_t>(index) * 2);
    if (offset < 0 || static_cast<size_t>(offset) >= table_size_) return nullptr;
    const char* s = table_ + offset;
    // A string that runs past the table is no string.
    if (!std::memchr(s, '\0', table_size_ - static_cast<size_t>(offset))) return nullptr;
    return s;
}

bool TerminfoEntry::extended_flag(std::string_view name) const {
    for (size_t i = 0; i < ext_flag_count_; ++i) {
        const int offset = le16(ext_name_offsets_ + i * 2);
        if (offset < 0 || static_cast<size_t>(offset) >= ext_names_size_) continue;
        const char* s = ext_names_ + offset;
        const size_t room = ext_names_size_ - static_cast<size_t>(offset);
        if (name.size() < room && name.compare(0, name.size(), s, name.size()) == 0 && s[name.size()] == '\0')
            return ext_flags_[i] == 1;
    }
    return false;
}

// The visitor never stops the walk, so each directory is listed. The names are copied because the
// views can point at a string local to each_dir.
std::vector<std::string> TerminfoEntry::search_dirs() {
    std::vector<std::string> dirs;
    each_dir([&](std::string_view dir) {
        dirs.emplace_back(dir);
        return false;
    });
    return dirs;
}

// ------------------------------------------------------------ expansion ---

namespace {

// The evaluation stack of an expansion; popping an empty one gives 0.
struct Stack {
    int values[32];
    int depth = 0;
    // A push onto a full stack is dropped, which keeps an overlong expression inside the array.
    void push(int v) {
        if (depth < 32) values[depth++] = v;
    }
    int pop() { return depth > 0 ? values[--depth] : 0; }
};

void append_decimal(std::string& out, long long v) {
    char digits[24];
    int n = 0;
    // Negating as unsigned also works for the lowest value, which has no positive counterpart.
    // Digits come out last first (120 as 0, 2, 1) and are then written backwards.
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do digits[n++] = static_cast<char>('0' + u % 10), u /= 10;
    while (u > 0);
    if (v < 0) out += '-';
    while (n > 0) out += digits[--n];
}

// After a false %t or a %e taken: skips to the part that follows. With
// `to_else` a %e of this level ends the skip too (its else part runs).
size_t skip_part(std::string_view cap, size_t i, bool to_else) {
    // Counts the nested %? passed on the way, so that their %e and %; do not end the skip. With no
    // closing %; the skip runs to the end of the string.
    int level = 0;
    while (i < cap.size()) {
        if (cap[i] != '%' || i + 1 >= cap.size()) {
            ++i;
            continue;
        }
        const char op = cap[i + 1];
        // Steps over both characters, so that "%%e" is a literal percent and a letter, not an
        // else.
        i += 2;
        if (op == '?') {
            ++level;
        } else if (op == ';') {
            if (level == 0) return i;
            --level;
        } else if (op == 'e' && level == 0 && to_else) {
            return i;
        }
    }
    return i;
}

}  // namespace

std::string terminfo_expand(std::string_view cap, const int* params, int count) {
    int p[9] = {};
    for (int k = 0; k < count && k < 9; ++k) p[k] = params[k];
    // Both sets start at zero in each call: even the static variables carry nothing over to the
    // next expansion.
    int dynamic_vars[26] = {}, static_vars[26] = {};
    Stack stack;
    std::string out;
    for (size_t i = 0; i < cap.size();) {
        const char ch = cap[i++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i >= cap.size()) break;
        // A printf form: %[[:]flags][width[.precision]][doxXs]
        // ("%-" and "%+" are arithmetic: those flags need the ':' first.)
        size_t spec = i;
        const bool colon = cap[spec] == ':';
        if (colon) ++spec;
        while (spec < cap.size() && cap[spec] != '\0' && std::strchr(colon ? "-+# " : "# ", cap[spec])) ++spec;
        while (spec < cap.size() && ((cap[spec] >= '0' && cap[spec] <= '9') || cap[spec] == '.')) ++spec;
        // A bare "%d" leaves spec at i and goes to the switch below; "%03d" is handled here and
        // turns 7 into "007".
        if (spec < cap.size() && std::strchr("doxXs", cap[spec]) && spec > i) {
            char format[32] = "%";
            size_t flen = 1;
            // Leaves room for the conversion letter and the NUL; a longer form is cut. The ':' is
            // terminfo's own mark and is not passed to snprintf.
            for (size_t k = cap[i] == ':' ? i + 1 : i; k < spec && flen < sizeof format - 3; ++k)
                format[flen++] = cap[k];
            const char conv = cap[spec] == 's' ? 'd' : cap[spec];  // no string parameters here
            format[flen++] = conv;
            format[flen] = '\0';
            char buf[128];
            int n = std::snprintf(buf, sizeof buf, format, stack.pop());
            // snprintf returns the length it wanted, not what it wrote: "%200d" returns 200 with
            // only 127 characters in buf.
            if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
            i = spec + 1;
            continue;
        }
        const char op = cap[i++];
        switch (op) {
        case '%':
            out += '%';
            break;
        case 'd':
        case 's':
            append_decimal(out, stack.pop());
            break;
        case 'o':
        case 'x':
        case 'X': {
            char buf[16];
            const char format[3] = {'%', op, '\0'};
            int n = std::snprintf(buf, sizeof buf, format, stack.pop());
            if (n > 0) out.append(buf, static_cast<size_t>(n));
            break;
        }
        case 'c': {
            // A NUL would end the string: sent as 0200, as terminals take it.
            const char c = static_cast<char>(stack.pop());
            out += c == '\0' ? '\200' : c;
            break;
        }
        case 'p':
            // '1' stands for p[0]. After any other character nothing is pushed, but it is still
            // passed over.
            if (i < cap.size() && cap[i] >= '1' && cap[i] <= '9') stack.push(p[cap[i] - '1']);
            ++i;
            break;
        case 'P':
        case 'g':
            if (i < cap.size()) {
                const char v = cap[i++];
                int* var = v >= 'a' && v <= 'z' ? &dynamic_vars[v - 'a'] : v >= 'A' && v <= 'Z' ? &static_vars[v - 'A'] : nullptr;
                if (var && op == 'P') *var = stack.pop();
                else if (var) stack.push(*var);
                else if (op == 'g') stack.push(0);
            }
            break;
        case '\'':
            // The cast keeps bytes from 0x80 up positive on the stack.
            if (i < cap.size()) stack.push(static_cast<unsigned char>(cap[i++]));
            if (i < cap.size() && cap[i] == '\'') ++i;
            break;
        case '{': {
            int v = 0;
            while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') v = v * 10 + (cap[i++] - '0');
            if (i < cap.size() && cap[i] == '}') ++i;
            stack.push(v);
            break;
        }
        case 'l':
            stack.pop();
            stack.push(0);  // no string parameters here
            break;
        case '+': case '-': case '*': case '/': case 'm':
        case '&': case '|': case '^': case '=': case '<': case '>':
        case 'A': case 'O': {
            // The right operand was pushed last and so comes off first: "%p1%{8}%-" with 12 pops 8
            // into b and 12 into a, and pushes 4.
            const int b = stack.pop(), a = stack.pop();
            int r = 0;
            switch (op) {
            // Sums, differences and products are taken as unsigned, so they wrap where signed
            // overflow would be undefined.
            case '+': r = static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); break;
            case '-': r = static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); break;
            case '*': r = static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); break;
            // Dividing by zero, or the lowest int by -1, would trap on common processors; both
            // give 0, here and for the remainder.
            case '/': r = b != 0 && !(a == INT32_MIN && b == -1) ? a / b : 0; break;
            case 'm': r = b != 0 && !(a == INT32_MIN && b == -1) ? a % b : 0; break;
            case '&': r = a & b; break;
            case '|': r = a | b; break;
            case '^': r = a ^ b; break;
            case '=': r = a == b; break;
            case '<': r = a < b; break;
            case '>': r = a > b; break;
            case 'A': r = a && b; break;
            case 'O': r = a || b; break;
            }
            stack.push(r);
            break;
        }
        case '!':
            stack.push(!stack.pop());
            break;
        case '~':
            stack.push(~stack.pop());
            break;
        case 'i':
            // Turns rows and columns counted from 0 into ones counted from 1: "%i%p1%d;%p2%d" with
            // 4 and 9 sends "5;10". It must come before the %p that reads them.
            ++p[0], ++p[1];
            break;
        case '?':
            break;
        // "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;" with 3 finds 3 < 8 and sends "33". With 12 the
        // test is false, the skip lands just after %e, and "94" is sent.
        case 't':
            if (!stack.pop()) i = skip_part(cap, i, true);
            break;
        case 'e':
            // Reached at the end of a then part: the rest is skipped.
            i = skip_part(cap, i, false);
            break;
        // Only closes a part that has run; skip_part steps past the %; itself when it ends a skip.
        case ';':
            break;
        default:
            break;  // an unknown form sends nothing
        }
    }
    return out;
}

}  // namespace term

// Compiled terminfo entries read directly: the search for a terminal type's
// entry file, the entry's capabilities by their standard numbers, and the
// expansion of parameterised strings.
//
// The search goes through $TERMINFO, ~/.terminfo, each directory of
// $TERMINFO_DIRS (an empty one is /usr/share/terminfo), then the system's
// directories, and opens each candidate file once; a directory that does not
// exist costs one failed open. Only a regular file of at most
// TERMINFO_MAX_ENTRY bytes is an entry: anything else under the name (a
// FIFO, a device, a directory) is passed over as a missing entry, at once.
// A set-id program ignores the environment's directories (host::trusted_environment),
// as it must not read files a user names.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// The standard numbers of the capabilities this program uses.
namespace ti {
enum Flag { AM = 1, XENL = 4, GN = 6, HC = 7, BCE = 28 };
enum Number { COLS = 0, LINES = 2, COLORS = 13 };
enum String {
    BEL = 1, CR = 2, CSR = 3, CLEAR = 5, EL = 6, HPA = 8, CUP = 10, CUD1 = 11, HOME = 12, CIVIS = 13,
    CNORM = 16, CUF1 = 17, SMACS = 25, BLINK = 26, BOLD = 27, SMCUP = 28, REV = 34, SMUL = 36,
    RMACS = 38, SGR0 = 39, RMCUP = 40, KCUD1 = 61, KF1 = 66, KF6 = 72, KHOME = 76, KNP = 81,
    KPP = 82, KCUU1 = 87, INDN = 109, CUF = 112, RIN = 113, VPA = 127, IND = 129, RI = 130,
    ACSC = 146, ENACS = 155, KEND = 164, EL1 = 269, OP = 297, SETAF = 359, SETAB = 360,
};
}  // namespace ti

class TerminfoEntry {
public:
    // Finds and reads the entry of terminal type `term` (see above). False
    // when no directory holds a valid one, or `term` is no plain name (empty,
    // ".", "..", or with '/' or ':' in it).
    bool load(const char* term);
    // Takes the bytes of a compiled entry (legacy or 32-bit numbers); false
    // when they are not one, or are cut short.
    bool parse(std::unique_ptr<char[]> data, size_t size);

    // The entry's names ("xterm-256color|xterm with 256 colors").
    std::string_view names() const { return names_; }
    bool flag(int index) const;
    // None when absent or cancelled.
    std::optional<int> number(int index) const;
    // nullptr when absent or cancelled; else NUL-terminated, padding kept.
    const char* string(int index) const;
    // An extended (user-defined) flag by its name ("RGB", "Tc"): true when
    // the entry's extended part has it set.
    bool extended_flag(std::string_view name) const;

    // The directories searched, in order, for this process's environment.
    static std::vector<std::string> search_dirs();

private:
    std::unique_ptr<char[]> data_;
    std::string_view names_;
    const unsigned char* flags_ = nullptr;
    size_t flag_count_ = 0;
    const unsigned char* numbers_ = nullptr;
    size_t number_count_ = 0, number_size_ = 2;
    const unsigned char* offsets_ = nullptr;
    size_t string_count_ = 0;
    const char* table_ = nullptr;
    size_t table_size_ = 0;
    // The extended part: its flags, and their names (NUL-terminated, in
    // `ext_names_`, `ext_names_size_` bytes) by offset.
    const unsigned char* ext_flags_ = nullptr;
    size_t ext_flag_count_ = 0;
    const unsigned char* ext_name_offsets_ = nullptr;
    const char* ext_names_ = nullptr;
    size_t ext_names_size_ = 0;

    void parse_extended(size_t at, size_t size);
};

// The largest entry file accepted (the 32-bit format's limit).
inline constexpr size_t TERMINFO_MAX_ENTRY = 32768;

// Expands parameterised string `cap` with parameters `params` (up to 9;
// missing ones are 0), in terminfo's language: %p, %d and the other printf
// forms, %c, %i, constants, arithmetic, logic, variables, %? %t %e %;.
// Padding is kept as written.
std::string terminfo_expand(std::string_view cap, const int* params, int count);

}  // namespace term

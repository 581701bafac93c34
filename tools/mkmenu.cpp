// mkmenu: writes sample menu executables for trying carvolt without the
// menu product.
//
//   mkmenu old SALES.EXE     a release-5.0 menu with a filled configuration
//   mkmenu new ZK.EXE        a release-5.2 menu program with its default one
//
// Options: --size N (total file size in bytes; a size that ends inside the
// record cuts it short), --at N (the record's byte position), --bad-tag
// (the record's tag is one the upgrade does not accept).
//
// The files are filler bytes with a program-like header, decoy byte pairs
// 30, 'Q' (some followed by tag-like text) ahead of the record, and the
// record past its release's scan start. Contents and time stamps are
// deterministic. These are sample files, not programs; the records are
// written field by field from their byte offsets.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr size_t SIZE50 = 13390, SIZE52 = 13201;
constexpr long SCAN50 = 20860, SCAN52 = 28520;

using Bytes = std::vector<uint8_t>;

// A small deterministic generator for filler and the bytes behind strings.
struct Lcg {
    uint32_t state;
    uint8_t next() {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    }
};

// A short string of capacity `cap` at `off`: length byte, text, and the
// bytes behind the length filled with `junk` (they carry no meaning).
void put_str(Bytes& b, size_t off, int cap, std::string_view text, Lcg& junk) {
    size_t n = text.size() < static_cast<size_t>(cap) ? text.size() : static_cast<size_t>(cap);
    b[off] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < static_cast<size_t>(cap); ++i)
        b[off + 1 + i] = i < n ? static_cast<uint8_t>(text[i]) : junk.next();
}
void put16(Bytes& b, size_t off, int v) {
    b[off] = static_cast<uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void put32(Bytes& b, size_t off, long v) {
    for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// --- The sample 5.0 menu: a sales office's menus ---
struct Menu {
    const char* title;
    const char* labels[10];
    const char* commands[10];
};

const Menu SALES_MENUS[11] = {
    {"   Sales Office  Main Menu   ",
     {" Order Entry ", "Invoices  ", "  Customer Ledger", " Price Lists ", "Reports", "  Word Processing  ",
      " Spreadsheet", "", "Utilities  ", "   Log Off   "},
     {"  CD \\SALES\\ORDERS  ", "INVOICE.EXE /M", "  LEDGER.EXE", "PRICES.EXE  ", "MENU 1", "  WP.EXE  ",
      "CALC.EXE", "", "MENU 2", "   EXIT  "}},
    {"  Monthly Reports  ",
     {"Sales by Region", " Sales by Rep ", "Open Orders ", " Back Orders", "", "", "", "", "", " Return "},
     {"REPORT REGION", " REPORT REP ", "REPORT OPEN", "REPORT BACK  ", "", "", "", "", "", "MENU 0"}},
    {"Utilities",
     {" Backup to Floppy ", "Restore", " Format Disk A: ", "Check Disk", "", "", "", "", "", "Return"},
     {"  BACKUP C:\\SALES A: /S  ", "RESTORE A: C:\\SALES /S", "FORMAT A:", " CHKDSK C: ", "", "", "", "", "",
      "MENU 0"}},
    {"      Warehouse      ",
     {"Stock Levels", " Goods In ", " Goods Out ", "Stocktake", "", "", "", "", "", "Return"},
     {"STOCK.EXE", "  GOODSIN.EXE", "GOODSOUT.EXE  ", "  STKTAKE.EXE /Y  ", "", "", "", "", "", "MENU 0"}},
    {"", {"", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", ""}},
    {"  Spare Menu  ", {"  ", "", "", "", "", "", "", "", "", ""}, {"  ", "", "", "", "", "", "", "", "", ""}},
    {"", {"", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", ""}},
    {"", {"", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", ""}},
    {"", {"", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", ""}},
    {"", {"", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", ""}},
    {"  Long Title: Year-End Closing, Archive and Audit Trail  ",
     {"A label that is thirty chars!!", "", "", "", "", "", "", "", "", ""},
     {"A command that fills the whole field of seventy-six characters to the brim..", "", "", "", "", "", "",
      "", "", ""}},
};

Bytes record50(bool bad_tag) {
    Bytes r(SIZE50);
    Lcg junk{50};
    std::string tag = (bad_tag ? cp437(u8"Quilmarn « V4.10 » 02 Feb 1987") : cp437(u8"Quilmarn « V5.00 » 12 Jan 1988")).str();
    put_str(r, 0, 30, tag, junk);
    for (int i = 0; i <= 10; ++i) {
        if (i > 0) put_str(r, 341 * static_cast<size_t>(i), 30, "unused", junk);
        for (int j = 1; j <= 10; ++j)
            put_str(r, 31 + 341 * static_cast<size_t>(i) + 31 * static_cast<size_t>(j - 1), 30,
                    SALES_MENUS[i].labels[j - 1], junk);
        put_str(r, 3751 + 847 * static_cast<size_t>(i), 76, SALES_MENUS[i].title, junk);
        for (int j = 1; j <= 10; ++j)
            put_str(r, 3828 + 847 * static_cast<size_t>(i) + 77 * static_cast<size_t>(j - 1), 76,
                    SALES_MENUS[i].commands[j - 1], junk);
    }
    for (int k = 1; k <= 10; ++k) r[13068 + static_cast<size_t>(k - 1)] = static_cast<uint8_t>(k * 11);
    for (int i = 0; i <= 10; ++i)
        for (int k = 1; k <= 7; ++k) {
            put16(r, 13078 + 14 * static_cast<size_t>(i) + 2 * static_cast<size_t>(k - 1), 0x1000 * (k % 8) + 0x10 * i + k);
            put16(r, 13232 + 14 * static_cast<size_t>(i) + 2 * static_cast<size_t>(k - 1), k % 2 ? 0x07 : 0x70 + i);
        }
    for (int k = 0; k < 4; ++k) r[13386 + static_cast<size_t>(k)] = junk.next();
    return r;
}

// --- The release-5.2 menu program's default configuration ---
Bytes record52(bool bad_tag, long at) {
    Bytes r(SIZE52);
    Lcg junk{52};
    std::string tag = (bad_tag ? cp437(u8"Quilmarn « V5.20 » 08 May 1989") : cp437(u8"Quilmarn « V5.20 » 07 May 1989")).str();
    put_str(r, 0, 30, tag, junk);
    put_str(r, 31, 76, "Quilmarn Menu System", junk);
    for (int i = 0; i <= 10; ++i) {
        put_str(r, 108 + 77 * static_cast<size_t>(i), 76, "Menu " + std::to_string(i), junk);
        for (int j = 1; j <= 10; ++j) {
            put_str(r, 965 + 310 * static_cast<size_t>(i) + 31 * static_cast<size_t>(j - 1), 30, "", junk);
            put_str(r, 4375 + 770 * static_cast<size_t>(i) + 77 * static_cast<size_t>(j - 1), 76, "", junk);
        }
        for (int k = 1; k <= 8; ++k) {
            put16(r, 12845 + 16 * static_cast<size_t>(i) + 2 * static_cast<size_t>(k - 1), 0x1F);
            put16(r, 13021 + 16 * static_cast<size_t>(i) + 2 * static_cast<size_t>(k - 1), 0x07);
        }
    }
    for (int k = 1; k <= 10; ++k) r[955 + static_cast<size_t>(k - 1)] = 0;
    put32(r, 13197, at - 1);
    return r;
}

// Filler that looks like program code, with no accidental 30, 'Q' pair.
Bytes filler(size_t n, uint32_t seed) {
    Bytes b(n);
    Lcg g{seed};
    for (size_t i = 0; i < n; ++i) b[i] = g.next();
    if (n >= 2) {
        b[0] = 'M';
        b[1] = 'Z';
    }
    const char* banner = "Quilmarn Menu System - sample file for upgrade trials, not a program";
    if (n > 600) std::memcpy(b.data() + 512, banner, std::strlen(banner));
    for (size_t i = 0; i + 1 < n; ++i)
        if (b[i] == 30 && b[i + 1] == 'Q') b[i + 1] = 'q';
    return b;
}

void put_bytes(Bytes& b, size_t off, std::string_view s) {
    for (size_t i = 0; i < s.size() && off + i < b.size(); ++i) b[off + i] = static_cast<uint8_t>(s[i]);
}

// Decoys the scan must step over: bare pairs, and tag-like texts that fail
// the tag test, some before the scan start and some past it.
// A 5.2 file holds no 5.0 tag (it would pass the 5.0 scan when the file is
// taken for an old menu), and a 5.0 file no 5.2 tag.
void plant_decoys(Bytes& b, long scan, long at, bool release52) {
    std::string bare = std::string("\x1E") + "Q";
    std::string near = std::string("\x1E") +
                       (release52 ? cp437(u8"Quilmarn « V5.20 » 01 Apr 1989") : cp437(u8"Quilmarn « V5.01 » 12 Jan 1988")).str();
    long spots[] = {1000, scan - 40, scan + 1, scan + 700, scan + 1500, scan + 2300};
    int n = 0;
    for (long s : spots) {
        if (s < 0 || s + 40 > at) continue;
        put_bytes(b, static_cast<size_t>(s), n % 2 == 0 ? bare : near);
        ++n;
    }
}

// Local time to a Linux time stamp.
time_t local_time(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

int usage() {
    std::fprintf(stderr,
                 "usage: mkmenu old|new FILE [--size BYTES] [--at OFFSET] [--bad-tag]\n"
                 "  old  a release-5.0 sample menu (for example SALES.EXE)\n"
                 "  new  a release-5.2 sample menu program (ZK.EXE)\n");
    return 2;
}

bool parse_number(const char* s, long& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtol(s, &end, 10);
    return errno == 0 && end && *end == 0 && v >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string kind = argv[1];
    if (kind != "old" && kind != "new") return usage();
    bool release52 = kind == "new";
    const char* path = argv[2];
    long size = -1, at = release52 ? 30000 : 23456;
    bool bad_tag = false;
    for (int i = 3; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--bad-tag") {
            bad_tag = true;
        } else if ((opt == "--size" || opt == "--at") && i + 1 < argc) {
            long v;
            if (!parse_number(argv[++i], v)) return usage();
            (opt == "--size" ? size : at) = v;
        } else {
            return usage();
        }
    }
    const size_t rec_size = release52 ? SIZE52 : SIZE50;
    if (size < 0) size = at + static_cast<long>(rec_size) + 2345;

    // Build the whole image with the record in place, then cut it to size.
    size_t full = static_cast<size_t>(at) + rec_size;
    if (static_cast<size_t>(size) > full) full = static_cast<size_t>(size);
    Bytes image = filler(full, release52 ? 5200 : 5000);
    plant_decoys(image, release52 ? SCAN52 : SCAN50, at, release52);
    Bytes rec = release52 ? record52(bad_tag, at) : record50(bad_tag);
    std::memcpy(image.data() + at, rec.data(), rec.size());
    image.resize(static_cast<size_t>(size));

    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "mkmenu: cannot create %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    bool ok = image.empty() || std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "mkmenu: cannot write %s: %s\n", path, std::strerror(errno));
        std::remove(path);
        return 1;
    }
    time_t stamp = release52 ? local_time(1989, 5, 7, 5, 20, 0) : local_time(1988, 1, 12, 9, 30, 0);
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    if (utimensat(AT_FDCWD, path, times, 0) != 0) {
        std::fprintf(stderr, "mkmenu: cannot set the date of %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::printf("%s: release %s sample, %ld bytes, record at %ld%s\n", path, release52 ? "5.2" : "5.0", size, at,
                bad_tag ? " (with a tag the upgrade rejects)" : "");
    return 0;
}

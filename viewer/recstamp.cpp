// Build tool: stamps the document record's file offset minus 1 into its
// CONFIGOFFSET field inside a built (or installed, possibly stripped)
// executable, and checks that the self-update's scan will find exactly that
// record.
//
//   recstamp EXECUTABLE          stamp, then check
//   recstamp --check EXECUTABLE  check only: the stamp must already be right
//
// Checks, after stamping:
// - exactly one place in the file holds a full record-length stretch that
//   begins with the tag and its length byte: the record;
// - the scan from the stamped CONFIGOFFSET finds it at its first probe;
// - the scan from 7440 (a CONFIGOFFSET of 0) finds it too.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "docrecord.h"
#include "pc/cp437.h"
#include "selfupdate.h"

namespace {

using Bytes = std::vector<uint8_t>;

TAGSTR tag() { return TAGSTR(cp437(LUMEDATAGTEXT)); }

bool passes(const Bytes& file, size_t pos, const TAGSTR& t) {
    if (pos + RECLEN > file.size()) return false;
    return std::memcmp(file.data() + pos, &t, sizeof t) == 0;
}

// The self-update's scan on a file image: -1 when it finds nothing.
// `probes` counts the two-byte probes made.
long scan(const Bytes& file, int32_t configoffset, const TAGSTR& t, long& probes) {
    long pos = configoffset != 0 ? configoffset : SCANSTART;
    probes = 0;
    for (;;) {
        size_t got;
        do {
            ++pos;
            ++probes;
            got = pos < 0 ? 0 : static_cast<size_t>(pos) >= file.size() ? 0 : std::min<size_t>(2, file.size() - pos);
        } while (got == 2 && (file[pos] != t.len || file[pos + 1] != t.ch[0]));
        if (static_cast<size_t>(pos) + RECLEN > file.size()) return -1;
        if (passes(file, pos, t)) return pos;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool check_only = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check_only) {
        std::cerr << "usage: recstamp [--check] EXECUTABLE\n";
        return 2;
    }
    const char* path = argv[argc - 1];
    Bytes file;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "recstamp: cannot read " << path << "\n";
            return 1;
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TAGSTR t = tag();
    std::vector<size_t> found;
    for (size_t p = 0; p + RECLEN <= file.size(); ++p)
        if (file[p] == t.len && passes(file, p, t)) found.push_back(p);
    if (found.size() != 1) {
        std::cerr << "recstamp: " << path << ": " << found.size()
                  << " places pass the tag scan, need exactly one:";
        for (size_t p : found) std::cerr << " " << p;
        std::cerr << "\n";
        return 1;
    }
    size_t record = found[0];
    if (record <= static_cast<size_t>(SCANSTART)) {
        std::cerr << "recstamp: record at " << record << ", before the scan start " << SCANSTART + 1 << "\n";
        return 1;
    }
    LONGINT stamp(static_cast<int32_t>(record - 1));
    if (check_only) {
        if (std::memcmp(file.data() + record + OFFCNFGPOS, stamp.b, sizeof stamp.b) != 0) {
            std::cerr << "recstamp: " << path << ": CONFIGOFFSET is not " << record - 1 << "\n";
            return 1;
        }
    }
    std::memcpy(file.data() + record + OFFCNFGPOS, stamp.b, sizeof stamp.b);
    if (!check_only) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(record + OFFCNFGPOS));
        out.write(reinterpret_cast<const char*>(stamp.b), sizeof stamp.b);
        out.close();
        if (!out) {
            std::cerr << "recstamp: cannot write " << path << "\n";
            return 1;
        }
    }
    // Check what is on disk now, not what was meant to be written.
    Bytes check;
    {
        std::ifstream in(path, std::ios::binary);
        check.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (check != file) {
        std::cerr << "recstamp: " << path << " does not read back as stamped\n";
        return 1;
    }
    long probes = 0;
    long at = scan(check, static_cast<int32_t>(record - 1), t, probes);
    if (at != static_cast<long>(record) || probes != 1) {
        std::cerr << "recstamp: the scan from the stamped offset finds " << at << " after " << probes
                  << " probes, not " << record << " at once\n";
        return 1;
    }
    at = scan(check, 0, t, probes);
    if (at != static_cast<long>(record)) {
        std::cerr << "recstamp: the scan from " << SCANSTART << " finds " << at << ", not " << record << "\n";
        return 1;
    }
    std::cout << "recstamp: " << path << ": record at " << record << ", CONFIGOFFSET " << record - 1 << "\n";
    return 0;
}

// The terminal key decoder on arbitrary input bytes. The keys must not
// depend on how the bytes are split into reads (the terminal delivers them
// in any pieces), and after a flush nothing is held.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "terminal/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece size (1 to 16 bytes) of the second feed.
    size_t piece = data[0] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    term::KeyDecoder whole;
    std::vector<pc::PcKey> a = whole.feed(bytes);
    for (const pc::PcKey& k : whole.flush()) a.push_back(k);
    FUZZ_CHECK(!whole.pending());

    term::KeyDecoder pieces;
    std::vector<pc::PcKey> b;
    for (size_t at = 0; at < bytes.size(); at += piece) pieces.feed(bytes.substr(at, piece), b);
    pieces.flush(b);
    FUZZ_CHECK(!pieces.pending());

    FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        FUZZ_CHECK(a[i].ascii == b[i].ascii && a[i].scan == b[i].scan);
    }
    return 0;
}

// The viewer's text import: NAME.TXT holds the fuzzer's bytes, F9's load
// reads it on the headless PC. The document must come out in its shape:
// at most 79 characters a line, MAXENT a multiple of 23 from 23 to 276,
// no line break inside a line, and the title the file's first line.
#include <cstdint>
#include <cstring>
#include <string>

#include "browser.h"
#include "docrecord.h"
#include "fuzz_common.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "screen.h"
#include "textio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TABREC shipped = LUMEDAREC;
    fuzzcommon::enter_scratch_dir();
    rt::power_on_headless(3);
    LUMEDAREC = shipped;
    INITKEYID();
    for (int k = 1; k <= 7; ++k) ACTATTR[k] = COLORS[k];
    VIDEOSEG = 0xB800;
    TMPNAME = "LUMEDA";
    TMPPATH = "LUMEDA.TXT";
    UPDATED = false;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzcommon::write_file("LUMEDA.TXT", bytes);
    headless::headless_push_key({13, 0});  // for the "Text may be lost" warning
    try {
        LOADTEXT();
    } catch (const pc::ProgramHalted&) {
        FUZZ_CHECK(!"a load of a readable file never stops the program");
    } catch (const headless::HeadlessOutOfKeys&) {
        FUZZ_CHECK(!"the load waited for more than one key");
    }
    FUZZ_CHECK(UPDATED);
    FUZZ_CHECK(MAXENT >= 23 && MAXENT <= 276 && MAXENT % 23 == 0);
    for (int i = 0; i <= MAXENT; ++i) {
        FUZZ_CHECK(TXTEQU[i].len <= 79);
        FUZZ_CHECK(std::memchr(TXTEQU[i].view().data(), 13, TXTEQU[i].len) == nullptr);
        FUZZ_CHECK(std::memchr(TXTEQU[i].view().data(), 26, TXTEQU[i].len) == nullptr);
    }
    // The title: the file's first line, up to CR or Ctrl-Z, cut to 79.
    size_t end = bytes.find_first_of(std::string("\r\x1a", 2));
    std::string first = bytes.substr(0, end == std::string::npos ? bytes.size() : end).substr(0, 79);
    FUZZ_CHECK(std::string(TXTEQU[0].view()) == first);
    return 0;
}

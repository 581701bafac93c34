// The tag scans over arbitrary files: the viewer's self-update scan
// (built as fuzz_viewerscan) and carvolt's 5.0 and 5.2 scans (built as
// fuzz_menuscan; the two programs cannot be linked together). For the menu
// scans the first byte picks the release. The bytes, placed behind the
// scan's start offset, are the file. A scan either finds a
// record that passes its tag test, which is then written back in place
// and nowhere else, or stops with its "corrupted" report and leaves the
// file as it was.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#if defined(FUZZ_VIEWER_SCAN)
#include "browser.h"
#include "docrecord.h"
#include "selfupdate.h"
#else
#include "menuconfig.h"
#include "transfer.h"
#endif

namespace {

const char* FILE_NAME = "SCAN.EXE";

// Bytes that hold no prefix pair (length byte 30, "Q"), so that only the
// fuzzer's part of the file can match.
std::string padding(size_t n) { return std::string(n, '\0'); }

#if defined(FUZZ_VIEWER_SCAN)
void viewer_scan(const std::string& body) {
    static const TABREC shipped = LUMEDAREC;
    LUMEDAREC = shipped;
    INITKEYID();
    CONFIGOFFSET = 0;
    std::string before = padding(SCANSTART + 1) + body;
    fuzzcommon::write_file(FILE_NAME, before);
    headless::headless_push_key({13, 0});  // for a write-error message
    bool stopped = false;
    try {
        UPDATECONFIGAT(FILE_NAME);
    } catch (const pc::ProgramHalted& h) {
        FUZZ_CHECK(h.exit_code == 7);
        stopped = true;
    }
    std::string after = fuzzcommon::read_file(FILE_NAME);
    FUZZ_CHECK(after.size() == before.size());
    if (stopped) {
        FUZZ_CHECK(after == before);
        return;
    }
    size_t at = static_cast<size_t>(CURRENTPOS);
    FUZZ_CHECK(at > SCANSTART && at + RECLEN <= after.size());
    FUZZ_CHECK(after.compare(0, at, before, 0, at) == 0);
    FUZZ_CHECK(after.compare(at + RECLEN, std::string::npos, before, at + RECLEN, std::string::npos) == 0);
    TABREC written;
    std::memcpy(&written, after.data() + at, RECLEN);
    FUZZ_CHECK(written.KEYIDREC.len == KEYID.len && written.KEYIDREC == KEYID);
    FUZZ_CHECK(written.OFFCNFG == CURRENTPOS - 1);
    FUZZ_CHECK(written.MAXENTREC == MAXENT);
}

#else
void menu_scan(const std::string& body, bool release52) {
    int32_t start = release52 ? SCAN52 : SCAN50;
    std::string before = padding(static_cast<size_t>(start) + 1) + body;
    fuzzcommon::write_file(FILE_NAME, before);
    headless::headless_push_key({13, 0});  // Enter at the abort screen
    bool stopped = false;
    try {
        if (release52) {
            std::memset(&OLDCONFIG, 0, sizeof OLDCONFIG);
            MODIFYCONFIG(FILE_NAME);
        } else {
            OBTAINCONFIG(FILE_NAME);
        }
    } catch (const pc::ProgramHalted& h) {
        FUZZ_CHECK(h.exit_code == 7);
        stopped = true;
    }
    if (MENUFILE.state != dos::FileState::Closed) dos::close(MENUFILE);
    std::string after = fuzzcommon::read_file(FILE_NAME);
    FUZZ_CHECK(after.size() == before.size());
    if (stopped || !release52) {
        FUZZ_CHECK(after == before);
        if (!stopped) FUZZ_CHECK(SCANPOS > start && TAGOK50(OLDCONFIG));
        return;
    }
    size_t at = static_cast<size_t>(SCANPOS);
    FUZZ_CHECK(SCANPOS > start && at + sizeof(CONFIG52) <= after.size());
    FUZZ_CHECK(after.compare(0, at, before, 0, at) == 0);
    FUZZ_CHECK(after.compare(at + sizeof(CONFIG52), std::string::npos, before, at + sizeof(CONFIG52), std::string::npos) == 0);
    CONFIG52 written;
    std::memcpy(&written, after.data() + at, sizeof written);
    FUZZ_CHECK(TAGOK52(written));
    FUZZ_CHECK(written.SCANSTART == SCANPOS - 1);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzcommon::enter_scratch_dir();
    rt::power_on_headless(3);
#if defined(FUZZ_VIEWER_SCAN)
    viewer_scan(std::string(reinterpret_cast<const char*>(data), size));
#else
    if (size == 0) return 0;
    menu_scan(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] % 2 == 1);
#endif
    return 0;
}

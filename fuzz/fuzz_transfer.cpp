// The configuration transfer from an arbitrary 5.0 record: the fuzzer's
// bytes are OLDCONFIG, MODIFYCONFIG carries them into a 5.2 record in a
// menu file. Every title comes out 76 characters long, every label 30,
// every command without surrounding spaces, the eighth attributes 7, and
// the file changes inside the record only.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "headless/headless.h"
#include "menuconfig.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "transfer.h"

namespace {

constexpr size_t AT = SCAN52 + 1;  // the record right at the scan's first probe

const std::string& menu_file() {
    static const std::string bytes = [] {
        CONFIG52 rec;
        std::memset(&rec, 0xB1, sizeof rec);
        rec.MENUTAG.assign(TAG52);
        std::string b(AT, '\0');
        b.append(reinterpret_cast<const char*>(&rec), sizeof rec);
        b.append(100, '\x5A');
        return b;
    }();
    return bytes;
}

bool spaced_at_ends(const ShortString<76>& s) {
    return s.len > 0 && (s.view().front() == ' ' || s.view().back() == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzcommon::enter_scratch_dir();
    rt::power_on_headless(3);
    std::memset(&OLDCONFIG, 0, sizeof OLDCONFIG);
    std::memcpy(&OLDCONFIG, data, size < sizeof OLDCONFIG ? size : sizeof OLDCONFIG);
    // Short strings whose length byte exceeds their capacity are part of
    // "arbitrary": the transfer must not read past the field.
    fuzzcommon::write_file("NEW.EXE", menu_file());
    try {
        MODIFYCONFIG("NEW.EXE");
    } catch (const pc::ProgramHalted&) {
        FUZZ_CHECK(!"the transfer into a sound 5.2 record never stops");
    }
    std::string after = fuzzcommon::read_file("NEW.EXE");
    const std::string& before = menu_file();
    FUZZ_CHECK(after.size() == before.size());
    FUZZ_CHECK(after.compare(0, AT, before, 0, AT) == 0);
    FUZZ_CHECK(after.compare(AT + sizeof(CONFIG52), std::string::npos, before, AT + sizeof(CONFIG52), std::string::npos) == 0);
    CONFIG52 r;
    std::memcpy(&r, after.data() + AT, sizeof r);
    FUZZ_CHECK(TAGOK52(r));
    FUZZ_CHECK(r.SCANSTART == static_cast<int32_t>(AT) - 1);
    for (int i = 0; i <= 10; ++i) {
        FUZZ_CHECK(r.MENUTITLE[i].len == 76);
        for (int j = 0; j < 10; ++j) {
            FUZZ_CHECK(r.OPTLABEL[i][j].len == 30);
            FUZZ_CHECK(r.OPTCMD[i][j].len <= 76);
            FUZZ_CHECK(!spaced_at_ends(r.OPTCMD[i][j]));
        }
        for (int k = 0; k < 7; ++k) {
            FUZZ_CHECK(r.COLORATTR[i][k] == OLDCONFIG.COLORATTR[i][k]);
            FUZZ_CHECK(r.MONOATTR[i][k] == OLDCONFIG.MONOATTR[i][k]);
        }
        FUZZ_CHECK(r.COLORATTR[i][7] == 7 && r.MONOATTR[i][7] == 7);
    }
    FUZZ_CHECK(std::memcmp(r.BYTEARR, OLDCONFIG.BYTEARR, 10) == 0);
    return 0;
}

// The viewer's tag scan over large files, against grep -c -F of the tag text
// on the same file (timed as a whole process, in the same run).
//
// Files of 1, 4, 16 and 64 MiB: without the tag anywhere (the scan runs to
// the end and stops with "File corrupted"), and with the record as the
// file's last 22225 bytes (the scan finds it there and rewrites it). The
// scan starts from the fixed scan start, as with a CONFIGOFFSET of 0.
//
// BM_PerOffsetFloor is the floor of any scan that examines every offset: it
// reads the file into memory in 64 KiB blocks and compares the two bytes at
// each offset with the tag's, the position in a register, the loop unrolled,
// with no file operation per offset at all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "bench_util.h"
#include "docrecord.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "selfupdate.h"

namespace {

using benchutil::fs::path;

// The files, made once per size and kind.
const path& scan_file(size_t mib, bool with_record) {
    static std::map<std::pair<size_t, bool>, path> made;
    auto key = std::make_pair(mib, with_record);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    size_t size = mib << 20;
    // Without the tag's length byte anywhere, no probe matches.
    std::vector<uint8_t> bytes = benchutil::filler(size, KEYTAG.len);
    if (with_record) {
        TABREC rec;
        std::memcpy(&rec, &LUMEDAREC, sizeof rec);
        std::memcpy(bytes.data() + size - sizeof rec, &rec, sizeof rec);
    }
    path p = benchutil::scratch_dir() / ((with_record ? "rec" : "none") + std::to_string(mib) + ".exe");
    benchutil::write_file(p, bytes);
    return made[key] = p;
}

std::string tag_text() { return std::string(KEYTAG.view()); }

void BM_TagScan(benchmark::State& state, bool with_record) {
    const path& file = scan_file(static_cast<size_t>(state.range(0)), with_record);
    rt::power_on_headless(3);
    INITKEYID();
    for (auto _ : state) {
        CONFIGOFFSET = 0;
        int code = -1;
        try {
            UPDATECONFIGAT(file);
        } catch (const pc::ProgramHalted& h) {
            code = h.exit_code;
        }
        if (code != (with_record ? -1 : 7)) state.SkipWithError("unexpected scan result");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) << 20));
}

void BM_GrepCountFixed(benchmark::State& state, bool with_record) {
    const path& file = scan_file(static_cast<size_t>(state.range(0)), with_record);
    setenv("LC_ALL", "C", 1);
    for (auto _ : state) {
        int code = benchutil::run_command({"grep", "-c", "-F", tag_text(), file});
        if (code != (with_record ? 0 : 1)) state.SkipWithError("unexpected grep result");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) << 20));
}

// The first offset below `last` where the pair (t0, t1) stands, each offset
// in turn; unrolled, so that the loop's own overhead is as small as it gets.
__attribute__((optimize("O3", "unroll-loops"), noinline)) const uint8_t* first_pair(const uint8_t* p,
                                                                                     const uint8_t* last,
                                                                                     uint8_t t0, uint8_t t1) {
    while (p < last && !(p[0] == t0 && p[1] == t1)) ++p;
    return p;
}

void BM_PerOffsetFloor(benchmark::State& state) {
    const path& file = scan_file(static_cast<size_t>(state.range(0)), false);
    const uint8_t t0 = 30, t1 = static_cast<uint8_t>(KEYTAG.ch[0]);
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        size_t have = 0;
        for (ssize_t got; have < bytes.size() && (got = ::read(fd, bytes.data() + have, 65536)) > 0;)
            have += static_cast<size_t>(got);
        ::close(fd);
        const uint8_t* p = bytes.data();
        const uint8_t* last = p + have - 1;
        p = first_pair(p, last, t0, t1);
        benchmark::DoNotOptimize(p);
        if (p < last) state.SkipWithError("the filler holds the tag");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) << 20));
}

}  // namespace

BENCHMARK_CAPTURE(BM_TagScan, no_tag, false)->RangeMultiplier(4)->Range(1, 64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GrepCountFixed, no_tag, false)->RangeMultiplier(4)->Range(1, 64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TagScan, record_at_end, true)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GrepCountFixed, record_at_end, true)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_PerOffsetFloor)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

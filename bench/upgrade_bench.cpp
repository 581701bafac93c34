// The whole carvolt upgrade of a 1 MiB sample ZK.EXE, against
// cp --preserve=timestamps of the same file (timed as a whole process, in
// the same run).
//
// The upgrade runs on the headless PC: Enter at the about box, the menu
// name SALES, then rename SALES.EXE to SALES.BKP, copy ZK.EXE to SALES.EXE,
// read the old configuration and write the new one. Each iteration starts
// from a fresh SALES.EXE (made outside the timing).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_util.h"
#include "driver.h"
#include "headless.h"
#include "machine.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
    static fs::path dir = [] {
        fs::path d = benchutil::scratch_dir() / "upgrade";
        fs::create_directories(d);
        auto mk = [&](const std::string& kind, const std::string& name, const std::string& size) {
            std::vector<std::string> argv = {MKMENU_PATH, kind, name};
            if (!size.empty()) argv.insert(argv.end(), {"--size", size});
            if (benchutil::run_command(argv, d) != 0) throw std::runtime_error("mkmenu " + name);
        };
        mk("new", "ZK.EXE", std::to_string(1 << 20));
        mk("old", "SALES.ORIG", "");
        return d;
    }();
    return dir;
}

void BM_CarvoltUpgrade(benchmark::State& state) {
    const fs::path& d = work_dir();
    fs::path cwd = fs::current_path();
    fs::current_path(d);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(d / "SALES.BKP");
        fs::remove(d / "SALES.EXE");
        fs::copy_file(d / "SALES.ORIG", d / "SALES.EXE");
        pc::power_on_headless(3);
        pc::headless_push_text("\rSALES\r");
        state.ResumeTiming();
        int code = -1;
        try {
            RUNUPGRADE();
        } catch (const pc::ProgramHalted& h) {
            code = h.exit_code;
        }
        if (code != 0) state.SkipWithError("the upgrade did not complete");
    }
    fs::current_path(cwd);
}

void BM_CpPreserveTimestamps(benchmark::State& state) {
    const fs::path& d = work_dir();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(d / "COPY.EXE");
        state.ResumeTiming();
        if (benchutil::run_command({"cp", "--preserve=timestamps", "ZK.EXE", "COPY.EXE"}, d) != 0)
            state.SkipWithError("cp failed");
    }
}

}  // namespace

BENCHMARK(BM_CarvoltUpgrade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpPreserveTimestamps)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// The whole carvolt upgrade of a 1 MiB sample ZK.EXE, against
// cp --preserve=timestamps of the same file (timed as a whole process, in
// the same run).
//
// BM_CarvoltProcess runs the real carvolt as a whole process in an 80 x 25
// pseudo-terminal, its keys typed ahead (Enter at the about box, the menu
// name SALES), from its start to its exit: terminal set-up, rename SALES.EXE
// to SALES.BKP, copy ZK.EXE to SALES.EXE, read the old configuration, write
// the new one. BM_CarvoltUpgrade runs the same upgrade in-process on the
// headless PC, without the terminal. Each iteration starts from a fresh
// SALES.EXE (made outside the timing).
//
// BM_CarvoltOverCpPaired is the comparison itself: each iteration runs the
// carvolt process and the cp process once, in turn (the order alternating),
// and reports their median times and the median of the paired ratios
// carvolt/cp, so a drift in the machine's speed touches both sides alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "driver.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "pty_process.h"
#include "rt/power_on.h"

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

// The old menu SALES.EXE as it stands before an upgrade.
void fresh_menu(const fs::path& d) {
    fs::remove(d / "SALES.BKP");
    fs::remove(d / "SALES.EXE");
    fs::copy_file(d / "SALES.ORIG", d / "SALES.EXE");
}

void BM_CarvoltUpgrade(benchmark::State& state) {
    const fs::path& d = work_dir();
    fs::path cwd = fs::current_path();
    fs::current_path(d);
    for (auto _ : state) {
        state.PauseTiming();
        fresh_menu(d);
        rt::power_on_headless(3);
        headless::headless_push_text("\rSALES\r");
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

// Starts `program` in a fresh pseudo-terminal of 80 x 25 in `cwd`, types
// `keys` ahead, drains its output until it exits; returns its exit status.
int run_in_pty(const char* program, const fs::path& cwd, const std::string& keys) {
    vt::PtySpawn spawn;
    spawn.program = program;
    spawn.cwd = cwd.string();
    spawn.env = vt::environment_with({{"TERM", "xterm-256color"}}, {"NO_COLOR"});
    spawn.keep_terminal = false;  // the end of the program closes the terminal
    try {
        vt::PtyProcess p(spawn);
        p.write(keys);
        if (!p.wait(60000)) return -1;
        const vt::ExitStatus& st = p.status();
        return st.exited ? st.code : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

void BM_CarvoltProcess(benchmark::State& state) {
    const fs::path& d = work_dir();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_menu(d);
        state.ResumeTiming();
        if (run_in_pty(CARVOLT_PATH, d, "\rsales\r") != 0) state.SkipWithError("carvolt did not complete");
    }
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

// Milliseconds that `run` takes.
template <typename F>
double time_ms(F run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CarvoltOverCpPaired(benchmark::State& state) {
    const fs::path& d = work_dir();
    bool ok = true;
    auto carvolt = [&] { ok = run_in_pty(CARVOLT_PATH, d, "\rsales\r") == 0 && ok; };
    auto cp = [&] { ok = benchutil::run_command({"cp", "--preserve=timestamps", "ZK.EXE", "COPY.EXE"}, d) == 0 && ok; };
    fresh_menu(d);  // one warm-up pair
    carvolt();
    fs::remove(d / "COPY.EXE");
    cp();
    std::vector<double> a, b, ratio;
    bool carvolt_first = true;
    for (auto _ : state) {
        fresh_menu(d);
        fs::remove(d / "COPY.EXE");
        double ta, tb;
        if (carvolt_first) {
            ta = time_ms(carvolt);
            tb = time_ms(cp);
        } else {
            tb = time_ms(cp);
            ta = time_ms(carvolt);
        }
        carvolt_first = !carvolt_first;
        a.push_back(ta);
        b.push_back(tb);
        ratio.push_back(ta / tb);
        state.SetIterationTime(ta / 1000);
    }
    if (!ok) state.SkipWithError("carvolt or cp did not complete");
    state.counters["carvolt_ms"] = benchutil::median(a);
    state.counters["cp_ms"] = benchutil::median(b);
    state.counters["ratio"] = benchutil::median(ratio);
}

}  // namespace

BENCHMARK(BM_CarvoltProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarvoltUpgrade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpPreserveTimestamps)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_CarvoltOverCpPaired)->Iterations(31)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();

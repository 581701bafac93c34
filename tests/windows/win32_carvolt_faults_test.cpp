// The upgrade's rename, copy and transfer on the Win32 host with each of
// its calls failing in turn: after every run the old menu is kept as
// SALES.EXE or SALES.BKP, SALES.EXE is never a part of a copy, ZK.EXE is
// untouched, the run ended with the program's own message or exit code,
// and an upgrade after it, with the old menu back in its place, ends well.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "file_setup.h"
#include "headless/headless.h"
#include "host_fault_loop.h"
#include "pc/machine.h"
#include "menufixture.h"
#include "rt/runtime.h"
#include "scrstate.h"
#include "test_files.h"
#include "transfer.h"
#include "transfer_fixture.h"

using namespace menufix;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kOldTime = 915184800;  // 1999-01-01 10:00:00
constexpr int64_t kZkTime = 981173106;   // 2001-02-03 04:05:06

// How a run ended.
struct Outcome {
    enum Kind { Exit, Fatal, Abort, NotFound, WaitsForKey } kind = Exit;
    int code = 0;
    std::string message;  // the abort's
    std::string screen;
    std::vector<std::string> reports;
};

std::string screen_text() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += headless::headless_row_text(r) + "\n";
    return s;
}

// The temporary copies (SALES.$ and two characters).
bool is_copy_name(const std::string& n) {
    auto tag = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); };
    return n.size() == 9 && n.compare(0, 7, "SALES.$") == 0 && tag(n[7]) && tag(n[8]);
}

class CarvoltFaults : public ::testing::Test {
protected:
    fs::path home, dir;
    Bytes old_menu = file_with(40000, record50(), 23456);
    Bytes zk = file_with(45000, record52(), 30000, 9);
    Bytes upgraded;

    void SetUp() override { home = fs::current_path(); }
    void TearDown() override { leave(); }
    void leave() {
        if (dir.empty()) return;
        fs::current_path(home);
        testfiles::remove_tree(dir);
        dir.clear();
    }
    // A fresh directory with the old menu and the new program, dated.
    void prepare() {
        leave();
        dir = testfiles::make_temp_dir("carvolt_faults");
        ASSERT_FALSE(dir.empty());
        fs::current_path(dir);
        write_file("SALES.EXE", old_menu);
        write_file("ZK.EXE", zk);
        ASSERT_TRUE(testfiles::set_modified("SALES.EXE", {kOldTime, 0}));
        ASSERT_TRUE(testfiles::set_modified("ZK.EXE", {kZkTime, 0}));
    }
    // The dialogue as a user goes through it: Enter at the about box, the
    // name. Where the program waits for more (the abort screen's Enter, the
    // prompt again after a menu not found), the screen tells what it
    // shows, and the stop's clean-ups run as the Enter's stop would run
    // them.
    Outcome run(const faultloop::Armed& armed = faultloop::kClean) {
        Outcome o;
        rt::power_on_headless();
        SCREENDEPTH = 0;
        VIDEOSEG = 0;
        headless::headless_push_text("\rsales\r");
        faultloop::run_armed(armed, o, [] { RUNUPGRADE(); });
        o.screen = screen_text();
        o.reports = headless::headless_reports();
        if (o.kind == Outcome::WaitsForKey) {
            std::string row = headless::headless_row_text(12);
            size_t at = row.find("\xAF\xAF\xCD\xCD\xAF ");
            if (at != std::string::npos) {
                o.kind = Outcome::Abort;
                o.message = row.substr(at + 6, row.find_last_not_of(' ') - at - 6);
            } else if (o.screen.find("Menu Not Found: SALES.EXE") != std::string::npos) {
                o.kind = Outcome::NotFound;
            }
            pc::run_stop_cleanups();
        }
        dos::set_io_checks(false);
        if (MENUFILE.state != dos::FileState::Closed) dos::close(MENUFILE);
        dos::io_result();
        dos::set_io_checks(true);
        return o;
    }
    static std::optional<Bytes> maybe(const std::string& name) {
        if (!fs::exists(name)) return std::nullopt;
        return read_file(name);
    }
    static int64_t mtime(const std::string& name) { return testfiles::modified(name).seconds; }

    // The files after any run; `earlier` are the partial copies an earlier
    // run left, which must stay as they are. `state` names what was found.
    std::vector<std::string> check_files(std::string& state, const std::map<std::string, Bytes>& earlier = {}) const {
        std::vector<std::string> bad;
        auto exe = maybe("SALES.EXE");
        auto bkp = maybe("SALES.BKP");
        if (maybe("ZK.EXE") != zk || mtime("ZK.EXE") != kZkTime) bad.push_back("ZK.EXE changed");
        std::map<std::string, Bytes> copies;
        std::set<std::string> others;
        for (const std::string& n : listing()) {
            if (is_copy_name(n)) copies[n] = read_file(n);
            else if (n != "SALES.EXE" && n != "SALES.BKP" && n != "ZK.EXE") others.insert(n);
        }
        for (const auto& [n, bytes] : earlier) {
            auto it = copies.find(n);
            if (it == copies.end() || it->second != bytes) bad.push_back(n + ", left by the run before, was changed or removed");
            if (it != copies.end()) copies.erase(it);
        }
        for (const std::string& n : others) bad.push_back("an unexpected file: " + n);
        for (const auto& [n, bytes] : copies)
            if (bytes.size() > zk.size() || !std::equal(bytes.begin(), bytes.end(), zk.begin()))
                bad.push_back(n + " is not a part of ZK.EXE");
        if (copies.size() > 1) bad.push_back("more than one copy made in one run");
        bool tmp = !copies.empty();
        bool old_exe = exe == old_menu && mtime("SALES.EXE") == kOldTime;
        bool old_bkp = bkp == old_menu && mtime("SALES.BKP") == kOldTime;
        if (old_exe && !bkp && !tmp) state = "before the rename";
        else if (!exe && old_bkp) state = tmp ? "renamed, copy under way" : "renamed, no copy";
        else if (old_bkp && !tmp && exe == zk && mtime("SALES.EXE") == kZkTime) state = "plain copy";
        else if (old_bkp && !tmp && exe == upgraded) state = mtime("SALES.EXE") == kZkTime ? "upgraded" : "upgraded, undated";
        else {
            state = "bad";
            if (!old_exe && !old_bkp) bad.push_back("the old menu is lost (neither SALES.EXE nor SALES.BKP holds it with its date)");
            else if (exe && exe->size() < zk.size() && std::equal(exe->begin(), exe->end(), zk.begin()))
                bad.push_back("SALES.EXE is a partial copy of ZK.EXE");
            else bad.push_back("files in a state no stop may leave");
        }
        return bad;
    }
    // How the run ended must be the program's.
    static std::vector<std::string> check_end(const Outcome& o, const std::string& state, const std::string& call) {
        std::vector<std::string> bad;
        // A date that cannot be read or set is left: the upgrade then ends
        // well with the menu dated by its writing. A file's information
        // (its date among it) is read with GetFileType and
        // GetFileInformationByHandle.
        bool date_call = call == "SetFileTime" || call == "GetFileInformationByHandle" || call == "GetFileType";
        switch (o.kind) {
            case Outcome::WaitsForKey: bad.push_back("waits for a key at a screen no run shows"); break;
            case Outcome::Abort:
                if (o.message.empty()) bad.push_back("an abort without its message");
                break;
            case Outcome::NotFound:
                if (state != "before the rename") bad.push_back("the menu was not found, but the files changed");
                break;
            case Outcome::Fatal: {
                char report[32];
                std::snprintf(report, sizeof report, "Runtime error %03d at ", o.code);
                bool reported = false;
                for (const std::string& r : o.reports) reported |= r.find(report) != std::string::npos;
                if (!reported) bad.push_back("a fatal stop without its report: exit " + std::to_string(o.code));
                break;
            }
            case Outcome::Exit:
                if (o.code != 0) bad.push_back("exit " + std::to_string(o.code) + " without a message that says why");
                else if (state != "upgraded" && !(date_call && state == "upgraded, undated"))
                    bad.push_back("exit 0, but the files are in the state: " + state);
                else if (o.screen.find("Completed: SALES is ready to use.") == std::string::npos)
                    bad.push_back("exit 0 without \"Completed\"");
                break;
        }
        return bad;
    }
    // What a user does after a stopped upgrade before trying again: the old
    // menu back under its own name; a partial copy left stays.
    std::vector<std::string> check_rerun() {
        if (fs::exists("SALES.BKP")) {
            fs::remove("SALES.EXE");
            fs::rename("SALES.BKP", "SALES.EXE");
        }
        std::map<std::string, Bytes> earlier;
        for (const std::string& n : listing())
            if (is_copy_name(n)) earlier[n] = read_file(n);
        Outcome o = run();
        std::string state;
        std::vector<std::string> bad = check_files(state, earlier);
        if (o.kind != Outcome::Exit || o.code != 0) bad.push_back("the upgrade after it did not end with exit 0");
        if (state != "upgraded") bad.push_back("after the upgrade after it, the files are in the state: " + state);
        return bad;
    }
};

TEST_F(CarvoltFaults, EveryFailingHostCallKeepsTheOldMenuAndNeverLeavesAHalfCopy) {
    prepare();
    Outcome clean;
    std::vector<faultloop::Case> cases = faultloop::cases_of([&](const faultloop::Armed& a) { clean = run(a); });
    ASSERT_EQ(clean.kind, Outcome::Exit) << clean.screen;
    ASSERT_EQ(clean.code, 0) << clean.screen;
    upgraded = read_file("SALES.EXE");
    std::string state;
    ASSERT_TRUE(check_files(state).empty());
    ASSERT_EQ(state, "upgraded");
    ASSERT_FALSE(cases.empty());

    int made = 0;
    std::map<std::string, int> states;
    for (const faultloop::Case& c : cases) {
        prepare();
        Outcome o;
        if (faultloop::run_failing(c, [&](const faultloop::Armed& a) { o = run(a); })) ++made;
        std::vector<std::string> bad = check_files(state);
        ++states[state];
        std::vector<std::string> end = check_end(o, state, c.call);
        bad.insert(bad.end(), end.begin(), end.end());
        if (bad.empty()) bad = check_rerun();
        std::string all;
        for (const std::string& b : bad) all += "\n  " + b;
        EXPECT_TRUE(bad.empty()) << c.describe() << " (exit " << o.code << ", " << state << ")" << all;
    }
    EXPECT_GT(made, 0);
    std::printf("%zu cases, %d failures made; the files found:", cases.size(), made);
    for (const auto& [s, n] : states) std::printf(" %s %d;", s.c_str(), n);
    std::printf("\n");
}

}  // namespace

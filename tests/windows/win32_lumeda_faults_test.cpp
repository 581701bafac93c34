// The viewer's load (F9), dump (F6) and self-update on leaving, on the
// Win32 host with each of its calls failing in turn: after every run the
// executable is the old one or the new one whole, the text is kept whole
// in NAME.TXT or NAME.BAK, the run ended with the program's own message or
// exit code, and a clean run after it ends well.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault_document.h"
#include "host_fault_loop.h"
#include "host/host_replacement.h"
#include "screen.h"
#include "selfupdate_fixture.h"
#include "dos/shadow_copy.h"
#include "textio.h"

using namespace viewertest;

namespace {

using faultdoc::dump_of_load;
using faultdoc::text_to_load;
const std::string& kNewTitle = faultdoc::NEW_TITLE;
const std::string& kOlderBackup = faultdoc::OLDER_BAK;

// How a run ended.
struct Outcome {
    enum Kind { Exit, Fatal, WaitsForKey } kind = Exit;
    int code = 0;
    bool loaded = false;  // the document in memory is the loaded text
    bool dumped = false;  // the dump was not refused
    std::string screen;
    std::vector<std::string> reports;
};

class LumedaFaults : public SelfUpdateOfTheProgram {
protected:
    std::string old_exe, new_exe, old_dump;

    void prepare(bool with_text = true) {
        exe = (dir / "LUMEDA.EXE").string();
        install(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
        if (with_text) write_file(dir / "LUMEDA.TXT", text_to_load());
        write_file(dir / "LUMEDA.BAK", kOlderBackup);
    }
    // The program as a user runs it: F1 F9 (load), F1 F6 (dump), Esc (the
    // update). The keys after each step answer a message where one comes,
    // or are keys the page beeps at where none does: Enter after the load
    // (a beep when it was done), "x" and Enter after the dump (two beeps
    // when it was done; a refused dump's message takes "x", the prompt
    // Enter), Enter for the write error's message.
    Outcome run(const faultloop::Armed& armed = faultloop::kClean) {
        Outcome o;
        rt::power_on_headless(3);
        EXPECT_TRUE(dos::identify_program(exe));
        CONFIGOFFSET = RECORDAT - 1;
        dos::remove_stale_program_copies();  // as the program's start does
        for (uint8_t key : {FNK1, FNK9}) headless::headless_push_scan(key);
        headless::headless_push_text("\r");
        for (uint8_t key : {FNK1, FNK6}) headless::headless_push_scan(key);
        headless::headless_push_text("x\r\x1b\r");
        faultloop::run_armed(armed, o, [] { LUMEDAMAIN(); });
        o.loaded = TXTEQU[0].str() == kNewTitle;
        o.dumped = headless::headless_bell_count() >= 2;
        o.screen = screen();
        o.reports = headless::headless_reports();
        close_files();
        return o;
    }
    void close_files() {
        dos::set_io_checks(false);
        for (dos::DosFile* f : {&EXEFILE, &TXTFILE})
            if (f->state != dos::FileState::Closed) dos::close(*f);
        dos::io_result();
        dos::set_io_checks(true);
    }
    std::optional<std::string> maybe(const std::string& name) const {
        if (!std::filesystem::exists(dir / name)) return std::nullopt;
        return read_file(dir / name);
    }

    // What may be found after any run.
    std::vector<std::string> check_files() const {
        std::vector<std::string> bad;
        auto now = maybe("LUMEDA.EXE");
        if (!now) bad.push_back("the executable is gone");
        else if (*now != old_exe && *now != new_exe)
            bad.push_back("the executable is neither the old nor the new one (" + std::to_string(now->size()) + " bytes)");
        for (const std::string& n : listing()) {
            if (n == "LUMEDA.EXE" || n == "LUMEDA.TXT" || n == "LUMEDA.BAK") continue;
            // A copy whose removal failed, or the old image moved aside
            // whole: the next start removes either.
            bool copy = n.rfind(".LUMEDA.EXE.new.", 0) == 0;
            bool aside = n.rfind(".LUMEDA.EXE.old.", 0) == 0 && read_file(dir / n) == old_exe;
            if (!copy && !aside) bad.push_back("an unexpected file: " + n);
        }
        auto txt = maybe("LUMEDA.TXT");
        auto bak = maybe("LUMEDA.BAK");
        const std::string T0 = text_to_load(), D = dump_of_load();
        auto part_of = [](const std::string& whole, const std::string& part) {
            return whole.compare(0, part.size(), part) == 0;
        };
        if (txt && !(*txt == T0 || part_of(D, *txt) || part_of(old_dump, *txt)))
            bad.push_back("LUMEDA.TXT holds neither the text nor a part of its dump");
        if (bak && !(*bak == kOlderBackup || *bak == T0)) bad.push_back("LUMEDA.BAK holds something unexpected");
        bool kept = (txt && (*txt == T0 || *txt == D || *txt == old_dump)) || (bak && *bak == T0);
        if (!kept) bad.push_back("the text is lost: neither LUMEDA.TXT nor LUMEDA.BAK holds it whole");
        if (bak && *bak == kOlderBackup && txt && *txt != T0)
            bad.push_back("LUMEDA.TXT was replaced while the older backup stayed");
        return bad;
    }
    // How the run ended must be the program's: exit 0 with what it did
    // whole, its own message with code 7, or the fatal report.
    std::vector<std::string> check_end(const Outcome& o) const {
        std::vector<std::string> bad;
        auto txt = maybe("LUMEDA.TXT");
        switch (o.kind) {
            case Outcome::WaitsForKey: bad.push_back("waits for a key at a screen no run shows"); break;
            case Outcome::Fatal: {
                char report[32];
                std::snprintf(report, sizeof report, "Runtime error %03d at ", o.code);
                bool reported = false;
                for (const std::string& r : o.reports) reported |= r.find(report) != std::string::npos;
                if (!reported) bad.push_back("a fatal stop without its report: exit " + std::to_string(o.code));
                break;
            }
            case Outcome::Exit:
                if (o.code == 7) {
                    if (o.screen.find("Write Error") == std::string::npos && o.screen.find("File corrupted") == std::string::npos)
                        bad.push_back("exit 7 without the program's message");
                } else if (o.code == 0) {
                    if (o.loaded && maybe("LUMEDA.EXE") != new_exe)
                        bad.push_back("exit 0 after a load, but the executable holds the old document");
                    // The dump writes the loaded text, or the shipped one
                    // when the load was refused.
                    if (o.dumped && txt != (o.loaded ? dump_of_load() : old_dump))
                        bad.push_back("exit 0 after a dump, but LUMEDA.TXT is not the whole dump");
                } else {
                    bad.push_back("exit " + std::to_string(o.code) + " without a message that says why");
                }
                break;
        }
        return bad;
    }
    // The next run, as a user would start it, with the text to load again.
    std::vector<std::string> check_rerun() {
        std::vector<std::string> bad;
        write_file(dir / "LUMEDA.TXT", text_to_load());
        Outcome o = run();
        if (o.kind != Outcome::Exit || o.code != 0) bad.push_back("the run after it did not end with exit 0");
        // The image an update moved aside stays while this run holds it;
        // the next start removes it.
        dos::identify_program();
        host::Handle d = host::kNoHandle;
        if (host::open_directory(dir.string(), d) == host::Fault::None) {
            host::remove_left_replacements(d, "LUMEDA.EXE");
            (void)host::close_file(d);  // a directory handle: nothing was written through it
        }
        if (maybe("LUMEDA.EXE") != new_exe) bad.push_back("the run after it left the old document");
        if (maybe("LUMEDA.TXT") != dump_of_load() || maybe("LUMEDA.BAK") != text_to_load())
            bad.push_back("after the run after it, LUMEDA.TXT and LUMEDA.BAK are not the dump and the text");
        std::vector<std::string> names = listing();
        if (names != std::vector<std::string>{"LUMEDA.BAK", "LUMEDA.EXE", "LUMEDA.TXT"}) {
            std::string left;
            for (const std::string& n : names) left += " " + n;
            bad.push_back("files after the run after it:" + left);
        }
        return bad;
    }
};

TEST_F(LumedaFaults, EveryFailingHostCallLeavesTheExecutableAndTheTextWhole) {
    // The references: the dump of the shipped document (no text to load),
    // then a clean run, whose calls are the cases.
    prepare(false);
    Outcome plain = run();
    ASSERT_EQ(plain.code, 0);
    ASSERT_FALSE(plain.loaded);
    ASSERT_TRUE(plain.dumped);
    old_dump = read_file(dir / "LUMEDA.TXT");
    ASSERT_FALSE(old_dump.empty());
    fresh();
    prepare();
    old_exe = original;
    Outcome clean;
    std::vector<faultloop::Case> cases = faultloop::cases_of([&](const faultloop::Armed& a) { clean = run(a); });
    ASSERT_EQ(clean.kind, Outcome::Exit);
    ASSERT_EQ(clean.code, 0);
    ASSERT_TRUE(clean.loaded);
    ASSERT_TRUE(clean.dumped);
    ASSERT_EQ(headless::headless_bell_count(), 3) << "the beeps that tell a done load and dump";
    new_exe = read_file(exe);
    ASSERT_NE(new_exe, old_exe);
    ASSERT_EQ(read_file(dir / "LUMEDA.TXT"), dump_of_load());
    ASSERT_FALSE(cases.empty());

    int made = 0;
    std::set<std::string> calls;
    for (const faultloop::Case& c : cases) {
        fresh();
        prepare();
        Outcome o;
        if (faultloop::run_failing(c, [&](const faultloop::Armed& a) { o = run(a); })) ++made;
        calls.insert(c.call);
        std::vector<std::string> bad = check_files();
        std::vector<std::string> end = check_end(o);
        bad.insert(bad.end(), end.begin(), end.end());
        if (bad.empty()) bad = check_rerun();
        std::string all;
        for (const std::string& b : bad) all += "\n  " + b;
        EXPECT_TRUE(bad.empty()) << c.describe() << " (exit " << o.code << ")" << all;
    }
    // A loop in which no failure was made tested nothing.
    EXPECT_GT(made, 0);
    std::string list;
    for (const std::string& c : calls) list += " " + c;
    std::printf("%zu cases over the calls%s; %d failures made\n", cases.size(), list.c_str(), made);
}

}  // namespace

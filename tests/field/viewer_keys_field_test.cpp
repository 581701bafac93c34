// The viewer's keys that act as other keys: the table in README.md, each
// row typed in a pseudo-terminal where the table says, beside the key it
// names, and what a user then sees (the screen, the end, the files)
// compared.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

// A copy of the viewer in a scratch directory.
struct Viewer {
    TempDir dir{"viewer_keys"};
    fs::path exe = dir / "lumeda";
    Viewer() { fs::copy_file(LUMEDA_EXE, exe); }
};

// One row of the README's table: a key, the key it acts as, and where.
struct ActsAs {
    std::string key, as, where;
};

std::string cell_text(std::string cell) {
    size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    return a == std::string::npos ? "" : cell.substr(a, b - a + 1);
}

// The rows of the table that follows the line "**Keys that act as other
// keys**" in README.md: | `KEY` ... | ACTS AS | WHERE |.
std::vector<ActsAs> readme_table() {
    std::ifstream in(PROJECT_README);
    std::vector<ActsAs> rows;
    std::string line;
    bool in_section = false, in_table = false;
    while (std::getline(in, line)) {
        if (!in_section) {
            in_section = line.rfind("**Keys that act as other keys**", 0) == 0;
            continue;
        }
        if (line.rfind("|", 0) != 0) {
            if (in_table) break;
            continue;
        }
        in_table = true;
        std::vector<std::string> cells;
        std::stringstream ss(line.substr(1));
        for (std::string cell; std::getline(ss, cell, '|');) cells.push_back(cell_text(cell));
        if (cells.size() < 3) continue;
        size_t open = cells[0].find('`'), close = cells[0].find('`', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;  // the header
        rows.push_back({cells[0].substr(open + 1, close - open - 1), cells[1], cells[2]});
    }
    return rows;
}

// What a terminal sends for a key as the README names it, if the test
// knows how to type it.
std::optional<std::string> bytes_of(const std::string& name) {
    static const std::map<std::string, vt::Key> commands = {
        {"Home", vt::Key::Home}, {"End", vt::Key::End}, {"PgUp", vt::Key::PgUp}, {"PgDn", vt::Key::PgDn},
        {"Up", vt::Key::Up},     {"Down", vt::Key::Down}, {"F1", vt::Key::F1},     {"F6", vt::Key::F6},
        {"F9", vt::Key::F9},     {"Esc", vt::Key::Esc},   {"Enter", vt::Key::Enter}, {"Ctrl-C", vt::Key::CtrlC},
    };
    if (auto it = commands.find(name); it != commands.end()) return std::string(vt::key_bytes(it->second));
    if (name.size() == 1) return name;
    if (name.size() == 5 && name.rfind("Alt+", 0) == 0) return "\x1b" + name.substr(4);
    if (name == "Ctrl-@") return std::string(1, '\0');
    return std::nullopt;
}

// A document of its own, loaded with F9 before the key, so that the pages
// differ and Esc (which stores it) shows apart from Ctrl-C (which does not).
std::string loaded_document() {
    std::string s = "Loaded title\r\n";
    for (int i = 1; i <= 120; ++i) s += "loaded line " + std::to_string(i) + "\r\n";
    return s;
}

// What a user can see after a key: the terminal, how the viewer ended if it
// did, and the files.
struct Seen {
    std::string screen;
    std::string status;
    Listing files;
    bool operator==(const Seen&) const = default;
};

Seen seen(vt::Session& s, const TempDir& dir) {
    return {s.screen_text(), s.status().ended ? s.status().describe() : "running", listing(dir.path())};
}

// The viewer with the loaded document at `where` ("page": its third page;
// "prompt": the F1 prompt over its first page); what is seen before and
// after `bytes`.
std::pair<Seen, Seen> press(const std::string& where, const std::string& bytes) {
    Viewer v;
    write_file(v.dir / "LUMEDA.TXT", loaded_document());
    vt::Options o;
    o.program = v.exe.string();
    o.cwd = v.dir.path().string();
    auto s = std::make_unique<vt::Session>(o);
    EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
    s->send_key(vt::Key::F1);
    EXPECT_TRUE(s->wait_for_text(25, "F6:Dump Text"));
    s->send_key(vt::Key::F9);
    EXPECT_TRUE(s->wait_for_text(1, "Loaded title"));
    if (where == "page") {
        s->send_key(vt::Key::PgDn);
        EXPECT_TRUE(s->wait_for_text(2, "loaded line 24"));
        s->send_key(vt::Key::PgDn);
        EXPECT_TRUE(s->wait_for_text(2, "loaded line 47"));
    } else {
        s->send_key(vt::Key::F1);
        EXPECT_TRUE(s->wait_for_text(25, "F6:Dump Text"));
    }
    EXPECT_TRUE(s->wait_quiet(150));
    Seen before = seen(*s, v.dir);
    s->send(bytes);
    EXPECT_TRUE(s->wait_quiet(400));  // the key's work done, an end included
    s->pump(50);
    return {before, seen(*s, v.dir)};
}

void check_acts_as(const ActsAs& row, const std::string& where) {
    SCOPED_TRACE(row.key + " as " + row.as + " on " + where);
    auto key = bytes_of(row.key), as = bytes_of(row.as);
    ASSERT_TRUE(key.has_value()) << "the test cannot type " << row.key;
    ASSERT_TRUE(as.has_value()) << "the test cannot type " << row.as;
    auto [before, by_key] = press(where, *key);
    auto [before_as, by_as] = press(where, *as);
    EXPECT_FALSE(by_as == before_as) << row.as << " does something here";
    EXPECT_TRUE(by_key == by_as) << row.key << " gives:\n"
                                 << by_key.screen << by_key.status << "\n"
                                 << row.as << " gives:\n"
                                 << by_as.screen << by_as.status;
}

// Every row of the table for `where` ("page" or "prompt") acts as it says.
void check_table_for(const std::string& where) {
    const std::vector<ActsAs> rows = readme_table();
    ASSERT_FALSE(rows.empty()) << "README.md has no table of the keys that act as other keys";
    int checked = 0;
    for (const ActsAs& row : rows) {
        bool here = row.where.find("every key wait") != std::string::npos ||
                    row.where.find(where == "page" ? "the page" : "the F1 prompt") != std::string::npos;
        if (!here) continue;
        ++checked;
        check_acts_as(row, where);
    }
    EXPECT_GT(checked, 0) << "no row of the table for " << where;
}

TEST(ViewerKeysThatActAsOthers, OnThePageAsTheReadmeSays) { check_table_for("page"); }
TEST(ViewerKeysThatActAsOthers, AtTheF1PromptAsTheReadmeSays) { check_table_for("prompt"); }

}  // namespace

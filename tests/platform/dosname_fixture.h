// The fixture of the DOS name tests, shared by those that hold on every host
// and those that only hold on POSIX: entries made in the scratch directory
// under UTF-8 names, and a table of names resolved in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dosname.h"
#include "dos_scratch.h"
#include "file_setup.h"
#include "test_files.h"

class DosNames : public DosScratch {
protected:
    void put(const std::string& name, const std::string& bytes) const {
        testfiles::write_file(testfiles::utf8_path(at(name)), bytes);
    }
    void mkdir(const std::string& name) const {
        std::error_code ec;
        ASSERT_TRUE(std::filesystem::create_directory(testfiles::utf8_path(at(name)), ec)) << name;
    }
    std::string get(const std::string& name) const { return testfiles::read_file(testfiles::utf8_path(at(name))); }
    std::vector<std::string> listing(const std::string& sub = "") const {
        return testfiles::names_in(testfiles::utf8_path(sub.empty() ? dir : at(sub)));
    }
};

struct ResolveCase {
    const char* what;
    std::string name;    // relative to the temp dir, as a program spells it
    int code;
    std::string path;    // relative to the temp dir, when found
};

inline void expect_resolves(const std::string& dir, const std::vector<ResolveCase>& cases, bool for_create) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "unset";
        int r = for_create ? dos::resolve_for_create(dir + "/" + c.name, path)
                           : dos::resolve_existing(dir + "/" + c.name, path);
        EXPECT_EQ(r, c.code);
        if (r == 0 && c.code == 0) {
            EXPECT_EQ(path, dir + "/" + c.path);
        }
    }
}
